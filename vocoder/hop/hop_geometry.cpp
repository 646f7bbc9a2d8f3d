#include "vocoder/hop/hop_geometry.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "engine/stream/numeric.h"
#include "foundation/kit/vector_ops.h"
#include "foundation/math/window_functions.h"

namespace vmOskel_v1_2 {
namespace {

// The analysis frame lasts 0.15 s (half that from kSingleBandMode up), in
// whole groups of 32 frames; the transform is at least 1.2 frames long below
// kSingleBandMode and at least one frame from it up.
constexpr float kFrameSeconds = 0.15f;
constexpr int kFrameGranule = 32;
constexpr float kTransformPerFrame = 1.2f;
// A frame overlaps its neighbours over this part of its length.
constexpr float kOverlapSpan = 0.7f;
// The longest transient stage in overlapping frames, below and from
// kSingleBandMode.
constexpr float kTransientSpanMultiband = 0.7f;
constexpr float kTransientSpanSingleBand = 1.4f;
// The bins above this frequency are left out from kSingleBandMode up.
constexpr double kSingleBandTopHz = 14000.0;
// Hops per overlap span from kSingleBandMode up, by mode - kSingleBandMode.
constexpr std::array<int, 3> kSingleBandHopDivisors = {3, 4, 6};
// Window lengths relative to the frame, per band, before the mode's gain.
constexpr std::array<float, HopGeometry::kBandCount> kAnalysisSpans = {1.0f, 0.5f, 0.3f, 0.2f};
constexpr std::array<float, HopGeometry::kBandCount> kSynthesisSpans = {0.35f, 0.15f, 0.1f, 0.05f};
// The steeper right half of the low band's analysis window comes from a
// window this much shorter; the window is then raised to keep its level.
constexpr float kSteepHalfSpan = 0.65f;
constexpr float kSteepHalfLevel = 0.825f;
constexpr float kSynthesisWindowPower = 0.7f;
constexpr std::array<float, HopGeometry::kMicroBandCount + 1> kMicroBandEdgesHz = {
    0.0f, 250.0f, 1000.0f, 4000.0f, 10000.0f, 0.0f};

int Even(int length) {
  return length & ~1;
}

// The gain that lengthens the windows of the lower modes.
float WindowGain(int mode) {
  if (mode >= HopGeometry::kSingleBandMode) return 4.0f;
  return 2.0f / std::sqrt(static_cast<float>(1 << mode));
}

// Writes a Hann-power window of `length` samples centred in a zeroed row.
void PlaceWindow(float* row, int frameLength, int length, int normMode, float power) {
  IPP::Zero_Float(frameLength, row);
  DSP::HannPowerWindow(row + frameLength / 2 - length / 2, length, normMode, power);
}

}  // namespace

void HopGeometry::Init(int qualityMode, unsigned rate, double initialRatio) {
  assert(qualityMode >= 0 && qualityMode <= kHighestMode);
  mode = qualityMode;
  sampleRate = rate;
  int frames =
      static_cast<int>(static_cast<double>(sampleRate) * static_cast<double>(kFrameSeconds));
  if (SingleBand()) frames >>= 1;
  frameLength = (frames + kFrameGranule / 2) & ~(kFrameGranule - 1);
  fftSize = 16;
  if (SingleBand()) {
    while (fftSize < frameLength)
      fftSize *= 2;
  } else {
    while (static_cast<double>(kTransformPerFrame) * frameLength > fftSize)
      fftSize *= 2;
  }
  for (int edge = 0; edge < kMicroBandCount; ++edge) {
    microBandBins[edge] = static_cast<int>(
        std::nearbyint(static_cast<double>(kMicroBandEdgesHz[edge]) * fftSize / sampleRate));
  }
  microBandBins[kMicroBandCount] = fftSize / 2;

  analysisWindows.Resize(kBandCount, 0, frameLength, 0, true);
  synthesisWindows.Resize(2, 0, frameLength, 0, true);
  scratch.assign(static_cast<std::size_t>(frameLength), 0.0f);
  synthesisLengths = {0, 0};
  // The analysis windows follow from the mode and the frame alone.
  BuildAnalysisWindows();
  Configure(initialRatio);
  // A new stream starts with the transient limit of the lower modes, until
  // the ratio first changes.
  const float span = std::min(1.0f, std::sqrt(static_cast<float>(initialRatio)));
  maxTransientFrames =
      std::max(1, RoundToInt(static_cast<float>(overlapCount * kTransientSpanMultiband * span)));
}

void HopGeometry::Configure(double newRatio) {
  ConfigureHops(newRatio);
  BuildSynthesisWindows();
}

void HopGeometry::ConfigureHops(double newRatio) {
  ratio = newRatio;
  binsUsed = Bins();
  if (SingleBand()) {
    binsUsed = std::min(binsUsed, static_cast<int>(fftSize * kSingleBandTopHz / sampleRate));
  }
  const float span = kOverlapSpan * static_cast<float>(frameLength);
  const int divisor =
      SingleBand() ? kSingleBandHopDivisors[std::min(mode - kSingleBandMode, 2)] : 4 << mode;
  // The hop the mode fixes is the longer one: the synthesis hop when
  // stretching, the analysis hop when compressing (from kSingleBandMode up
  // always the synthesis hop).
  const int fixedHop = RoundToInt(span / static_cast<float>(divisor));
  ha = ratio >= 1.0 || SingleBand() ? RoundDoubleToInt(fixedHop / ratio) : fixedHop;
  // Extreme ratios would round a hop to nothing, and the hops would stand still.
  ha = std::max(ha, 1);
  exactHs = ha * ratio;
  hs = std::max(RoundDoubleToInt(exactHs), 1);

  overlapCount = std::max(1, RoundToInt(static_cast<float>(static_cast<double>(span) / ha)));
  const float transientSpan = SingleBand() ? kTransientSpanSingleBand : kTransientSpanMultiband;
  const float stretchShare = std::min(1.0f, std::sqrt(static_cast<float>(ratio)));
  maxTransientFrames =
      std::max(1, RoundToInt(static_cast<float>(overlapCount * transientSpan * stretchShare)));
}

void HopGeometry::BuildAnalysisWindows() {
  const float gain = WindowGain(mode);
  std::array<float, kBandCount> factors{};
  for (int band = 0; band < kBandCount; ++band) {
    factors[band] = std::min(1.0f, gain * kAnalysisSpans[band]);
    analysisLengths[band] = Even(RoundToInt(factors[band] * static_cast<float>(frameLength)));
  }
  for (int band = 0; band < kBandCount; ++band) {
    float* row = analysisWindows.Channel(band);
    PlaceWindow(row, frameLength, analysisLengths[band], DSP::kWindowNormRms, 1.0f);
    // Shorter windows are raised so that every band has the energy of band 0's.
    const float level = std::sqrt(static_cast<float>(analysisLengths[0]) /
                                  static_cast<float>(analysisLengths[band]));
    IPP::MulConstInPlace_Float(frameLength, row, level);
  }
  ReshapeLowBandWindow(factors[0]);
}

// The low band's window falls faster after its centre, so that it reacts
// sooner to what comes; then it is moved so that its mass is centred again.
void HopGeometry::ReshapeLowBandWindow(float lowFactor) {
  float* row = analysisWindows.Channel(0);
  const int half = frameLength / 2;
  const int steepLength =
      Even(RoundToInt(kSteepHalfSpan * lowFactor * static_cast<float>(frameLength)));
  PlaceWindow(scratch.data(), frameLength, steepLength, DSP::kWindowNormRms, 1.0f);
  const float join = row[half - 1] / scratch[half];
  for (int i = half; i < frameLength; ++i)
    row[i] = join * scratch[i];
  const float length0 = static_cast<float>(analysisLengths[0]);
  IPP::MulConstInPlace_Float(frameLength, row, length0 / (length0 * kSteepHalfLevel));

  // Half this sum decides the shift: it is summed in order, in single
  // precision, so that the shift is the same on every machine.
  float total = 0.0f;
  for (int i = 0; i < frameLength; ++i)
    total += row[i];
  float sum = 0.0f;
  int centre = 0;  // the samples summed before half the mass is reached
  while (centre < frameLength && sum < total * 0.5f)
    sum += row[centre++];
  if (centre > half) {
    const int shift = std::min(centre - half - 1, half - analysisLengths[0] / 2);
    IPP::Move_Float(frameLength - shift, row + shift, row);
    IPP::Zero_Float(shift, row + frameLength - shift);
  } else if (centre < half) {
    const float steepCentre = kSteepHalfSpan * 0.5f;
    const int shift = std::min(half - centre - 1, half - RoundToInt(steepCentre * length0));
    IPP::Move_Float(frameLength - shift, row, row + shift);
    IPP::Zero_Float(shift, row);
  }
}

void HopGeometry::BuildSynthesisWindows() {
  const float gain = WindowGain(mode);
  std::array<float, 2> factors{};
  for (int row = 0; row < 2; ++row) {
    factors[row] = std::min(1.0f, gain * kSynthesisSpans[row]);
    if (ratio < 1.0) factors[row] *= std::sqrt(static_cast<float>(ratio));
  }
  int length1 = std::min(2 * hs, frameLength);
  while (2 * length1 < frameLength && factors[1] * static_cast<float>(frameLength) > length1) {
    length1 *= 2;
  }
  const int length0 = std::min(
      frameLength, Even(RoundToInt(factors[0] * static_cast<float>(length1) / factors[1])));
  // The windows follow from their two lengths alone; when stretching (and
  // from kSingleBandMode up) the lengths hardly ever change with the ratio.
  if (synthesisLengths[0] == length0 && synthesisLengths[1] == length1) return;
  synthesisLengths = {length0, length1};
  for (int row = 1; row >= 0; --row) {
    float* window = synthesisWindows.Channel(row);
    PlaceWindow(window, frameLength, synthesisLengths[row], DSP::kWindowNormNone,
                kSynthesisWindowPower);
    const float level =
        std::sqrt(static_cast<float>(length1) / static_cast<float>(synthesisLengths[row]));
    IPP::MulConstInPlace_Float(frameLength, window, level);
  }
}

}  // namespace vmOskel_v1_2
