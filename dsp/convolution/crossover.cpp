/*
 * Turns band edges into linear-phase FIR taps and keeps the convolver, delay line and pointer
 * tables in step with them. Design computes a target magnitude for each band, has the FIR designer
 * turn it into taps, and loads all but the last band's taps into one convolver. The last band's
 * taps serve only GetBandCoefficients, because splitting obtains that band by subtraction. A
 * Design made without channels builds no convolver; the SetFormat that brings the channels does so
 * from the stored taps.
 */
#include "dsp/convolution/crossover.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cmath>

#include "dsp/convolution/crossover_bands.h"

namespace DSP {
namespace {

// Edges below this are raised to it: the band layout needs their logarithm.
constexpr float kLowestEdgeHz = 0.001f;
// The convolvers' partitions never exceed a million taps, the longest filter.
constexpr int kLargestPartitionOrder = 20;

}  // namespace

// The single band starts with no taps, so FilterLength is 0 and SetFormat stops after the plain
// buffers until a Design has run.
Crossover::Crossover()
    : bandCoefficients_(1),
      fir_(std::make_shared<Fir>(std::vector<int>{1024}, std::vector<int>{})) {}

Crossover::Crossover(const Crossover& other) : Crossover() {
  *this = other;
}

Crossover& Crossover::operator=(const Crossover& other) {
  if (this == &other) return *this;
  AudioProcessor::operator=(other);
  bandCount_ = other.bandCount_;
  inputCopy_ = other.inputCopy_;
  delayLine_ = other.delayLine_;
  outputPointers_ = other.outputPointers_;
  bandCoefficients_ = other.bandCoefficients_;
  // The objects are copied, not the shared pointers: with a shared convolver, processing or
  // resetting one crossover would disturb the history of the other.
  if (fir_ != nullptr) {
    *fir_ = *other.fir_;
  } else {
    fir_ = std::make_shared<Fir>(*other.fir_);
  }
  // These rows still point into the other object's outputPointers_. Split rewrites every entry of
  // both tables before it convolves, so only their sizes carry over.
  bandOutputs_ = other.bandOutputs_;
  if (other.bandConvolver_ == nullptr) {
    bandConvolver_.reset();
  } else if (bandConvolver_ != nullptr) {
    *bandConvolver_ = *other.bandConvolver_;
  } else {
    bandConvolver_ = std::make_shared<PartConvNoLock>(*other.bandConvolver_);
  }
  return *this;
}

Crossover::~Crossover() = default;

void Crossover::SetFormat(int channels, int sampleRate, int maxBlockLength) {
  const int previousChannels = GetChannels();
  AudioProcessor::SetFormat(channels, sampleRate, maxBlockLength);
  inputCopy_.Resize(channels, 0, maxBlockLength, 0, true);
  SizeOutputTables();
  if (bandCount_ < 2 || FilterLength() == 0) return;
  // Another channel count needs new convolver state, so the history is lost. A longer block alone
  // leaves the convolver with the partitions chosen earlier, which keeps its history in step with
  // the delay line.
  if (channels != previousChannels) {
    BuildConvolver();
    SizeDelayLine();
  } else if (maxBlockLength > delayLine_.GetBlockLength()) {
    delayLine_.SetBlockLength(maxBlockLength);
  }
}

void Crossover::Design(CrossoverSpec spec) {
  const int length = spec.filterLength;
  // Since 2^20 = 1048576 exceeds the limit, the longest length accepted is 2^19 = 524288.
  if (length < 2 || length > kMaxFilterLength ||
      !std::has_single_bit(static_cast<unsigned>(length))) {
    return;
  }
  const int bands = std::max(spec.bandCount, 1);
  if (bands != bandCount_) {
    bandCount_ = bands;
    bandCoefficients_.resize(static_cast<std::size_t>(bands));
    SizeOutputTables();
  }
  const float margin = std::min(spec.transitionMargin, 1.0f);
  if (bands < 2) {
    SetLatency(0);
    return;
  }
  assert(spec.bandEdgesHz != nullptr);

  // A copy, so that raising low edges leaves the caller's array untouched.
  std::vector<float> edges(spec.bandEdgesHz, spec.bandEdgesHz + bands - 1);
  for (float& edge : edges) {
    edge = std::max(edge, kLowestEdgeHz);
  }
  std::vector<float> target(static_cast<std::size_t>(length / 2 + 1));
  fir_->PrepareForLength(length);
  if (spec.resetConvolvers && bandConvolver_ != nullptr) bandConvolver_->Reset();
  for (int b = 0; b < bands; ++b) {
    const BandTransitions transitions = CrossoverBandTransitions(edges, b, spec.sampleRate, margin);
    CrossoverBandTarget(transitions, spec.sampleRate, length, target.data());
    IppVector<float> coefficients(static_cast<std::size_t>(length), 0.0f);
    fir_->DesignFromMagnitude(target.data(), static_cast<unsigned>(length), spec.kaiserBeta,
                              coefficients.data());
    bandCoefficients_[static_cast<std::size_t>(b)] = std::move(coefficients);
  }
  // The taps must all be stored by now: the convolver, the delay line and FilterLength read them.
  if (GetChannels() > 0) BuildConvolver();
  SizeDelayLine();
  // Equals the history SizeDelayLine computes, (length - 1) / 2 for an even length: 1024 taps give
  // 511 both ways. If the two differed, the last band would be subtracted from misaligned input.
  SetLatency(length / 2 - 1);
}

int Crossover::FilterLength() const {
  return static_cast<int>(bandCoefficients_.front().size());
}

// One convolver, starting from silence, with a filter for every band but the
// last. The partitions match the block length, so a full block is one
// transform of the input for all bands.
void Crossover::BuildConvolver() {
  const int length = FilterLength();
  // The rounding is done on the logarithm: 700 frames give 9.45, hence order 9, and 1000 frames
  // give 9.97, hence order 10. The floor of 1 keeps a block length of 0 away from the logarithm.
  const float blockOrder = std::log2(static_cast<float>(std::max(GetMaxBlockLength(), 1)));
  const int order =
      std::clamp(static_cast<int>(std::lround(blockOrder)), 0, kLargestPartitionOrder);
  const int filters = bandCount_ - 1;
  if (filters < 1 || GetChannels() <= 0) {
    bandConvolver_.reset();
    return;
  }
  bandConvolver_ = std::make_shared<PartConvNoLock>(length, GetChannels(), filters, order, order,
                                                    nullptr, nullptr, false);
  std::vector<const float*> taps(static_cast<std::size_t>(filters));
  for (int b = 0; b < filters; ++b)
    taps[static_cast<std::size_t>(b)] = bandCoefficients_[static_cast<std::size_t>(b)].data();
  bandConvolver_->SetFilter(length, taps.data(), false, false);
}

// Needs the current bandCount_ and channel count, so it runs after either changes. The last band
// has no entry, as it is not convolved.
void Crossover::SizeOutputTables() {
  const auto filtered = static_cast<std::size_t>(std::max(bandCount_ - 1, 1));
  outputPointers_.resize(filtered * static_cast<std::size_t>(std::max(GetChannels(), 0)));
  bandOutputs_.resize(filtered);
}

// The filters' group delay as history; re-sized (and silent) only when its
// shape changes, so a second Design of the same shape keeps the history.
void Crossover::SizeDelayLine() {
  const int history = (FilterLength() - 1) / 2;
  const int channels = std::max(GetChannels(), 0);
  if (delayLine_.GetBlockLength() != GetMaxBlockLength() || delayLine_.GetTailLength() != history ||
      delayLine_.GetChannelCount() != channels) {
    delayLine_.Resize(channels, 0, GetMaxBlockLength(), history, true);
    delayLine_.Fill(0.0f);
  }
}

void Crossover::Reset() {
  if (bandConvolver_ != nullptr) bandConvolver_->Reset();
  delayLine_.Fill(0.0f);
}

void Crossover::GetBandCoefficients(std::vector<float>& out, unsigned band) const {
  if (band >= static_cast<unsigned>(bandCount_)) return;
  const auto& coefficients = bandCoefficients_[band];
  out.assign(coefficients.begin(), coefficients.end());
}

}  // namespace DSP
