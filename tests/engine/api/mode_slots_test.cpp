// The two modes keep the mode interface's slot order, and the slots that each
// adds after the destructor, so that a mode object laid out elsewhere in the
// documented order could stand in for ours.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "engine/stream/oskel_impl.h"
#include "engine/time_domain/oskel_impl_td.h"
#include "vocoder/oskel_impl_voc.h"

namespace vmOskel_v1_2 {
namespace {

// The slot of a virtual member function, numbered as the interface numbers
// them. On this ABI a pointer to a virtual member holds one plus the byte
// offset of its entry, and the virtual destructor takes two entries (slot 24),
// so the slots after it sit one entry further on.
template <typename Member>
std::size_t SlotOf(Member member) {
  static_assert(sizeof(Member) == 2 * sizeof(std::uintptr_t), "a pointer to member function");
  std::uintptr_t raw = 0;
  std::memcpy(&raw, &member, sizeof raw);
  EXPECT_EQ(raw % 2, 1u) << "not a virtual member function";
  const std::size_t entry = (raw - 1) / sizeof(void*);
  return entry > 24 ? entry - 1 : entry;
}

TEST(ModeSlots, InterfaceSlotsInOrder) {
  const std::size_t slots[] = {SlotOf(&OskelImpl::GetTransientSensitivity),
                               SlotOf(&OskelImpl::SetTransientSensitivity),
                               SlotOf(&OskelImpl::GetTimeRatio),
                               SlotOf(&OskelImpl::SetTimeRatio),
                               SlotOf(&OskelImpl::ScheduleTimeRatio),
                               SlotOf(&OskelImpl::GetPitchShift),
                               SlotOf(&OskelImpl::SetPitchShift),
                               SlotOf(&OskelImpl::SchedulePitchShift),
                               SlotOf(&OskelImpl::GetFormantCorrection),
                               SlotOf(&OskelImpl::SetFormantCorrection),
                               SlotOf(&OskelImpl::GetFormantAmount),
                               SlotOf(&OskelImpl::SetFormantAmount),
                               SlotOf(&OskelImpl::GetFormantShift),
                               SlotOf(&OskelImpl::SetFormantShift),
                               SlotOf(&OskelImpl::GetFormantSmoothing),
                               SlotOf(&OskelImpl::SetFormantSmoothing),
                               SlotOf(&OskelImpl::GetChannelCoherence),
                               SlotOf(&OskelImpl::SetChannelCoherence),
                               SlotOf(&OskelImpl::GetMaxOutputFrames),
                               SlotOf(&OskelImpl::GetRequiredInputFrames),
                               SlotOf(&OskelImpl::CreateProcessingInfo),
                               SlotOf(&OskelImpl::SetTransientMarkers),
                               SlotOf(&OskelImpl::Process),
                               SlotOf(&OskelImpl::IsFinished)};
  for (std::size_t i = 0; i < std::size(slots); ++i)
    EXPECT_EQ(slots[i], i);
}

TEST(ModeSlots, EachModeAddsItsOwnAfterTheDestructor) {
  EXPECT_EQ(SlotOf(&OskelImplTD::GetFixedParameter), 25u);
  EXPECT_EQ(SlotOf(&OskelImplTD::SetFixedParameter), 26u);
  EXPECT_EQ(SlotOf(&OskelImplTD::Render), 27u);
  EXPECT_EQ(SlotOf(&OskelImplVoc::GetHarmonicAlignment), 25u);
  EXPECT_EQ(SlotOf(&OskelImplVoc::SetHarmonicAlignment), 26u);
  EXPECT_EQ(SlotOf(&OskelImplVoc::GetNoiseRandomization), 27u);
  EXPECT_EQ(SlotOf(&OskelImplVoc::SetNoiseRandomization), 28u);
}

TEST(ModeSlots, TimeDomainFixedParameterReadsTheSameWhateverIsSet) {
  OskelImplTD mode;
  ProcessingInfo* stream = nullptr;
  mode.CreateProcessingInfo(&stream, 1, 44100, 0, false, false, 37.0f, 1024);
  ASSERT_NE(stream, nullptr);
  const std::unique_ptr<ProcessingInfo> owner(stream);
  EXPECT_FLOAT_EQ(mode.GetFixedParameter(stream), 0.2f);
  mode.SetFixedParameter(stream, 7.0f);
  EXPECT_FLOAT_EQ(mode.GetFixedParameter(stream), 0.2f);
}

}  // namespace
}  // namespace vmOskel_v1_2
