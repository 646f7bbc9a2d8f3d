/*
 * Builds and loads a partitioned FFT convolver and forwards its audio entry points to Run. Init
 * reserves the buffers, ApplyPlan sizes them for the current length, ComputeFilterSpectra fills
 * the filter spectra and Reset clears the history, in that order, since later steps rely on the
 * sizes set earlier. SetFilter repeats the last three, skipping the re-plan when the partition
 * sizes stay the same. Plan, spectra and history live in one State, so copying it carries a
 * running convolver over, while the transform pool is private to each object.
 */
#include "dsp/convolution/partitioned_convolver.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cmath>

#include "dsp/design/scratch_array.h"
#include "foundation/kit/vector_ops.h"

namespace DSP {
namespace {

// Each convolver has a pool of its own, so no other user can make it lock.
constexpr const char* kPoolName = "PartConvNoLockLocalFFTPool";

std::size_t Size(int count) {
  return static_cast<std::size_t>(count);
}

// Exact only for powers of two: 8 has bit width 4, giving order 3.
int OrderOf(int fftSize) {
  return std::bit_width(static_cast<unsigned>(fftSize)) - 1;
}

// Floats of the packed spectrum of a block of `size` samples zero-padded to
// 2 x size points: size + 1 complex bins.
int SpectrumFloats(int size) {
  return 2 * size + 2;
}

}  // namespace

PartConvNoLock::PartConvNoLock(int maxIrLength, int channels, int filterCount, int minOrder,
                               int maxOrder, MemoryProvider* memoryProvider,
                               FFTProvider* fftProvider, bool useProvider)
    : memoryProvider_(memoryProvider),
      fftProvider_(fftProvider),
      useProvider_(useProvider && fftProvider != nullptr),
      fftPool_(std::make_shared<Util::FFTPool>(kPoolName)) {
  assert(channels >= 1 && filterCount >= 1);
  // The bound keeps the longest transform, 2 << 29 = 2^30 points, within an int.
  assert(minOrder >= 0 && minOrder <= maxOrder && maxOrder < 30);
  state_.channels = channels;
  state_.filterCount = filterCount;
  state_.minOrder = minOrder;
  state_.maxOrder = maxOrder;
  Init(maxIrLength);
}

// The cast gives null when the memory provider is null or is not also an FFTProvider; the main
// constructor then turns useProvider_ off.
PartConvNoLock::PartConvNoLock(int maxIrLength, int channels, int filterCount, int minOrder,
                               int maxOrder, MemoryProvider* memoryProvider, bool useProvider)
    : PartConvNoLock(maxIrLength, channels, filterCount, minOrder, maxOrder, memoryProvider,
                     dynamic_cast<FFTProvider*>(memoryProvider), useProvider) {}

// The copied state brings the buffers along but not the pool's set-ups, so these are prepared
// again.
PartConvNoLock::PartConvNoLock(const PartConvNoLock& other)
    : memoryProvider_(other.memoryProvider_),
      fftProvider_(other.fftProvider_),
      useProvider_(other.useProvider_),
      fftPool_(std::make_shared<Util::FFTPool>(kPoolName)),
      state_(other.state_) {
  PrepareTransforms();
}

PartConvNoLock& PartConvNoLock::operator=(const PartConvNoLock& other) {
  if (this == &other) return *this;
  state_ = other.state_;
  // The source may have taken its scratch from a provider that this one lacks.
  SizeScratch();
  PrepareTransforms();
  return *this;
}

PartConvNoLock::~PartConvNoLock() = default;

void PartConvNoLock::Init(int maxIrLength) {
  State& s = state_;
  s.fftSizes.clear();
  for (int k = s.minOrder; k <= s.maxOrder; ++k) {
    // Twice the partition size 2^k: the padded length at which a block and a partition convolve
    // without wrapping round.
    s.fftSizes.push_back(2 << k);
  }
  s.firstPartitionSize = 1 << s.minOrder;
  s.largestPartitionSize = 1 << s.maxOrder;

  // Reserve for the longest plan, so that SetFilter within it allocates nothing.
  PartitionPlan longest;
  PlanPartitions(std::max(maxIrLength, 1), s.minOrder, s.maxOrder, longest);
  const int partitions = static_cast<int>(longest.sizes.size());
  const int largest = *std::max_element(longest.sizes.begin(), longest.sizes.end());
  int spectrumTotal = 0;
  for (const int size : longest.sizes) {
    spectrumTotal += SpectrumFloats(size);
  }
  const int delayFloats = longest.delaySlotCount * SpectrumFloats(s.largestPartitionSize);

  s.plan.sizes.reserve(Size(partitions));
  s.levelSizes.reserve(Size(longest.levelCount));
  s.levelPositions.reserve(Size(longest.levelCount));
  s.partitionOffsets.reserve(Size(partitions));
  const auto reserveEach = [](IppVector<IppVector<float>>& rows, int count, int floats) {
    rows.resize(Size(count));
    for (auto& row : rows) {
      row.reserve(Size(floats));
    }
  };
  const int perChannelFilter = s.channels * s.filterCount;
  reserveEach(s.inputRing, s.channels, largest);
  s.paddedChunk.reserve(Size(2 * s.firstPartitionSize));
  reserveEach(s.overlapAdd, perChannelFilter, 2 * largest);
  reserveEach(s.filterSpectra, s.filterCount, spectrumTotal);
  reserveEach(s.spectrumDelay, s.channels, delayFloats);
  reserveEach(s.spectrumAccumulators, perChannelFilter,
              longest.delaySlotCount > 0 ? SpectrumFloats(s.largestPartitionSize) : 0);
  if (memoryProvider_ != nullptr) {
    // Two scratch buffers of the largest partition's transform per call.
    memoryProvider_->Notify(16u * static_cast<unsigned>(s.largestPartitionSize) + 8u);
  } else {
    s.timeScratch.reserve(Size(2 * largest));
    s.spectrumScratch.reserve(Size(SpectrumCount() * SpectrumFloats(largest)));
  }
  PrepareTransforms();

  // The identity: every filter a single unit tap.
  s.irLength = 1;
  // Reads irLength, so that is set first, and sizes the filter spectra that ComputeFilterSpectra
  // writes below.
  ApplyPlan();
  const float unit = 1.0f;
  const std::vector<const float*> units(Size(s.filterCount), &unit);
  ComputeFilterSpectra(units.data(), useProvider_);
  Reset();
}

int PartConvNoLock::SpectrumCount() const {
  // With several filters the input spectrum is kept while each filter's
  // product is formed in a second one.
  return state_.filterCount > 1 ? 2 : 1;
}

void PartConvNoLock::PrepareTransforms() {
  for (const int size : state_.fftSizes) {
    if (useProvider_) {
      fftProvider_->Prepare(OrderOf(size));
    } else {
      fftPool_->Prepare(static_cast<unsigned>(OrderOf(size)));
    }
  }
}

// Relies on largestLevelSize, set by ApplyPlan or copied with the state. With a memory provider
// each call borrows its scratch instead.
void PartConvNoLock::SizeScratch() {
  State& s = state_;
  if (memoryProvider_ != nullptr) return;
  s.timeScratch.assign(Size(2 * s.largestLevelSize), 0.0f);
  s.spectrumScratch.assign(Size(SpectrumCount() * SpectrumFloats(s.largestLevelSize)), 0.0f);
}

// ComputeFilterSpectra and Reset must follow: the filter spectra come out zeroed, and inputFill,
// outputPos and termsDone still describe the old plan.
void PartConvNoLock::ApplyPlan() {
  State& s = state_;
  PlanPartitions(s.irLength, s.minOrder, s.maxOrder, s.plan);
  const int levels = s.plan.levelCount;
  s.levelSizes.resize(Size(levels));
  for (int d = 0; d < levels; ++d) {
    s.levelSizes[Size(d)] = s.firstPartitionSize << d;
  }
  s.levelPositions.assign(Size(levels), 0);
  // The ring and overlap buffers follow the size the plan reaches, not 2^maxOrder: 20 taps with
  // orders 2 to 10 stop at 16, not 1024.
  s.largestLevelSize = s.levelSizes.back();

  s.partitionOffsets.clear();
  // Partitions of 4, 4, 8 and 8 taps take 10, 10, 18 and 18 floats, so their spectra start at 0,
  // 10, 20 and 38.
  int offset = 0;
  for (const int size : s.plan.sizes) {
    s.partitionOffsets.push_back(offset);
    offset += SpectrumFloats(size);
  }
  const int slots = s.plan.delaySlotCount;
  const int slotFloats = SpectrumFloats(s.largestPartitionSize);
  const auto assignEach = [](IppVector<IppVector<float>>& rows, int floats) {
    for (auto& row : rows) {
      row.assign(Size(floats), 0.0f);
    }
  };
  assignEach(s.inputRing, s.largestLevelSize);
  s.paddedChunk.assign(Size(2 * s.firstPartitionSize), 0.0f);
  assignEach(s.overlapAdd, 2 * s.largestLevelSize);
  assignEach(s.filterSpectra, offset);
  assignEach(s.spectrumDelay, slots * slotFloats);
  assignEach(s.spectrumAccumulators, slots > 0 ? slotFloats : 0);
  SizeScratch();
  s.delayWriteSlot = 0;
}

// When the state is kept, overlapAdd and the accumulators still hold sums made with the old
// filters, which ring out beneath the new filters' output.
void PartConvNoLock::SetFilter(int length, const float* const* filters, bool keepState,
                               bool useProvider) {
  assert(length >= 1 && filters != nullptr);
  State& s = state_;
  bool replanned = false;
  if (length != s.irLength) {
    PartitionPlan next;
    PlanPartitions(length, s.minOrder, s.maxOrder, next);
    s.irLength = length;
    // The orders are fixed, so equal sizes mean equal levels and slots. With orders 2 and 3,
    // lengths 17 to 24 share the plan 4, 4, 8, 8 and differ only in how full the last partition
    // is.
    if (next.sizes != s.plan.sizes) {
      ApplyPlan();
      replanned = true;
    }
  }
  ComputeFilterSpectra(filters, useProvider && fftProvider_ != nullptr);
  // A new plan cuts the history differently, so it cannot carry it over.
  if (!keepState || replanned) Reset();
}

void PartConvNoLock::ComputeFilterSpectra(const float* const* filters, bool fromProvider) {
  State& s = state_;
  const int timeFloats = 2 * s.largestLevelSize;
  ScratchArray<float> scratch(memoryProvider_, memoryProvider_ != nullptr ? timeFloats : 0);
  float* time = memoryProvider_ != nullptr ? scratch.data() : s.timeScratch.data();

  int consumed = 0;
  for (std::size_t i = 0; i < s.plan.sizes.size(); ++i) {
    const int size = s.plan.sizes[i];
    // The last partition may be partly filled: 20 taps over 4, 4, 8, 8 leave it 4. The plan adds a
    // partition only while taps remain, so this is at least 1.
    const int taps = std::min(size, s.irLength - consumed);
    const Transform transform = GetTransform(2 * size, fromProvider);
    for (int f = 0; f < s.filterCount; ++f) {
      // Clearing both halves removes the previous filter's taps and supplies the padding that
      // keeps the later products free of wrap-around.
      IPP::Zero_Float(2 * size, time);
      IPP::Copy_Float(taps, filters[f] + consumed, time);
      IPP::FFTForward_Float(time, s.filterSpectra[Size(f)].data() + s.partitionOffsets[i],
                            transform.setup, transform.work);
    }
    consumed += taps;
  }
}

PartConvNoLock::Transform PartConvNoLock::GetTransform(int fftSize, bool fromProvider) const {
  const int order = OrderOf(fftSize);
  // Braces evaluate left to right, so here too the set-up is fetched before the work buffer.
  if (fromProvider) return Transform{fftProvider_->Get(order), fftProvider_->WorkBuffer()};
  // The pool's work buffer may grow while a set-up is made, so it is read after.
  IPP::FFTState_Float* setup = fftPool_->Get(static_cast<unsigned>(order));
  assert(setup != nullptr);
  return Transform{setup, fftPool_->WorkBuffer()};
}

void PartConvNoLock::Reset() {
  State& s = state_;
  const auto zeroEach = [](IppVector<IppVector<float>>& rows) {
    for (auto& row : rows) {
      IPP::Zero_Float(static_cast<int>(row.size()), row.data());
    }
  };
  zeroEach(s.inputRing);
  zeroEach(s.overlapAdd);
  zeroEach(s.spectrumDelay);
  // With uniform partitions the first chunk after a reset adds the accumulators to its own
  // spectrum, so leftover sums would be heard.
  zeroEach(s.spectrumAccumulators);
  s.inputFill = 0;
  s.outputPos = 0;
  s.delayWriteSlot = 0;
  s.termsDone = 0;
  std::fill(s.levelPositions.begin(), s.levelPositions.end(), 0);
}

void PartConvNoLock::Convolve(int n, float* const* const* in, float* const* const* out) {
  Run(n, in[0], out, state_.filterCount);
}

// Taking the address of the parameter makes a table of one filter; the limit of 1 keeps Run from
// indexing past it.
void PartConvNoLock::Process(int n, float* const* in, float* const* out) {
  Run(n, in, &out, 1);
}

// Working in place is possible because a channel's chunk is copied and transformed before any
// filter writes that channel's output.
void PartConvNoLock::Process(int n, float* const* const* io) {
  Run(n, io[0], io, state_.filterCount);
}

void PartConvNoLock::Process(int n, float* const* io) {
  Run(n, io, &io, 1);
}

void PartConvNoLock::Process(int n, float* io) {
  // Run visits every channel, and the table below holds one pointer, so a second channel would
  // read past its end.
  assert(state_.channels == 1);
  float* const channel[1] = {io};
  float* const* const table[1] = {channel};
  Run(n, channel, table, 1);
}

}  // namespace DSP
