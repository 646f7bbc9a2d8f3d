/*
 * Makes flat, noise-like bins less regular by moving their synthesis phases and raising their
 * magnitudes in place. Init prepares the bin weights, the work rows and, for a band-split
 * geometry, a table of noise phases, so it has to run before Randomize. Each hop then takes one of
 * two paths, chosen by its synthesis advance: fresh random offsets or the next row of the table.
 * Both fill the same target rows, align them across the channels when there are several, and only
 * then let a vector kernel change the spectra. The random generator and the table row carry over
 * from hop to hop, so the result depends on the order of the hops.
 */
#include "vocoder/hop/noise_randomizer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "engine/stream/numeric.h"
#include "foundation/buffers/data_tail.h"
#include "foundation/kit/transforms/fft_holder.h"
#include "foundation/kit/vector_ops.h"
#include "vocoder/hop/hop_kernels.h"
#include "vocoder/hop/noise_draw_kernels.h"

namespace vmOskel_v1_2 {
namespace {

// Bins below this frequency keep their phases.
constexpr double kLowestNoiseHz = 150.0;
// The tables of channels 0 and 1 serve every channel.
constexpr int kTableChannels = 2;
// The weight climbs steeply from 0 at bin 0: a bin at 1/32 of the range already has 0.5, one at
// the middle about 0.87.
constexpr float kNoiseWeightExponent = 0.2f;
// The random offset: a difference of two 15-bit draws scaled to about a turn.
constexpr float kOffsetPerDraw = 0.00019175345f;  // 2 pi / 32767
// Multiplies the square of a bin's extent: an extent of 0.5 gives a gain of 1 + 6.5 x 0.25 =
// 2.625. The extent stays below 1, so the gain stays below 7.5.
constexpr double kRandomGainPerNoise = 6.5;

}  // namespace

void NoiseRandomizer::Init(int channels, const HopGeometry& geometry, DSP::Crossover& crossover) {
  bins = geometry.Bins();
  noiseWeight.resize(static_cast<std::size_t>(bins));
  for (int bin = 0; bin < bins; ++bin) {
    // The share stays below 1 because the divisor is the bin count itself, so no weight exceeds 1.
    const float share = static_cast<float>(bin) / static_cast<float>(bins);
    noiseWeight[static_cast<std::size_t>(bin)] = static_cast<float>(
        std::pow(static_cast<double>(share), static_cast<double>(kNoiseWeightExponent)));
  }
  // The rows span all bins although a hop uses them from firstBin on; one bin index therefore fits
  // these rows, the spectra and the coherence weights alike.
  targets.Resize(channels, 0, bins, 0, true);
  draws.Resize(channels, 0, bins, 0, true);
  gainRows.Resize(channels, 0, bins, 0, true);
  meanGains.assign(static_cast<std::size_t>(bins), 0.0f);
  noiseRow = 0;
  // The table's noise is drawn from this seed, so a repeated Init with the same geometry draws the
  // same noise.
  random.Reseed(1);
  if (!geometry.SingleBand()) BuildTable(channels, geometry, crossover);
  // Building the table uses up draws. Seeding again lets the hops start from the same draws
  // whether or not a table was built.
  random.Reseed(1);
}

// One row per default synthesis hop of band-split white noise: its analysis
// phases, taken exactly as the hop analyses the input.
void NoiseRandomizer::BuildTable(int channels, const HopGeometry& geometry,
                                 DSP::Crossover& crossover) {
  // Rows lie one default synthesis advance apart, so reading one row per hop gives phases that
  // move on as those of real noise would.
  const int hop = geometry.Hs();
  const int frameLength = geometry.FrameLength();
  const int half = geometry.HalfFrame();
  const int fftSize = geometry.FFTSize();
  const int period = kNoiseRows * hop;
  // The extra frame length gives the last row a full frame. With a hop of 256 and a frame of 2048,
  // the last centre is 127 x 256 + 1024 = 33536 and its frame ends at 34560, within the 34816
  // samples.
  const int length = frameLength + period;

  DSP::DataTail noise(channels, length);
  for (int c = 0; c < channels; ++c) {
    float* samples = noise.Channel(c);
    for (int j = 0; j < period; ++j) {
      // Two separate statements fix which draw comes first; inside one expression the order of the
      // calls would be open. The scaled difference lies between -1 and 1, with values near 0 the
      // most frequent.
      const int first = random.Next();
      const int second = random.Next();
      samples[j] = static_cast<float>(static_cast<double>(first - second) / Util::Random::kMaxDraw);
    }
    // The noise repeats, so the last rows see the start again.
    for (int j = period; j < length; ++j)
      samples[j] = samples[j - period];
  }
  const int bandCount = crossover.GetBandCount();
  std::vector<DSP::DataTail> bands(static_cast<std::size_t>(bandCount));
  for (DSP::DataTail& band : bands)
    band.Resize(channels, 0, length, 0, false);  // the split writes every frame
  crossover.ProcessOffline(noise.ChannelPointers(0), length, bands.data());

  IPP::FFTHolder fft(fftSize);
  IppVector<float> frame(static_cast<std::size_t>(fftSize));
  // Room for fftSize / 2 + 1 complex pairs, which is fftSize + 2 floats.
  IppVector<float> spectrum(static_cast<std::size_t>(fftSize) + 2);
  IppVector<float> magnitude(static_cast<std::size_t>(bins));
  // A single channel gets one table. StoredNoise reads index 1 only with two or more channels,
  // when both tables exist.
  const int tables = std::min(channels, kTableChannels);
  noisePhases.resize(static_cast<std::size_t>(tables));
  for (int c = 0; c < tables; ++c) {
    IppVector<float>& table = noisePhases[static_cast<std::size_t>(c)];
    table.assign(static_cast<std::size_t>(kNoiseRows) * bins, 0.0f);
    for (int row = 0; row < kNoiseRows; ++row) {
      const int centre = row * hop + frameLength / 2;
      // The bands are added onto the frame, so what the previous row left must go first. The zeros
      // also pad the middle when the frame is shorter than the transform.
      IPP::Zero_Float(fftSize, frame.data());
      // Each band has its own analysis window; the windowed bands are summed so that one transform
      // per row is enough.
      for (int b = 0; b < bandCount; ++b) {
        const float* window = geometry.AnalysisWindow(b);
        const float* band = bands[static_cast<std::size_t>(b)].Channel(c);
        // The half from the centre on goes to the start of the buffer and the half before it to
        // the end, so phases are measured from the frame's centre. With a half of 1024 and a
        // transform of 4096, they fill 0 to 1023 and 3072 to 4095.
        IPP::AddProduct_Float(half, window + half, band + centre, frame.data());
        IPP::AddProduct_Float(half, window, band + centre - half, frame.data() + fftSize - half);
      }
      fft.Forward(frame.data(), spectrum.data());
      // Only the phases are kept; the magnitude row is scratch that the next transform overwrites.
      IPP::CartToPolar_Complex_Float(bins, IPP::Cast(spectrum.data()), magnitude.data(),
                                     table.data() + static_cast<std::size_t>(row) * bins);
    }
  }
}

void NoiseRandomizer::Randomize(const NoiseHop& hop, const HopGeometry& geometry,
                                const float* coherenceWeights, const float* const* analysis,
                                std::vector<ChannelSpectrum>& spectra, PhaseAligner& aligner) {
  // How strongly to disturb: hardly while the synthesis advance is not
  // longer than the analysis advance, fully from four times it.
  const float amount = std::max(
      0.01f,
      std::sqrt(Ramp(static_cast<float>(hop.lastHs) / static_cast<float>(hop.lastHa), 1.0f, 4.0f)));
  // For example, a transform of 4096 at 48000 Hz gives 150 x 4096 / 48000 = 12.8, so bin 13 is the
  // first one touched.
  const int firstBin = RoundToInt(static_cast<float>(kLowestNoiseHz * geometry.FFTSize() /
                                                     static_cast<double>(geometry.SampleRate())));
  // Neighbouring table rows are one default advance apart and match only a hop of that length.
  // Other hops leave noiseRow where it is.
  if (hop.lastHs != geometry.Hs()) {
    RandomOffsets(hop, amount, firstBin, coherenceWeights, analysis, spectra, aligner);
  } else {
    StoredNoise(hop, amount, firstBin, coherenceWeights, analysis, spectra, aligner);
  }
}

void NoiseRandomizer::RandomOffsets(const NoiseHop& hop, float amount, int firstBin,
                                    const float* coherenceWeights, const float* const* analysis,
                                    std::vector<ChannelSpectrum>& spectra, PhaseAligner& aligner) {
  // Shifts both ends of the peakiness ramp. With p = 0.5 they are 1.5 and 5: a peakiness of 1.5
  // counts fully as noise, 3.25 half and 5 not at all.
  const float p = hop.randomization;
  const int channels = static_cast<int>(spectra.size());
  const double scale = std::min(2.0f, amount);
  // The draws come bin by bin, channel by channel within a bin.
  const auto count = static_cast<std::size_t>(bins - firstBin);
  noise_draw_kernels::DrawDifferences(random.State(), channels, count,
                                      static_cast<std::size_t>(firstBin), draws.Channels());
  // The kernel got only a copy of the state, so the generator has to be moved on here by exactly
  // the draws used, or the next hop would repeat them. Two channels of 1000 bins use 4000.
  random.Skip(2 * static_cast<std::uint64_t>(channels) * count);
  // All channels need their gains before the mean can be formed, so applying them waits for a
  // second loop.
  for (int c = 0; c < channels; ++c) {
    kernels::RandomNoiseOffsets(
        count,
        kernels::NoiseOffsets{spectra[static_cast<std::size_t>(c)].peakiness.data() + firstBin,
                              noiseWeight.data() + firstBin, draws.Channel(c) + firstBin,
                              targets.Channel(c) + firstBin, gainRows.Channel(c) + firstBin, scale,
                              kOffsetPerDraw, kRandomGainPerNoise, 1.0f + p, 2.0f + 6.0f * p});
  }
  // The mean gain over the channels, summed in channel order (the gains are
  // at least 1, so starting from the first equals starting from 0).
  float* mean = meanGains.data();
  IPP::Copy_Float(bins - firstBin, gainRows.Channel(0) + firstBin, mean + firstBin);
  for (int c = 1; c < channels; ++c)
    IPP::AddInPlace_Float(bins - firstBin, gainRows.Channel(c) + firstBin, mean + firstBin);
  const auto share = static_cast<float>(channels);
  for (int bin = firstBin; bin < bins; ++bin)
    mean[bin] /= share;
  // Must stand between filling the targets and applying them, since the kernel below adds the
  // aligned values to the phases.
  if (channels >= 2) {
    aligner.AlignBins(analysis, targets.Channels(), firstBin, bins, coherenceWeights);
  }
  for (int c = 0; c < channels; ++c) {
    ChannelSpectrum& spectrum = spectra[static_cast<std::size_t>(c)];
    // Coherence blends each channel's own gain towards the mean. Gains of 1 and 3 with a coherence
    // of 0.5 become 1.5 and 2.5; with a coherence of 1 both become 2.
    kernels::ApplyRandomNoise(
        count, kernels::NoiseApplication{
                   targets.Channel(c) + firstBin, gainRows.Channel(c) + firstBin,
                   meanGains.data() + firstBin, coherenceWeights + firstBin,
                   spectrum.synthPhase.data() + firstBin, spectrum.magnitude.data() + firstBin});
  }
}

void NoiseRandomizer::StoredNoise(const NoiseHop& hop, float amount, int firstBin,
                                  const float* coherenceWeights, const float* const* analysis,
                                  std::vector<ChannelSpectrum>& spectra, PhaseAligner& aligner) {
  const float p = hop.randomization;
  const int channels = static_cast<int>(spectra.size());
  // Even channels take the second table and odd ones the first (a single
  // channel the first); the targets are aligned across the channels once.
  const std::size_t rowStart = static_cast<std::size_t>(noiseRow) * bins;
  for (int c = 0; c < channels; ++c) {
    const IppVector<float>& table = noisePhases[channels == 1 || c % 2 != 0 ? 0 : 1];
    // Works on a copy, so the alignment cannot alter the table, which is read again every
    // kNoiseRows default hops.
    IPP::Copy_Float(bins - firstBin, table.data() + rowStart + firstBin,
                    targets.Channel(c) + firstBin);
  }
  if (channels >= 2) {
    aligner.AlignBins(analysis, targets.Channels(), firstBin, bins, coherenceWeights);
  }
  const auto count = static_cast<std::size_t>(bins - firstBin);
  for (int c = 0; c < channels; ++c) {
    // The null coherence of a single channel selects the formula without the coherence term. A bin
    // that is all noise is raised by 1.5 there, and by 1.7 with several channels at a coherence of
    // 1.
    ChannelSpectrum& spectrum = spectra[static_cast<std::size_t>(c)];
    // Strong stretches and high bins count as noise more readily.
    kernels::PullTowardsNoise(
        count, kernels::NoisePull{spectrum.peakiness.data() + firstBin,
                                  noiseWeight.data() + firstBin, targets.Channel(c) + firstBin,
                                  channels >= 2 ? coherenceWeights + firstBin : nullptr,
                                  spectrum.synthPhase.data() + firstBin,
                                  spectrum.magnitude.data() + firstBin, amount, 1.0f + p,
                                  2.0f + 6.0f * p});
  }
  // Moves once per hop, after all channels have read the same row. The noise was made to repeat
  // over this many hops, so row 0 follows the last one.
  if (++noiseRow == kNoiseRows) noiseRow = 0;
}

}  // namespace vmOskel_v1_2
