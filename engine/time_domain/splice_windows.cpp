#include "engine/time_domain/splice_windows.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <numbers>

#include "engine/time_domain/splice_kernels.h"

namespace vmOskel_v1_2 {
namespace {

// The shortest window is this fraction of the crossfade length.
constexpr unsigned kShortestDivisor = 10;
constexpr unsigned kShortestDivisorFine = 100;

// Wraps an index of a ring of `length` frames, also from below 0.
std::int64_t WrapIndex(std::int64_t index, std::int64_t length) {
  if (index >= length) return index % length;
  if (index < 0) return NonNegativeModulo(index, static_cast<int>(length));
  return index;
}

// The second half of an unnormalised Hann window of n points, (1 - cos)/2 at
// the centre of each point's interval (the phase rounded to float, pi taken in
// single precision), as DSP::HannPowerWindow computes it. The windows are
// exactly symmetric, so the first half is a mirror of this one.
void HannSecondHalf(std::vector<float>& half, unsigned n) {
  constexpr double kPi = static_cast<float>(std::numbers::pi);
  half.clear();
  for (unsigned i = n / 2; i < n; ++i) {
    const auto phase = static_cast<float>((i + 0.5) * 2.0 * kPi / n);
    half.push_back(static_cast<float>((1.0 - std::cos(static_cast<double>(phase))) / 2.0));
  }
}

// Fills an n-point window from its second half, each value raised to power
// (in double, rounded to float) unless power is 1.
void MirrorWindow(std::vector<float>& window, const std::vector<float>& half, unsigned n,
                  float power) {
  window.resize(n);
  for (unsigned i = n / 2; i < n; ++i) {
    float value = half[i - n / 2];
    if (power != 1.0f) {
      value = static_cast<float>(std::pow(static_cast<double>(value), static_cast<double>(power)));
    }
    window[i] = value;
    window[n - 1 - i] = value;
  }
}

}  // namespace

void SpliceWindows::Init(unsigned crossfadeLength, bool fineSplicing) {
  const unsigned shortest =
      std::max(1u, crossfadeLength / (fineSplicing ? kShortestDivisorFine : kShortestDivisor));
  const float logShortest = std::log(static_cast<float>(shortest));
  const float logLongest = std::log(static_cast<float>(crossfadeLength));
  shaped.assign(kShapeCount * kLengthCount, {});
  plain.assign(kLengthCount, {});
  std::vector<float> half;
  half.reserve(crossfadeLength / 2 + 1);
  for (unsigned k = 0; k < kLengthCount; ++k) {
    // Geometric steps from the shortest length to the longest.
    const float exponent =
        static_cast<float>(((31.0 - k) * logShortest + k * static_cast<double>(logLongest)) / 31.0);
    lengths[k] = static_cast<unsigned>(std::exp(static_cast<double>(exponent)) + 0.5);
    // Every shape of a length raises the same Hann window, computed once.
    HannSecondHalf(half, lengths[k]);
    for (unsigned shape = 0; shape < kShapeCount; ++shape) {
      const float power = 0.5f + (static_cast<float>(shape) + 0.5f) / 8.0f;
      MirrorWindow(shaped[shape * kLengthCount + k], half, lengths[k], power);
    }
    MirrorWindow(plain[k], half, lengths[k], 1.0f);
  }
}

unsigned SpliceWindows::IndexFor(unsigned target) const {
  for (unsigned k = 0; k < kLengthCount; ++k) {
    if (lengths[k] > target) return k == 0 ? 0 : k - 1;
  }
  return kLengthCount - 1;
}

const float* SpliceWindows::Window(unsigned shape, unsigned index) const {
  assert(index < kLengthCount);
  if (shape == kPlainShape) return plain[index].data();
  assert(shape < kShapeCount);
  return shaped[shape * kLengthCount + index].data();
}

void SpliceSegment(const SpliceWindows& windows, const SpliceTarget& target,
                   const SpliceShape& shape, bool firstSegment) {
  DSP::DataTail& ring = *target.ring;
  const std::int64_t ringLength = ring.Capacity();
  const std::int64_t sourceLength = target.sourceRange.end;
  const auto sourceIndex = [&](std::int64_t index) {
    if (index >= sourceLength) return WrapRingPosition(target.sourceRange, index);
    return WrapIndex(index, sourceLength);
  };
  const auto ringIndex = [&](std::int64_t index) { return WrapIndex(index, ringLength); };

  if (firstSegment) {
    // The first segment of a stream does not fade in from silence.
    for (unsigned c = 0; c < target.channels; ++c) {
      const float* source = target.source[c];
      float* destination = ring.Channel(static_cast<int>(c));
      for (unsigned j = 0; j < shape.length; ++j) {
        destination[ringIndex(target.destination + j)] =
            source[sourceIndex(target.sourcePosition + j)];
      }
    }
  }

  // Onset splices take the window for two thirds of a segment and fade at the
  // start, so that the onset beyond the fade is copied unchanged; the others
  // end their fade in the middle of the segment.
  const unsigned windowIndex =
      windows.IndexFor(shape.onset ? shape.segmentLength * 2 / 3 : shape.length);
  const unsigned half = windows.Length(windowIndex) / 2;
  const float* window = windows.Window(shape.shape, windowIndex);
  const std::int64_t start =
      shape.onset ? 0
                  : static_cast<std::int64_t>(shape.length / 2) - static_cast<std::int64_t>(half);
  const unsigned end =
      shape.onset ? std::max(shape.length, shape.segmentLength) : shape.segmentLength;

  const std::int64_t sourceStart = target.sourcePosition + start;
  const std::int64_t destinationStart = target.destination + start;
  const bool contiguous = sourceStart >= 0 && sourceStart + end <= sourceLength &&
                          destinationStart >= 0 && destinationStart + end <= ringLength;
  for (unsigned c = 0; c < target.channels; ++c) {
    const float* source = target.source[c];
    float* destination = ring.Channel(static_cast<int>(c));
    if (contiguous) {
      const float* from = source + sourceStart;
      float* to = destination + destinationStart;
      splice_kernels::Crossfade(half, from, window, window + half, to);
      if (end > half) std::copy(from + half, from + end, to + half);
      continue;
    }
    for (unsigned k = 0; k < half; ++k) {
      float& out = destination[ringIndex(destinationStart + k)];
      out =
          static_cast<float>(static_cast<double>(source[sourceIndex(sourceStart + k)]) * window[k] +
                             static_cast<double>(out) * window[half + k]);
    }
    for (unsigned k = half; k < end; ++k) {
      destination[ringIndex(destinationStart + k)] = source[sourceIndex(sourceStart + k)];
    }
  }
}

}  // namespace vmOskel_v1_2
