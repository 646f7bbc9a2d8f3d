#include "vocoder/hop/synthesizer.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "foundation/kit/vector_ops.h"
#include "foundation/math/one_pole.h"
#include "vocoder/hop/phase_math.h"

namespace vmOskel_v1_2 {
namespace {

// The low part is what a zero-phase one-pole of this time constant passes.
constexpr float kLowPassSeconds = 1.5e-5f;
// The overlap gain per mode (the single-band modes take the first).
constexpr std::array<float, 4> kOverlapGains = {1.15f, 1.3f, 1.05f, 1.1f};
constexpr double kGainScale = 0.4;

}  // namespace

void Synthesizer::Init(const HopGeometry& geometry, float* const* outRing, int ringCapacity) {
  ring = outRing;
  capacity = ringCapacity;
  synthesisEnd = 0;
  const int size = geometry.FFTSize();
  fft.SetSize(size);
  spectrum.assign(static_cast<std::size_t>(size) + 2, 0.0f);
  frame.assign(static_cast<std::size_t>(size), 0.0f);
  low.assign(static_cast<std::size_t>(size), 0.0f);
  rest.assign(static_cast<std::size_t>(size), 0.0f);
  lowPassCoefficient =
      1.0f - DSP::OnePoleCoefficient(kLowPassSeconds, static_cast<float>(geometry.SampleRate()));
}

float Synthesizer::OverlapGain(const HopGeometry& geometry, double lastHs, double advance) const {
  const float modeGain =
      geometry.SingleBand() ? kOverlapGains[0] : kOverlapGains[std::min(geometry.Mode(), 3)];
  // The harmonic mean of band 1's analysis window and the low synthesis window.
  const int analysisLength = geometry.AnalysisWindowLength(1);
  const int synthesisLength = geometry.SynthesisWindowLength(0);
  // The product outgrows 32 bits for the frames of the highest sample rates.
  const auto overlapLength = static_cast<int>(static_cast<std::int64_t>(analysisLength) *
                                              synthesisLength / (analysisLength + synthesisLength));
  return static_cast<float>(modeGain * kGainScale * static_cast<float>(lastHs + advance) /
                            overlapLength);
}

void Synthesizer::Synthesize(int channel, const float* magnitude, const float* synthPhase,
                             const HopGeometry& geometry, std::int64_t outPos, float gain) {
  const int size = geometry.FFTSize();
  const int binsUsed = geometry.BinsUsed();
  IPP::PolarToCart_Complex_Float(binsUsed, magnitude, synthPhase, IPP::Cast(spectrum.data()));
  // The bins above those in use carry nothing.
  IPP::Zero_Float(size + 2 - 2 * binsUsed, spectrum.data() + 2 * binsUsed);
  fft.Inverse(spectrum.data(), frame.data());
  // The grains were centred on sample 0: centre the frame in the buffer.
  const int half = size / 2;
  IPP::Copy_Float(half, frame.data(), low.data() + half);
  IPP::Copy_Float(half, frame.data() + half, low.data());
  IPP::Copy_Float(size, low.data(), rest.data());
  SplitLowPart(geometry);
  LiftStart(geometry, outPos);
  OverlapAdd(channel, geometry, outPos, gain);
}

// A one-pole low-pass forward over the buffer and back over the frame makes
// the low part without phase shift; the rest is what remains.
void Synthesizer::SplitLowPart(const HopGeometry& geometry) {
  const int size = geometry.FFTSize();
  const int first = size / 2 - geometry.HalfFrame();
  const float a = lowPassCoefficient;
  for (int i = 1; i < size; ++i)
    low[i] = low[i - 1] + a * (low[i] - low[i - 1]);
  for (int i = size - 2; i >= first; --i)
    low[i] = low[i + 1] + a * (low[i] - low[i + 1]);
  for (int i = first; i < first + 2 * geometry.HalfFrame(); ++i)
    rest[i] -= low[i];
}

// At the start of the stream fewer frames overlap: the first frames of
// output are lifted by up to a factor of 2.
void Synthesizer::LiftStart(const HopGeometry& geometry, std::int64_t outPos) {
  const int half = geometry.FFTSize() / 2;
  const int halfFrame = geometry.HalfFrame();
  if (outPos - halfFrame >= geometry.SynthesisWindowLength(0) / 2 &&
      outPos - halfFrame >= geometry.SynthesisWindowLength(1) / 2) {
    return;
  }
  const std::array<IppVector<float>*, 2> parts = {&low, &rest};
  for (int row = 0; row < 2; ++row) {
    const int reach = geometry.SynthesisWindowLength(row) / 2;
    IppVector<float>& part = *parts[static_cast<std::size_t>(row)];
    for (int i = -halfFrame; i < halfFrame; ++i) {
      const std::int64_t x = outPos + i;
      if (x < 0 || x >= reach) continue;
      const double lift =
          2.0 -
          std::sqrt(std::sin(0.5 * static_cast<double>(kPi) * static_cast<double>(x) / reach));
      part[static_cast<std::size_t>(half) + static_cast<std::size_t>(i)] *=
          static_cast<float>(lift);
    }
  }
}

void Synthesizer::OverlapAdd(int channel, const HopGeometry& geometry, std::int64_t outPos,
                             float gain) {
  const int halfFrame = geometry.HalfFrame();
  const int length = geometry.FrameLength();
  const int first = geometry.FFTSize() / 2 - halfFrame;
  const float* lowWindow = geometry.SynthesisWindow(0);
  const float* restWindow = geometry.SynthesisWindow(1);
  float* out = ring[channel];
  const std::int64_t base = outPos - halfFrame;
  // A synthesis advance longer than the frame leaves frames that no hop
  // writes: they are silence, not what the ring held before.
  const std::int64_t gapStart = std::max<std::int64_t>(synthesisEnd, base - capacity);
  for (std::int64_t x = std::max<std::int64_t>(gapStart, 0); x < base; ++x) {
    out[x % capacity] = 0.0f;
  }
  const auto overlap = static_cast<int>(std::clamp<std::int64_t>(synthesisEnd - base, 0, length));
  for (int i = 0; i < length; ++i) {
    const std::int64_t x = base + i;
    if (x < 0) continue;
    const std::size_t bin = static_cast<std::size_t>(first) + static_cast<std::size_t>(i);
    const float value = gain * (restWindow[i] * rest[bin] + lowWindow[i] * low[bin]);
    float& slot = out[x % capacity];
    slot = i < overlap ? slot + value : value;
  }
}

}  // namespace vmOskel_v1_2
