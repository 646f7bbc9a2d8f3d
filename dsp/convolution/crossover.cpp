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

Crossover::Crossover()
    : bandConvolvers_(1),
      bandCoefficients_(1),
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
  if (fir_ != nullptr) {
    *fir_ = *other.fir_;
  } else {
    fir_ = std::make_shared<Fir>(*other.fir_);
  }
  bandConvolvers_.resize(other.bandConvolvers_.size());
  for (std::size_t b = 0; b < bandConvolvers_.size(); ++b) {
    const auto& source = other.bandConvolvers_[b];
    auto& target = bandConvolvers_[b];
    if (source == nullptr) {
      target.reset();
    } else if (target != nullptr) {
      *target = *source;
    } else {
      target = std::make_shared<PartConvNoLock>(*source);
    }
  }
  return *this;
}

Crossover::~Crossover() = default;

void Crossover::SetFormat(int channels, int sampleRate, int maxBlockLength) {
  const int previousChannels = GetChannels();
  AudioProcessor::SetFormat(channels, sampleRate, maxBlockLength);
  inputCopy_.Resize(channels, 0, maxBlockLength, 0, true);
  outputPointers_.resize(static_cast<std::size_t>(std::max(channels, 0)));
  if (bandCount_ < 2 || FilterLength() == 0) return;
  if (channels != previousChannels) {
    BuildConvolvers();
    SizeDelayLine();
  } else if (maxBlockLength > delayLine_.GetBlockLength()) {
    delayLine_.SetBlockLength(maxBlockLength);
  }
}

void Crossover::Design(CrossoverSpec spec) {
  const int length = spec.filterLength;
  if (length < 2 || length > kMaxFilterLength ||
      !std::has_single_bit(static_cast<unsigned>(length))) {
    return;
  }
  const int bands = std::max(spec.bandCount, 1);
  if (bands != bandCount_) {
    bandCount_ = bands;
    bandConvolvers_.resize(static_cast<std::size_t>(bands));
    bandCoefficients_.resize(static_cast<std::size_t>(bands));
  }
  const float margin = std::min(spec.transitionMargin, 1.0f);
  if (bands < 2) {
    SetLatency(0);
    return;
  }
  assert(spec.bandEdgesHz != nullptr);

  std::vector<float> edges(spec.bandEdgesHz, spec.bandEdgesHz + bands - 1);
  for (float& edge : edges) {
    edge = std::max(edge, kLowestEdgeHz);
  }
  std::vector<float> target(static_cast<std::size_t>(length / 2 + 1));
  fir_->PrepareForLength(length);
  for (int b = 0; b < bands; ++b) {
    const BandTransitions transitions = CrossoverBandTransitions(edges, b, spec.sampleRate, margin);
    CrossoverBandTarget(transitions, spec.sampleRate, length, target.data());
    IppVector<float> coefficients(static_cast<std::size_t>(length), 0.0f);
    fir_->DesignFromMagnitude(target.data(), static_cast<unsigned>(length), spec.kaiserBeta,
                              coefficients.data());
    auto& convolver = bandConvolvers_[static_cast<std::size_t>(b)];
    if (spec.resetConvolvers && convolver != nullptr) convolver->Reset();
    bandCoefficients_[static_cast<std::size_t>(b)] = std::move(coefficients);
  }
  if (GetChannels() > 0) BuildConvolvers();
  SizeDelayLine();
  SetLatency(length / 2 - 1);
}

int Crossover::FilterLength() const {
  return static_cast<int>(bandCoefficients_.front().size());
}

// One convolver per band but the last, each starting from silence. The
// partitions match the block length, so a full block is one transform.
void Crossover::BuildConvolvers() {
  const int length = FilterLength();
  const float blockOrder = std::log2(static_cast<float>(std::max(GetMaxBlockLength(), 1)));
  const int order =
      std::clamp(static_cast<int>(std::lround(blockOrder)), 0, kLargestPartitionOrder);
  for (int b = 0; b < bandCount_; ++b) {
    auto& convolver = bandConvolvers_[static_cast<std::size_t>(b)];
    if (b == bandCount_ - 1 || GetChannels() <= 0) {
      convolver.reset();
      continue;
    }
    convolver = std::make_shared<PartConvNoLock>(length, GetChannels(), 1, order, order, nullptr,
                                                 nullptr, false);
    const float* taps = bandCoefficients_[static_cast<std::size_t>(b)].data();
    convolver->SetFilter(length, &taps, false, false);
  }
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
  for (const auto& convolver : bandConvolvers_) {
    if (convolver != nullptr) convolver->Reset();
  }
  delayLine_.Fill(0.0f);
}

void Crossover::GetBandCoefficients(std::vector<float>& out, unsigned band) const {
  if (band >= static_cast<unsigned>(bandCount_)) return;
  const auto& coefficients = bandCoefficients_[band];
  out.assign(coefficients.begin(), coefficients.end());
}

}  // namespace DSP
