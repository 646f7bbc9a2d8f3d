#include "vocoder/hop/synthesizer.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "foundation/kit/vector_ops.h"
#include "foundation/math/one_pole.h"
#include "vocoder/hop/hop_kernels.h"
#include "vocoder/hop/phase_math.h"
#include "vocoder/hop/synthesizer_kernels.h"

namespace vmOskel_v1_2 {
namespace {

// The low part is what a zero-phase one-pole of this time constant passes.
constexpr float kLowPassSeconds = 1.5e-5f;
// The overlap gain per mode (the single-band modes take the first).
constexpr std::array<float, 4> kOverlapGains = {1.15f, 1.3f, 1.05f, 1.1f};
constexpr double kGainScale = 0.4;

}  // namespace

void Synthesizer::Init(int channels, const HopGeometry& geometry, float* const* outRing,
                       int ringCapacity) {
  ring = outRing;
  capacity = ringCapacity;
  synthesisEnd = 0;
  const int size = geometry.FFTSize();
  fft.SetSize(size);
  spectrum.assign(static_cast<std::size_t>(size) + 2, 0.0f);
  clearedFrom = -1;
  frames.Resize(channels, 0, size, 0, true);
  lows.Resize(channels, 0, size, 0, true);
  rests.Resize(channels, 0, size, 0, true);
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

void Synthesizer::Transform(int channel, const float* magnitude, const float* synthPhase,
                            const HopGeometry& geometry) {
  const int size = geometry.FFTSize();
  const int binsUsed = geometry.BinsUsed();
  IPP::PolarToCart_Complex_Float(binsUsed, magnitude, synthPhase, IPP::Cast(spectrum.data()));
  // The bins above those in use carry nothing; nothing else writes them, so
  // they are cleared once for each number of bins in use.
  if (binsUsed != clearedFrom) {
    IPP::Zero_Float(size + 2 - 2 * binsUsed, spectrum.data() + 2 * binsUsed);
    clearedFrom = binsUsed;
  }
  fft.Inverse(spectrum.data(), frames.Channel(channel));
}

void Synthesizer::OverlapAddAll(const HopGeometry& geometry, std::int64_t outPos, float gain) {
  const int channels = frames.GetChannelCount();
  for (int c = 0; c < channels; ++c) {
    SplitLowParts(geometry, c);
    LiftStart(c, geometry, outPos);
    OverlapAdd(c, geometry, outPos, gain);
  }
}

void Synthesizer::Synthesize(int channel, const float* magnitude, const float* synthPhase,
                             const HopGeometry& geometry, std::int64_t outPos, float gain) {
  Transform(channel, magnitude, synthPhase, geometry);
  SplitLowParts(geometry, channel);
  LiftStart(channel, geometry, outPos);
  OverlapAdd(channel, geometry, outPos, gain);
}

// The grains were centred on sample 0. A one-pole low-pass forward over the
// centred frame and back over its middle makes the low part without phase
// shift; the rest is what remains. Both are written centred.
void Synthesizer::SplitLowParts(const HopGeometry& geometry, int channel) {
  const int size = geometry.FFTSize();
  const kernels::LowSplit split{frames.Channel(channel),
                                lows.Channel(channel),
                                rests.Channel(channel),
                                static_cast<std::size_t>(size),
                                static_cast<std::size_t>(size / 2 - geometry.HalfFrame()),
                                lowPassCoefficient};
  kernels::SplitLowPart(split);
}

// At the start of the stream fewer frames overlap: the first frames of
// output are lifted by up to a factor of 2.
void Synthesizer::LiftStart(int channel, const HopGeometry& geometry, std::int64_t outPos) {
  const int half = geometry.FFTSize() / 2;
  const int halfFrame = geometry.HalfFrame();
  if (outPos - halfFrame >= geometry.SynthesisWindowLength(0) / 2 &&
      outPos - halfFrame >= geometry.SynthesisWindowLength(1) / 2) {
    return;
  }
  const std::array<float*, 2> parts = {lows.Channel(channel), rests.Channel(channel)};
  for (int row = 0; row < 2; ++row) {
    const int reach = geometry.SynthesisWindowLength(row) / 2;
    float* part = parts[static_cast<std::size_t>(row)];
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
  const kernels::FrameRun part{geometry.SynthesisWindow(0), geometry.SynthesisWindow(1),
                               lows.Channel(channel) + first, rests.Channel(channel) + first, gain};
  WriteToRing(part, out, base, skipped, overlap, true);
  WriteToRing(part, out, base, overlap, length, false);
}

// Frame samples [from, to) go to ring positions base + i, in at most two
// contiguous pieces either side of the ring's end.
void Synthesizer::WriteToRing(const kernels::FrameRun& frame, float* out, std::int64_t base,
                              int from, int to, bool add) const {
  while (from < to) {
    const auto index = static_cast<int>((base + from) % capacity);
    const int count = std::min(to - from, capacity - index);
    const kernels::FrameRun run{frame.lowWindow + from, frame.restWindow + from, frame.low + from,
                                frame.rest + from, frame.gain};
    kernels::WriteFrameRun(static_cast<std::size_t>(count), run, out + index, add);
    from += count;
  }
}

}  // namespace vmOskel_v1_2
