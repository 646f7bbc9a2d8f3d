// The engine's boundary as a host sees it: clamps, refused values, stream
// creation and the bookkeeping of the processing calls.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "stream_runner.h"

namespace oskel_test {
namespace {

TEST(Engine, ReportsItsVersion) {
  // The binary interface test expects the same number, so a version change has to update both.
  EXPECT_EQ(vmOskel_v1_2::GetOskelVersion(), 16908822u);
}

TEST(Engine, ScalesByOneAndAHalfWithSaturation) {
  EnginePtr engine = MakeEngine();
  EXPECT_EQ(engine->ScaleByOneAndAHalf(3), 5);
  EXPECT_EQ(engine->ScaleByOneAndAHalf(0), 0);
  EXPECT_EQ(engine->ScaleByOneAndAHalf(1000), 1500);
  // 1.5 x 5592406 = 8388609 is a float, but adding the half in float would
  // round 8388609.5 up to 8388610.
  EXPECT_EQ(engine->ScaleByOneAndAHalf(5592406), 8388609);
  // 1.5 x 11184811 = 16777216.5 rounds to the float 16777216 first.
  EXPECT_EQ(engine->ScaleByOneAndAHalf(11184811), 16777216);
  // 1.5 times the largest unsigned is about 6.4 billion, beyond the signed 32-bit range, so the
  // result stops at 2147483647.
  EXPECT_EQ(engine->ScaleByOneAndAHalf(std::numeric_limits<unsigned>::max()),
            std::numeric_limits<int32_t>::max());
}

// There is nothing to compare here: the test passes if both calls return.
TEST(Engine, NullHandlesAreIgnored) {
  OskelEngine::Destroy(nullptr);
  EnginePtr engine = MakeEngine();
  engine->DestroyProcessingInfo(nullptr);
}

// Each case has one bad value, and the rates 7999 and 384001 lie one step outside the accepted
// range, whose two ends are tried afterwards.
TEST(Engine, RefusesStreamsItCannotRun) {
  EnginePtr engine = MakeEngine();
  struct Case {
    unsigned channels;
    unsigned sampleRate;
  };
  for (const Case c : {Case{0, 44100}, Case{2, 0}, Case{2, 7999}, Case{1, 384001}}) {
    // Starts as a non-null pointer that is never dereferenced, so finding null afterwards proves
    // that the refusing call wrote it.
    ProcessingInfo* stream = reinterpret_cast<ProcessingInfo*>(&engine);
    engine->CreateProcessingInfo(&stream, c.channels, c.sampleRate, 0, false, false, 37.0f, 1024);
    EXPECT_EQ(stream, nullptr) << c.channels << " channels at " << c.sampleRate << " Hz";
  }
  // Both limits are inclusive.
  for (const unsigned rate : {8000u, 384000u}) {
    Stream stream(*engine, 1, StreamOptions{rate});
    EXPECT_NE(stream.get(), nullptr) << rate;
  }
}

// A fine-splicing stream applies pending values with its first block, so the
// getters show what was stored.
class AppliedSettings : public ::testing::Test {
 protected:
  // A failed assertion in here leaves only this helper, so the calling test would go on and
  // compare values that were never applied.
  void ApplyWithOneBlock() {
    Audio block(1, std::vector<float>(64, 0.0f));
    std::vector<float*> in = Pointers(block);
    std::vector<float> out(100000);
    float* outPointers[] = {out.data()};
    unsigned produced = 0;
    // The -1 says that the input does not end in this block.
    ASSERT_TRUE(engine->Process(stream.get(), in.data(), 64, 0, outPointers, 100000, 0, -1,
                                &produced, 0, nullptr));
  }
  // The engine must be declared before the stream: members are built in this order and destroyed
  // in reverse, so the stream is created from a live engine and goes away before it.
  EnginePtr engine = MakeEngine();
  Stream stream{*engine, 1, StreamOptions{44100, false, 0, true}};
};

// Each setting is pushed past one end of its range: the time ratio and formant smoothing below the
// minimum, the others above the maximum.
TEST_F(AppliedSettings, ClampsToTheirRanges) {
  engine->SetTimeRatio(stream.get(), 0.01);
  engine->SetPitchShift(stream.get(), 40.0);
  engine->SetFormantAmount(stream.get(), 1.5f);
  engine->SetFormantSmoothing(stream.get(), 0.5f);
  engine->SetTransientSensitivity(stream.get(), 9.0f);
  ApplyWithOneBlock();
  EXPECT_DOUBLE_EQ(engine->GetTimeRatio(stream.get()), 0.125);
  EXPECT_DOUBLE_EQ(engine->GetPitchShift(stream.get()), 36.0);
  EXPECT_FLOAT_EQ(engine->GetFormantAmount(stream.get()), 1.1f);
  EXPECT_FLOAT_EQ(engine->GetFormantSmoothing(stream.get()), 0.7f);
  EXPECT_FLOAT_EQ(engine->GetTransientSensitivity(stream.get()), 2.0f);
}

// NaN fails every ordered comparison, so a plain clamp could let it through to the stored value.
// The time ratio is first set to 2 to show that an earlier value survives; the other settings must
// keep their defaults.
TEST_F(AppliedSettings, NaNChangesNothing) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  engine->SetTimeRatio(stream.get(), 2.0);
  engine->SetTimeRatio(stream.get(), std::nan(""));
  engine->SetPitchShift(stream.get(), std::nan(""));
  // Position 10 is below the 64 frames fed later, so the schedule is tried as well as the direct
  // setter.
  engine->SchedulePitchShift(stream.get(), 10, std::nan(""));
  engine->SetFormantShift(stream.get(), nan);
  engine->SetFormantAmount(stream.get(), nan);
  engine->SetTransientSensitivity(stream.get(), nan);
  ApplyWithOneBlock();
  EXPECT_DOUBLE_EQ(engine->GetTimeRatio(stream.get()), 2.0);
  EXPECT_DOUBLE_EQ(engine->GetPitchShift(stream.get()), 0.0);
  EXPECT_FLOAT_EQ(engine->GetFormantShift(stream.get()), 0.0f);
  EXPECT_FLOAT_EQ(engine->GetFormantAmount(stream.get()), 1.0f);
  EXPECT_FLOAT_EQ(engine->GetTransientSensitivity(stream.get()), 1.0f);
}

TEST_F(AppliedSettings, GettersShowAppliedValuesAndTheFormantShiftIsRelative) {
  engine->SetPitchShift(stream.get(), 3.0);
  engine->SetFormantShift(stream.get(), 5.0f);
  EXPECT_DOUBLE_EQ(engine->GetPitchShift(stream.get()), 0.0);  // still pending
  // The formant shift reads 5 - 3 = 2 while the pitch shift itself still reads 0, so the pending
  // pitch already counts here. Applying both must leave the 2 unchanged.
  EXPECT_FLOAT_EQ(engine->GetFormantShift(stream.get()), 2.0f);
  ApplyWithOneBlock();
  EXPECT_DOUBLE_EQ(engine->GetPitchShift(stream.get()), 3.0);
  EXPECT_FLOAT_EQ(engine->GetFormantShift(stream.get()), 2.0f);
}

// All three are set to nonzero values first, so reading zero shows that the stream type decides
// the answer and not a default.
TEST_F(AppliedSettings, PhaseVocoderSettingsAreZeroOnTimeDomainStreams) {
  engine->SetChannelCoherence(stream.get(), 2.0f);
  engine->SetHarmonicAlignment(stream.get(), 2.0f);
  engine->SetNoiseRandomization(stream.get(), 1.0f);
  ApplyWithOneBlock();
  EXPECT_FLOAT_EQ(engine->GetChannelCoherence(stream.get()), 0.0f);
  EXPECT_FLOAT_EQ(engine->GetHarmonicAlignment(stream.get()), 0.0f);
  EXPECT_FLOAT_EQ(engine->GetNoiseRandomization(stream.get()), 0.0f);
}

TEST(ProcessingCalls, MarkerArraysAreClearedAndTerminated) {
  EnginePtr engine = MakeEngine();
  Stream stream(*engine, 1, StreamOptions{});
  vmOskel_v1_2::TransientMarker markers[4];
  // Fills the array with a pattern that is neither zero nor -1, so an entry the call leaves
  // untouched fails the checks below. The cast to void pointer marks the raw overwrite of a class
  // type as intended.
  std::memset(static_cast<void*>(markers), 0x5a, sizeof(markers));
  Audio block(1, std::vector<float>(256, 0.1f));
  std::vector<float*> in = Pointers(block);
  std::vector<float> out(60000);
  float* outPointers[] = {out.data()};
  unsigned produced = 7;
  EXPECT_TRUE(engine->Process(stream.get(), in.data(), 256, 0, outPointers, 60000, 0, -1, &produced,
                              4, markers));
  // With no marker to report, the terminator of position -1 and strength -1 sits in the first
  // entry, and the rest of the array is zeroed.
  EXPECT_EQ(markers[0].position, -1);
  EXPECT_FLOAT_EQ(markers[0].strength, -1.0f);
  for (int i = 1; i < 4; ++i) {
    EXPECT_EQ(markers[i].position, 0);
    EXPECT_EQ(markers[i].strength, 0.0f);
  }
  // A call with no input frames and no marker array is valid: it succeeds, produces nothing and
  // does not end the stream.
  EXPECT_TRUE(engine->Process(stream.get(), in.data(), 0, 0, outPointers, 60000, 0, -1, &produced,
                              0, nullptr));
  EXPECT_EQ(produced, 0u);
  EXPECT_FALSE(engine->IsFinished(stream.get()));
}

}  // namespace
}  // namespace oskel_test
