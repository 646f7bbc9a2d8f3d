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

float Synthesizer::OverlapGain(const HopGeometry& geometry, int lastHs, int advance) const {
  const float modeGain =
      geometry.SingleBand() ? kOverlapGains[0] : kOverlapGains[std::min(geometry.Mode(), 3)];
  // The harmonic mean of band 1's analysis window and the low synthesis window.
  const int analysisLength = geometry.AnalysisWindowLength(1);
  const int synthesisLength = geometry.SynthesisWindowLength(0);
  const int overlapLength = analysisLength * synthesisLength / (analysisLength + synthesisLength);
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
  SplitLowPart(geometry);
  LiftStart(geometry, outPos);
  OverlapAdd(channel, geometry, outPos, gain);
}

// The grains were centred on sample 0: sample i of the centred frame is
// frame[(i + size / 2) mod size]. A one-pole low-pass forward over the
// centred frame and back over its middle makes the low part without phase
// shift; the rest is what remains. Both are written centred.
void Synthesizer::SplitLowPart(const HopGeometry& geometry) {
  const int size = geometry.FFTSize();
  const int half = size / 2;
  const int first = half - geometry.HalfFrame();
  const int end = half + geometry.HalfFrame();
  const float a = lowPassCoefficient;
  const float* source = frame.data();
  float* lowPart = low.data();
  float previous = source[half];
  lowPart[0] = previous;
  for (int i = 1; i < half; ++i) {
    previous = previous + a * (source[half + i] - previous);
    lowPart[i] = previous;
  }
  for (int i = half; i < size; ++i) {
    previous = previous + a * (source[i - half] - previous);
    lowPart[i] = previous;
  }
  for (int i = size - 2; i >= first; --i)
    lowPart[i] = lowPart[i + 1] + a * (lowPart[i] - lowPart[i + 1]);
  float* restPart = rest.data();
  for (int i = first; i < half; ++i)
    restPart[i] = source[half + i] - lowPart[i];
  for (int i = half; i < end; ++i)
    restPart[i] = source[i - half] - lowPart[i];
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
  float* out = ring[channel];
  const std::int64_t base = outPos - halfFrame;
  // A synthesis advance longer than the frame leaves frames that no hop
  // writes: they are silence, not what the ring held before.
  const std::int64_t gapStart = std::max<std::int64_t>(synthesisEnd, base - capacity);
  for (std::int64_t x = std::max<std::int64_t>(gapStart, 0); x < base; ++x) {
    out[x % capacity] = 0.0f;
  }
  // The frame samples before the stream start are dropped; those before the
  // last hop's end are added, the others stored.
  const int skipped = static_cast<int>(std::clamp<std::int64_t>(-base, 0, length));
  const auto overlap =
      static_cast<int>(std::clamp<std::int64_t>(synthesisEnd - base, skipped, length));
  const FramePart part{geometry.SynthesisWindow(0), geometry.SynthesisWindow(1), low.data() + first,
                       rest.data() + first, gain};
  WriteToRing(part, out, base, skipped, overlap, true);
  WriteToRing(part, out, base, overlap, length, false);
}

// Frame samples [from, to) go to ring positions base + i, in at most two
// contiguous pieces either side of the ring's end.
void Synthesizer::WriteToRing(const FramePart& part, float* out, std::int64_t base, int from,
                              int to, bool add) const {
  while (from < to) {
    const auto index = static_cast<int>((base + from) % capacity);
    const int count = std::min(to - from, capacity - index);
    float* slot = out + index - from;
    if (add) {
      for (int i = from; i < from + count; ++i)
        slot[i] +=
            part.gain * (part.restWindow[i] * part.rest[i] + part.lowWindow[i] * part.low[i]);
    } else {
      for (int i = from; i < from + count; ++i)
        slot[i] = part.gain * (part.restWindow[i] * part.rest[i] + part.lowWindow[i] * part.low[i]);
    }
    from += count;
  }
}

}  // namespace vmOskel_v1_2
