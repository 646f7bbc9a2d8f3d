/*
 * Measures how strongly a stream's spectrum changes from hop to hop, as one held value per Bark
 * band and one overall value. Init fixes the frame size and hop and must run before Process. Each
 * hop is transformed by the filterbank, stored in a circular history of seven frames, and scored
 * by comparing the three frames after a centre frame with the three before it. Two measures share
 * that scheme: band levels of a single spectrum, or per-bin scores averaged over all channels.
 * Smooth then applies the release, and MapBandsToBins spreads band values over the bins of another
 * FFT size.
 */
#include "dsp/analysis/transience.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "dsp/analysis/transience_kernels.h"
#include "foundation/math/one_pole.h"

namespace DSP {
namespace {

// A frame of about this fraction of the requested window time is long enough.
constexpr float kTimeToFrame = 0.7f;
// Bands whose Bark table entry lies below this have arithmetic centres; above
// it the bands are wide enough on a log scale for geometric ones.
constexpr float kGeometricCentreHz = 500.0f;
// Bands from this one up make the overall value.
constexpr int kFirstOverallBand = 10;
// A fall counts for this much of a rise of the same size.
constexpr float kFallWeight = 0.7f;
// Keeps power ratios finite in silence.
constexpr float kPowerGuard = 1e-9f;
// A bin that grew by this factor or more scores 1; one that did not grow
// scores 0, and the score is linear in the ratio between.
constexpr float kFullScoreRatio = 8.0f;

float Power(const float* spectrum, int bin) {
  const float re = spectrum[2 * bin];
  const float im = spectrum[2 * bin + 1];
  return re * re + im * im;
}

}  // namespace

Transience::Transience() = default;
Transience::~Transience() = default;

// The % operator keeps the sign of the dividend, so negative frame numbers need a correction:
// frame -4 gives -4 % 7 = -4, then slot 3.
int Transience::PositiveMod7(int frame) {
  const int slot = frame % kHistoryFrames;
  return slot < 0 ? slot + kHistoryFrames : slot;
}

// Picks the smallest power of two that reaches the target length, but at least 8. At 48000 Hz,
// 0.02 s is 960 samples, the target is 672 and the frame becomes 1024.
void Transience::InitByTime(int channels, float sampleRate, int maxBlockLength, float windowSeconds,
                            float releaseSeconds, int overlap, bool perChannel) {
  // Halves round up, in single precision.
  // NOLINTNEXTLINE(bugprone-incorrect-roundings)
  const auto samples = static_cast<unsigned>(sampleRate * windowSeconds + 0.5f);
  const float target = static_cast<float>(samples) * kTimeToFrame;
  int size = 8;
  if (target > 8) {
    size = 16;
    while (static_cast<float>(size) < target)
      size *= 2;
  }
  Init({channels, sampleRate, maxBlockLength, size, releaseSeconds, overlap, perChannel});
}

void Transience::Init(const TransienceConfig& config) {
  assert(config.channels >= 1 && config.overlap >= 1 && config.fftSize >= config.overlap);
  fftSize_ = config.fftSize;
  bins_ = fftSize_ / 2 + 1;
  hop_ = fftSize_ / config.overlap;
  perChannel_ = config.perChannel;
  channels_ = config.channels;
  sampleRate_ = config.sampleRate;

  // Without per-channel scoring only one spectrum is computed, and the per-bin history and scores
  // are not sized.
  const int analysed = perChannel_ ? channels_ : 1;
  // NOLINTNEXTLINE(bugprone-incorrect-roundings)
  const int rate = static_cast<int>(sampleRate_ + 0.5f);
  filterbank_.SetFormat(analysed, rate, config.maxBlockLength);
  filterbank_.Setup(fftSize_, hop_, kFilterbankHann, kFullWindow);

  spectra_.Resize(analysed, 0, 2 * bins_, 0, true);
  if (perChannel_) binHistory_.Resize(kHistoryFrames * channels_, 0, bins_, 0, true);
  binScores_.assign(perChannel_ ? static_cast<std::size_t>(bins_) : 0, 0.0f);
  // Needs fftSize_, bins_ and sampleRate_ already set, because it converts band edges to bins. It
  // also rebuilds the output weights if an output size was chosen earlier.
  SetBandGrouping(grouping_);

  // The release is applied once per hop, so its rate is hops per second: 48000 Hz with a hop of
  // 256 gives 187.5.
  release_ = OnePoleCoefficient(config.releaseSeconds, sampleRate_ / static_cast<float>(hop_));
  globalValue_ = 0;
  // The newest frame goes to slot frame_ + 3, so the first hop writes slot 0.
  frame_ = -3;
}

void Transience::SetBandGrouping(int g) {
  assert(g >= 1 && g <= 24);
  const int lastEdge = static_cast<int>(kTransienceBarkEdges.size()) - 1;
  grouping_ = g;
  // One band per g table steps plus one for the remainder: g = 1 gives 25 bands, g = 7 gives 4.
  // The last edge, 7 * 4 = 28, can pass the table's end, hence the clamp on the index.
  bandCount_ = (g + 24) / g;
  edgesHz_.resize(static_cast<std::size_t>(bandCount_) + 1);
  centersHz_.resize(static_cast<std::size_t>(bandCount_));
  edgeBins_.resize(static_cast<std::size_t>(bandCount_) + 1);
  for (int c = 0; c <= bandCount_; ++c)
    edgesHz_[c] = kTransienceBarkEdges[std::min(g * c, lastEdge)];
  for (int b = 0; b < bandCount_; ++b) {
    // The choice follows the table entry at the band's own index, not the
    // band's lower edge, so that grouped bands keep the centres of their
    // ungrouped neighbours' kind.
    const float low = edgesHz_[b];
    const float high = edgesHz_[b + 1];
    // A geometric centre sits lower than the arithmetic one: edges at 1000 and 4000 Hz give 2000,
    // not 2500.
    centersHz_[b] =
        kTransienceBarkEdges[b] < kGeometricCentreHz ? (low + high) / 2 : std::sqrt(low * high);
  }
  for (int c = 0; c <= bandCount_; ++c) {
    // Rounds to the nearest bin: 500 Hz at 48000 Hz and 1024 points is 10.67, so bin 11.
    // Neighbouring bands share an edge, so no bin counts twice, and a narrow band may hold no bin
    // at all.
    const float bin = static_cast<float>(fftSize_) * edgesHz_[c] / sampleRate_ + 0.5f;
    edgeBins_[c] = std::min(static_cast<int>(bin), bins_);
  }

  bandValues_.assign(static_cast<std::size_t>(bandCount_), 0.0f);
  bandMeasure_.assign(static_cast<std::size_t>(bandCount_), 0.0f);
  bandHistory_.Resize(kHistoryFrames, 0, bandCount_, 0, true);
  // The weights depend on the band centres and the sample rate, so they are recomputed. The size
  // is recovered from the bin count: 513 bins give 1024.
  if (outBins_ > 0) SetOutputFFTSize(2 * (outBins_ - 1));
}

// Precomputes the band weights of each output bin and groups neighbouring bins that use the same
// bands into runs, so that mapping handles a whole run with one set of bands. It also clears the
// held band values.
void Transience::SetOutputFFTSize(int n) {
  assert(bandCount_ >= 2 && n >= 2);
  outBins_ = n / 2 + 1;
  for (std::vector<float>& row : weightRows_)
    row.assign(static_cast<std::size_t>(outBins_), 0.0f);
  binRuns_.clear();
  for (int d = 0; d < outBins_; ++d) {
    const float frequency = sampleRate_ * static_cast<float>(d) / static_cast<float>(n);
    const BinWeights w = WeightsAt(frequency);
    for (int k = 0; k < w.count; ++k)
      weightRows_[static_cast<std::size_t>(k)][static_cast<std::size_t>(d)] = w.weights[k];
    if (binRuns_.empty() || binRuns_.back().firstBand != w.firstBand ||
        binRuns_.back().count != w.count) {
      // The run starts empty; the line after this block extends its exclusive end over bin d, for
      // new and continued runs alike.
      binRuns_.push_back(BinRun{d, d, w.firstBand, w.count});
    }
    binRuns_.back().end = d + 1;
  }
  std::fill(bandValues_.begin(), bandValues_.end(), 0.0f);
}

// Finds the last centre at or below f, stopping at bandCount_ - 2 so that a centre above it
// exists. Inside, four centres give a cubic; next to the ends two give a line; below the first
// centre one band holds alone.
Transience::BinWeights Transience::WeightsAt(float f) const {
  const std::vector<float>& c = centersHz_;
  const int last = bandCount_ - 1;
  int j = 0;
  while (j < bandCount_ - 2 && c[j + 1] <= f)
    ++j;

  BinWeights result;
  const auto linear = [&](int first) {
    const double span = double{c[first + 1]} - c[first];
    result.firstBand = first;
    result.count = 2;
    // With centres at 50 and 150 Hz, f = 75 gives weights 0.75 and 0.25.
    result.weights[0] = static_cast<float>((c[first + 1] - double{f}) / span);
    result.weights[1] = static_cast<float>((double{f} - c[first]) / span);
  };
  const auto single = [&](int band) {
    result.firstBand = band;
    result.count = 1;
    result.weights[0] = 1.0f;
  };

  if (bandCount_ < 3 || j == 0) {
    if (c[0] > f) {
      single(0);
    } else {
      linear(0);
    }
  } else if (j == bandCount_ - 2) {
    if (c[last] > f) {
      linear(j);
    } else {
      // At or beyond the last centre its value is held flat instead of being extrapolated.
      single(last);
    }
  } else {
    // Cubic Lagrange interpolation over the centres j - 1 .. j + 2.
    result.firstBand = j - 1;
    result.count = 4;
    for (int a = 0; a < 4; ++a) {
      double weight = 1;
      for (int b = 0; b < 4; ++b) {
        if (b == a) continue;
        // The weights sum to 1, but outer ones can be negative: centres 100, 200, 300, 400 and f =
        // 250 give -0.0625, 0.5625, 0.5625, -0.0625. Mapped values can therefore overshoot the
        // band values.
        weight *= (double{f} - c[j - 1 + b]) / (double{c[j - 1 + a]} - c[j - 1 + b]);
      }
      result.weights[a] = static_cast<float>(weight);
    }
  }
  return result;
}

int Transience::MapBandsToBins(const float* const* bandRows, float* const* binRows,
                               unsigned rows) const {
  std::array<const float*, transience::kMaxTerms> weights{};
  for (unsigned r = 0; r < rows; ++r) {
    for (const BinRun& run : binRuns_) {
      const auto begin = static_cast<std::size_t>(run.begin);
      // All kMaxTerms pointers are set, while run.count says how many terms apply to this run.
      for (std::size_t k = 0; k < weights.size(); ++k)
        weights[k] = weightRows_[k].data() + begin;
      transience::AddWeightedBands(static_cast<std::size_t>(run.end - run.begin), weights.data(),
                                   run.count, bandRows[r] + run.firstBand, binRows[r] + begin);
    }
  }
  return outBins_;
}

// Clears the signal state only; sizes, band edges and output weights stay valid.
void Transience::Reset() {
  filterbank_.Reset();
  bandHistory_.Clear();
  if (perChannel_) binHistory_.Clear();
  globalValue_ = 0;
  std::fill(bandValues_.begin(), bandValues_.end(), 0.0f);
  frame_ = -3;
}

void Transience::Process(const float* const* in, unsigned n, int inOffset, float* globalOut,
                         float* const* bandOut) {
  // Only whole hops are analysed: n = 1000 with a hop of 256 runs 3 hops and leaves 232 samples
  // out.
  const int hops = static_cast<int>(n / static_cast<unsigned>(hop_));
  for (int h = 0; h < hops; ++h) {
    AnalyzeHop(in, inOffset + h * hop_);
    if (perChannel_) {
      ProcessPerChannel();
    } else {
      MeasureBands();
    }
    const float overall = Smooth(bandOut != nullptr ? bandOut[h] : nullptr);
    if (globalOut != nullptr) globalOut[h] = overall;
    // Advances only after scoring and smoothing, since the history slots of this hop are derived
    // from frame_. Results describe the change around frame_, three hops behind the newest input.
    ++frame_;
  }
}

void Transience::AnalyzeHop(const float* const* in, int offset) {
  filterbank_.Analyze({in, hop_, spectra_.Channels(), offset, 0});
}

void Transience::MeasureBands() {
  const float* spectrum = spectra_.Channel(0);
  // The seven slots frame_ - 3 to frame_ + 3 are distinct, so this overwrites the one frame that
  // has dropped out of the comparison.
  float* newest = bandHistory_.Channel(PositiveMod7(frame_ + 3));
  for (int b = 0; b < bandCount_; ++b) {
    float energy = 0;
    for (int k = edgeBins_[b]; k < edgeBins_[b + 1] && k < bins_; ++k)
      energy += Power(spectrum, k);
    // The eighth root: a level measure that weighs quiet bands almost like loud ones.
    newest[b] = std::sqrt(std::sqrt(std::sqrt(energy)));

    float later = 0;
    float earlier = 0;
    // The newest level must be stored before this loop, which reads it at k = 3. The centre frame
    // itself enters neither sum.
    for (int k = 1; k <= 3; ++k) {
      later += bandHistory_.Channel(PositiveMod7(frame_ + k))[b];
      earlier += bandHistory_.Channel(PositiveMod7(frame_ - k))[b];
    }
    const float change = later - earlier;
    bandMeasure_[b] = change > 0 ? change : kFallWeight * std::abs(change);
  }
}

void Transience::ProcessPerChannel() {
  const int newest = PositiveMod7(frame_ + 3);
  std::fill(bandMeasure_.begin(), bandMeasure_.end(), 0.0f);
  for (int c = 0; c < channels_; ++c) {
    const float* later[3];
    const float* earlier[3];
    for (int s = 0; s < 3; ++s) {
      // Rows are grouped by slot, then channel: with 2 channels, slot 3 of channel 1 is row 7.
      later[s] = binHistory_.Channel(c + PositiveMod7(frame_ + 1 + s) * channels_);
      earlier[s] = binHistory_.Channel(c + PositiveMod7(frame_ - 3 + s) * channels_);
    }
    // The newest of the later frames is this one, stored as it is scored.
    const transience::BinScoring scoring{kPowerGuard, kFullScoreRatio, kFallWeight};
    transience::ScoreBins(static_cast<std::size_t>(bins_), spectra_.Channel(c),
                          binHistory_.Channel(c + newest * channels_), later, earlier, scoring,
                          binScores_.data());
    for (int b = 0; b < bandCount_; ++b) {
      float score = bandMeasure_[b];
      for (int k = edgeBins_[b]; k < std::min(edgeBins_[b + 1], bins_); ++k)
        score += binScores_[static_cast<std::size_t>(k)];
      bandMeasure_[b] = score;
    }
  }
  for (int b = 0; b < bandCount_; ++b) {
    // Turns the sum into a mean over bins and channels, so wide bands do not score higher for
    // their width: 4 bins in 2 channels divide by 8. A band without bins scores 0.
    const int count = (std::min(edgeBins_[b + 1], bins_) - edgeBins_[b]) * channels_;
    bandMeasure_[b] = count > 0 ? bandMeasure_[b] / static_cast<float>(count) : 0.0f;
  }
}

float Transience::Smooth(float* bandOut) {
  float upperSum = 0;
  for (int b = 0; b < bandCount_; ++b) {
    float value = bandMeasure_[b];
    // Taken before the release, so the overall value decays through its own release below and not
    // through the bands' as well.
    if (b >= kFirstOverallBand) upperSum += value;
    const float held = bandValues_[b];
    // Rises pass at once and falls close a fixed fraction of the gap per hop: held 1, new value 0
    // and release_ 0.1 give 0.9.
    if (held > value) value = held - (held - value) * release_;
    bandValues_[b] = value;
    if (bandOut != nullptr) bandOut[b] = value;
  }
  float overall = std::sqrt(upperSum / static_cast<float>(bandCount_));
  if (globalValue_ > overall) overall = globalValue_ - (globalValue_ - overall) * release_;
  globalValue_ = overall;
  return overall;
}

}  // namespace DSP
