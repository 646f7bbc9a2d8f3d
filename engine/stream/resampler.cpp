/*
 * Samples one long windowed sinc, splits it by stride into six polyphase filter sets, and reads
 * ring frames through one of them. Init must run before any filtered read: it normalises the
 * prototype, from which BuildFilterSet then copies scaled taps, and takes the lookahead from the
 * finished sets. Process changes no member; it either copies frames directly or passes pointers
 * into the chosen set to the kernel.
 */
#include "engine/stream/resampler.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <numbers>

#include "engine/stream/resampler_kernels.h"
#include "foundation/math/window_functions.h"

namespace vmOskel_v1_2 {
namespace {

// The prototype's Kaiser window; its normalisation is undone by the gain.
constexpr double kPrototypeKaiserBeta = 12.0;
constexpr int kMeanNormalisation = 1;

}  // namespace

Resampler::Resampler(int phaseCount) : phases(phaseCount) {}

void Resampler::Init(float zeroCrossings) {
  prototypeLength = static_cast<int>(static_cast<double>(phases) * zeroCrossings * 2.0);
  // An odd length gives the sinc a single centre tap to mirror about: 100 phases and 8 crossings
  // give 1600, raised to 1601 with the centre at 800.
  if (prototypeLength % 2 == 0) ++prototypeLength;
  prototype.assign(static_cast<size_t>(prototypeLength), 0.0f);
  // The sinc is even and sin is odd, so each tap before the centre is the
  // one as far after it.
  const int half = prototypeLength / 2;
  for (int i = half; i < prototypeLength; ++i) {
    const double x = (i - half) * std::numbers::pi / phases;
    // The limit at the centre is set by hand, as 0 / 0 would put a NaN into every sum.
    const float tap = x == 0.0 ? 1.0f : static_cast<float>(std::sin(x) / x);
    prototype[static_cast<size_t>(i)] = tap;
    prototype[static_cast<size_t>(2 * half - i)] = tap;
  }
  DSP::ApplyKaiserWindow(prototype.data(), prototypeLength, kPrototypeKaiserBeta,
                         kMeanNormalisation);

  // Unity gain: the taps of every phase sum to about 1.
  float sum = 0.0f;
  for (const float tap : prototype)
    sum += tap;
  const float gain = static_cast<float>(phases) / sum;
  for (float& tap : prototype)
    tap *= gain;

  filterSets.assign(kSetCount, FilterSet{});
  for (int set = 0; set < kSetCount; ++set) {
    // The sets are designed for speeds 1, 1.33, 1.67, 2, 2.33 and 2.67; SetIndexForSpeed inverts
    // this spacing, so change both together.
    BuildFilterSet(set, static_cast<float>(1.0 + 2.0 * set / 6.0));
  }
  UpdateMaxLookahead();
}

void Resampler::BuildFilterSet(int set, float speed) {
  // Spacing the prototype by fewer phases widens the sinc, lowering the
  // cut-off to phaseCount / phases of Nyquist; the gain restores unity.
  int phaseCount = phases;
  float gain = 1.0f;
  if (speed > 1.0f) {
    // With 100 phases, speed 2 gives 50: each phase then takes twice as many taps, and a gain of
    // 0.5 offsets that.
    phaseCount = static_cast<int>(static_cast<float>(phases) / speed + 0.5f);
    gain = static_cast<float>(phaseCount) / static_cast<float>(phases);
  }
  FilterSet& filters = filterSets[static_cast<size_t>(set)];
  filters.phaseCount = phaseCount;

  // Phase phaseCount exists too: rounding a fraction just below 1 selects it.
  const int half = prototypeLength / 2;
  const int longest = prototypeLength / phaseCount + 1;
  constexpr int kPadding = 16;  // taps are padded to whole vectors of up to 16 lanes
  filters.tapStride = (longest + kPadding - 1) / kPadding * kPadding;
  // The kernel gathers wrapped frames in a stack array of kMaxTapStride floats, which a longer
  // stride would overrun.
  assert(filters.tapStride <= resampler_kernels::kMaxTapStride);
  filters.startOffsets.resize(static_cast<size_t>(phaseCount) + 1);
  filters.tapCounts.resize(static_cast<size_t>(phaseCount) + 1);
  filters.taps.assign(static_cast<size_t>(filters.tapStride) * (phaseCount + 1), 0.0f);
  for (int phase = 0; phase <= phaseCount; ++phase) {
    // The integer frame meets the prototype tap phase steps before the centre. With half 800,
    // phaseCount 100 and phase 30, that is tap 770: the first tap is 70, applied 7 frames earlier.
    // This needs half to be at least phaseCount, or centre goes negative.
    const int centre = half - phase;
    const int offset = centre % phaseCount;
    filters.startOffsets[static_cast<size_t>(phase)] = centre / phaseCount;
    filters.tapCounts[static_cast<size_t>(phase)] = (prototypeLength - offset) / phaseCount + 1;
    float* taps = filters.taps.data() + static_cast<size_t>(filters.tapStride) * phase;
    for (int index = offset, j = 0; index < prototypeLength; index += phaseCount, ++j) {
      taps[j] = prototype[static_cast<size_t>(index)] * gain;
    }
  }
}

void Resampler::UpdateMaxLookahead() {
  maxLookahead = 0;
  for (const FilterSet& filters : filterSets) {
    for (size_t phase = 0; phase < filters.tapCounts.size(); ++phase) {
      // This counts the integer frame itself: 16 taps starting 7 frames back give 9, the last
      // meeting frame n + 8.
      maxLookahead = std::max(maxLookahead, filters.tapCounts[phase] - filters.startOffsets[phase]);
    }
  }
}

int Resampler::SetIndexForSpeed(float speed) const {
  // Rounds to the nearest set: speed 1.5 gives 2. Speeds below 1 clamp to set 0, those beyond the
  // last design speed to set 5.
  const int index = static_cast<int>((speed - 1.0) * 0.5 * kSetCount + 0.5);
  return std::clamp(index, 0, kSetCount - 1);
}

void Resampler::CopyFrames(float* const* ring, int channels, unsigned ringLength, double position,
                           float* const* out, int outOffset, unsigned count) const {
  // Rounding can reach the ring's end, so the modulo follows it: 1023.7 in a ring of 1024 becomes
  // frame 0.
  const unsigned first = static_cast<unsigned>(position + 0.5) % ringLength;
  const unsigned beforeEnd = std::min(count, ringLength - first);
  for (int channel = 0; channel < channels; ++channel) {
    float* destination = out[channel] + outOffset;
    std::copy_n(ring[channel] + first, beforeEnd, destination);
    for (unsigned done = beforeEnd; done < count;) {
      // A count longer than the ring repeats its contents, one whole ring per pass.
      const unsigned run = std::min(count - done, ringLength);
      std::copy_n(ring[channel], run, destination + done);
      done += run;
    }
  }
}

void Resampler::Process(float* const* ring, int channels, unsigned ringLength, double position,
                        float* const* out, int outOffset, unsigned count, double step, float speed,
                        bool allowCopy) const {
  if (count == 0) return;
  if (step == 1.0 && allowCopy) {
    CopyFrames(ring, channels, ringLength, position, out, outOffset, count);
    return;
  }
  const FilterSet& filters = filterSets[static_cast<size_t>(SetIndexForSpeed(speed))];
  // The table only borrows the set's arrays, so Init must not run during the call.
  const resampler_kernels::FilterTable table{filters.taps.data(), filters.tapStride,
                                             filters.tapCounts.data(), filters.startOffsets.data(),
                                             filters.phaseCount};
  resampler_kernels::Resample(table, ring, channels, ringLength, position, step, out, outOffset,
                              count);
}

}  // namespace vmOskel_v1_2
