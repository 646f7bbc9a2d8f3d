// The harmonic alignment of a channel over several hops, held bit for bit to
// its rules applied one peak after another.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <random>
#include <span>
#include <vector>

#include "tests/vocoder/plain_phase_math.h"
#include "vocoder/hop/channel_spectrum.h"
#include "vocoder/hop/harmonic_aligner.h"
#include "vocoder/hop/hop_cues.h"
#include "vocoder/hop/hop_geometry.h"

namespace vmOskel_v1_2 {
namespace {

struct PlainBand {
  float tLow, tHigh, w1, w2, eNear, eFar;
};
constexpr PlainBand kPlainBands[HopGeometry::kMicroBandCount] = {
    {1.5f, 1.9f, 0.6f, 0.7f, 1.6f, 2.5f},    {1.35f, 1.7f, 0.4f, 0.7f, 1.7f, 2.0f},
    {1.07f, 1.2f, 0.2f, 0.6f, 0.4f, 0.8f},   {1.04f, 1.12f, 0.15f, 0.4f, 0.52f, 0.55f},
    {1.03f, 1.1f, 0.1f, 0.2f, 0.55f, 0.55f},
};

struct Hop {
  double ratio;
  int lastHa, lastHs;
  TransientStage stage;
  float period, stability, voicing;
  float amount;  // the stream's alignment setting
};

// The alignment as its rules read: band by band, peak by peak, each peak's
// tolerance built up step by step, then its region's bins moved one by one.
class PlainAligner {
 public:
  PlainAligner(int channels, int bins)
      : last(static_cast<std::size_t>(channels),
             std::vector<float>(static_cast<std::size_t>(bins))),
        previous(last) {}

  void BeginHop(const Hop& hop, int transformSize) {
    fftSize = transformSize;
    stage = hop.stage;
    const double stretch = std::max(hop.ratio, 1.0 / hop.ratio);
    strength = static_cast<float>((std::exp(-5.0 * (stretch - 1.0)) + 1.0) * 1.4 * hop.amount *
                                  (hop.stage == TransientStage::kTransient ? 0.5 : 1.0));
    maxTolerance = std::max(0.2f, 1.0f - 0.2f / strength);
    spacing0 = static_cast<float>(fftSize) / hop.period;
    const float x = (pitchResidual + static_cast<float>(hop.lastHa - hop.lastHs)) / hop.period;
    residual = hop.period * (x - std::nearbyint(x));
    slope = -residual * kTwoPi / static_cast<float>(fftSize);
    lowBin = static_cast<int>(std::nearbyint(static_cast<float>(fftSize) * 0.9f / hop.period));
    voicedness = std::clamp(static_cast<float>(std::pow(hop.voicing, 1.7)) +
                                1.5f * hop.voicing * (hop.stability - 0.5f),
                            0.0f, 1.0f);
  }

  // Returns how many peaks it accepted.
  int Align(int channel, std::span<const int, HopGeometry::kMicroBandCount + 1> edges,
            unsigned rate, const float* transientness, const float* binTransient,
            ChannelSpectrum& spectrum) {
    std::vector<float>& lastDeviation = last[static_cast<std::size_t>(channel)];
    std::vector<float>& previousDeviation = previous[static_cast<std::size_t>(channel)];
    const float* phase = spectrum.phase.data();
    float* synthesis = spectrum.synthPhase.data();
    const auto target = [&](int bin) {
      return static_cast<float>(static_cast<double>(slope) * bin + phase[bin]);
    };
    int accepted = 0;
    float spacing = spacing0;
    int k = 0;
    for (int band = 0; band < HopGeometry::kMicroBandCount && k < spectrum.peakCount; ++band) {
      const PlainBand& rules = kPlainBands[band];
      const float transience = PlainRamp(transientness[band], rules.tLow, rules.tHigh);
      const float voicing = voicedness;
      const float share =
          std::clamp((transience + (voicing - transience) * rules.w1) * (1.0f - rules.w2) +
                         rules.w2 * std::sqrt(transience * voicing),
                     0.0f, 1.0f);
      const float nearTolerance =
          kPi * std::min(std::pow(share, rules.eNear / strength), maxTolerance);
      const float farTolerance =
          kPi * std::min(std::pow(share, rules.eFar / strength), maxTolerance);
      for (; k < spectrum.peakCount; ++k) {
        const auto index = static_cast<std::size_t>(k);
        const int peak = spectrum.peakBins[index];
        if (peak >= edges[static_cast<std::size_t>(band) + 1]) break;
        if (peak < lowBin) continue;
        const auto peakAt = static_cast<std::size_t>(peak);
        const auto position = static_cast<float>(peak);
        const float deviation = PlainWrap(target(peak) - synthesis[peak]);
        const float harmonic = std::nearbyint(position / spacing);
        const float centre = harmonic * spacing;
        float tolerance = farTolerance;
        if (harmonic != 0.0f && centre - 2.0f < position && position < centre + 2.0f) {
          spacing = position / harmonic +
                    (spacing0 - position / harmonic) / std::sqrt(std::sqrt(harmonic));
          tolerance = nearTolerance + PlainRamp(std::fabs(position - centre), 0.7f, 2.0f) *
                                          (farTolerance - nearTolerance);
        }
        const float before = previousDeviation[peakAt];
        const float lately = lastDeviation[peakAt];
        if ((before > lately && lately > deviation && deviation > 0.0f) ||
            (before < lately && lately < deviation && deviation < 0.0f)) {
          tolerance *= 0.25f + 0.75f * PlainRamp(before / deviation, 1.0f, 4.0f);
        }
        if (lately == 0.0f)
          tolerance += (before == 0.0f ? 0.2f : 0.15f) * std::min(tolerance, kPi - tolerance);
        const bool noisy = PlainRamp(binTransient[peak], 0.4f, 0.7f) +
                               (1.0f - PlainRamp(spectrum.peakiness[peakAt], 2.0f, 6.0f)) >
                           1.0f;
        const bool high =
            static_cast<std::uint32_t>(peak) * rate > static_cast<std::uint32_t>(fftSize) * 4000u;
        if (noisy && high && stage != TransientStage::kTransient) tolerance = 10.0f;
        const bool accept = std::fabs(deviation) <= tolerance;
        accepted += accept ? 1 : 0;
        for (int bin = spectrum.regionStarts[index]; bin < spectrum.regionEnds[index]; ++bin) {
          const auto at = static_cast<std::size_t>(bin);
          if (accept) synthesis[bin] += PlainWrap(target(bin) - synthesis[bin]);
          previousDeviation[at] = lastDeviation[at];
          lastDeviation[at] = accept ? 0.0f : deviation;
        }
      }
    }
    return accepted;
  }

  void EndHop() { pitchResidual = residual; }
  float PitchResidual() const { return pitchResidual; }
  int LowBin() const { return lowBin; }
  float Slope() const { return slope; }

 private:
  std::vector<std::vector<float>> last, previous;
  float pitchResidual = 0.0f;
  int fftSize = 0;
  TransientStage stage = TransientStage::kSteady;
  float strength = 0.0f, maxTolerance = 0.0f, spacing0 = 0.0f, residual = 0.0f, slope = 0.0f;
  int lowBin = 0;
  float voicedness = 0.0f;
};

// Peaks below the lowest harmonic considered, then near every harmonic of
// `spacing` (on it, within the ramp from near to far, or past it) and some
// halfway between two, in touching regions up to below `top`.
ChannelSpectrum HarmonicRegions(int bins, float spacing, int top) {
  ChannelSpectrum spectrum;
  spectrum.Init(bins);
  std::vector<int> peaks = {12, 25, 40, 41};
  constexpr float kOffsets[] = {1.2f, -0.4f, 0.3f, -1.6f};
  for (int n = 1; (static_cast<float>(n) + 0.5f) * spacing < static_cast<float>(top) - 8; ++n) {
    const auto place = static_cast<float>(n) * spacing + kOffsets[n % 4];
    peaks.push_back(static_cast<int>(std::nearbyint(place)));
    if (n % 3 == 0)
      peaks.push_back(static_cast<int>(std::nearbyint((static_cast<float>(n) + 0.5f) * spacing)));
  }
  int start = 8;
  for (std::size_t k = 0; k < peaks.size(); ++k) {
    const int end = k + 1 < peaks.size() ? (peaks[k] + peaks[k + 1] + 1) / 2 : peaks[k] + 6;
    spectrum.peakBins[k] = peaks[k];
    spectrum.regionStarts[k] = start;
    spectrum.regionEnds[k] = end;
    start = end;
  }
  spectrum.peakCount = static_cast<int>(peaks.size());
  return spectrum;
}

// Three hops of two channels: stretching, then compressing inside a
// transient, with the grid offset carried from hop to hop. Deviations are
// random across the whole turn, so that every band's peaks fall on either
// side of its tolerances, and half of them shrink from hop to hop. The cues
// have measured nothing yet: no band or bin is transient, so the bands differ
// by their rules alone and no peak is aligned whatever its deviation.
TEST(HarmonicAligner, AlignsEachPeakAsItsRulesRead) {
  constexpr unsigned kRate = 22050;
  constexpr int kChannels = 2;
  constexpr int kBelowLowest = 3;  // the layout's first peaks, below bin 41
  const Hop hops[] = {{1.3, 512, 666, TransientStage::kSteady, 90.0f, 0.9f, 0.9f, 1.0f},
                      {1.3, 512, 666, TransientStage::kRecover, 90.0f, 0.6f, 0.8f, 0.8f},
                      {0.95, 512, 486, TransientStage::kTransient, 90.0f, 0.8f, 0.95f, 1.0f}};
  OnEveryInstructionSet([&] {
    HopGeometry geometry;
    geometry.Init(0, kRate, 1.3);
    HopCues cues;
    cues.Init(kChannels, geometry);
    const int bins = geometry.Bins();
    const auto edges = geometry.MicroBandBins();
    HarmonicAligner aligner;
    aligner.Init(kChannels, bins);
    PlainAligner plain(kChannels, bins);
    const ChannelSpectrum layout = HarmonicRegions(
        bins, static_cast<float>(geometry.FFTSize()) / hops[0].period, edges.back());
    std::mt19937 generator(3);
    std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
    std::vector<float> deviations(static_cast<std::size_t>(layout.peakCount));
    int accepted = 0;
    int rejected = 0;
    for (std::size_t h = 0; h < std::size(hops); ++h) {
      const Hop& hop = hops[h];
      aligner.BeginHop(true, hop.amount, hop.ratio, hop.stage, geometry.FFTSize(), hop.lastHa,
                       hop.lastHs, {hop.period, hop.stability}, hop.voicing);
      plain.BeginHop(hop, geometry.FFTSize());
      ASSERT_EQ(plain.LowBin(), 41);
      for (int c = 0; c < kChannels; ++c) {
        ChannelSpectrum fast = layout;
        for (int b = 0; b < bins; ++b) {
          fast.phase[static_cast<std::size_t>(b)] = uniform(generator) * kPi;
          fast.synthPhase[static_cast<std::size_t>(b)] = uniform(generator) * 30.0f;
          fast.peakiness[static_cast<std::size_t>(b)] = 4.0f + 3.0f * uniform(generator);
        }
        for (int k = 0; k < layout.peakCount; ++k) {
          const auto index = static_cast<std::size_t>(k);
          float& deviation = deviations[index];
          // The peaks below the lowest harmonic considered sit right on the
          // grid: they would be taken if they were looked at.
          if (k < kBelowLowest)
            deviation = 0.0f;
          else
            deviation = h > 0 && k % 2 == 0 ? deviation * 0.6f : uniform(generator) * kPi;
          const int f = layout.peakBins[index];
          const auto target = static_cast<float>(static_cast<double>(plain.Slope()) * f +
                                                 fast.phase[static_cast<std::size_t>(f)]);
          fast.synthPhase[static_cast<std::size_t>(f)] = target - deviation;
        }
        ChannelSpectrum expected = fast;
        aligner.Align(c, geometry, cues, hop.stage, fast);
        const int taken =
            plain.Align(c, edges, kRate, cues.BandTransientness(c), cues.BinTransient(), expected);
        accepted += taken;
        rejected += layout.peakCount - kBelowLowest - taken;
        for (std::size_t b = 0; b < fast.synthPhase.size(); ++b) {
          ASSERT_TRUE(SameFloat(fast.synthPhase[b], expected.synthPhase[b]))
              << "hop " << h << " channel " << c << " bin " << b;
        }
      }
      aligner.EndHop();
      plain.EndHop();
      ASSERT_TRUE(SameFloat(aligner.PitchResidual(), plain.PitchResidual())) << "hop " << h;
    }
    // Neither all nor none: the decisions were tested.
    EXPECT_GT(accepted, 20);
    EXPECT_GT(rejected, 20);
  });
}

}  // namespace
}  // namespace vmOskel_v1_2
