#include "engine/analysis/onset/spectral_novelty.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "engine/analysis/onset/onset_kernels.h"
#include "foundation/kit/vector_ops.h"
#include "foundation/math/one_pole.h"
#include "foundation/math/window_functions.h"

namespace vmOskel_v1_2 {
namespace {

// Frames are about 8 ms long, a power of two, at least 16 samples.
constexpr double kFrameSeconds = 0.008;
constexpr int kShortestFrame = 16;
// Only absurd sample rates reach this; it keeps the transforms within reach.
constexpr int kLongestFrame = 1 << 16;

// Kaiser windows of the long and the short frames, both scaled to mean 1.
constexpr double kLongWindowBeta = 12.0;
constexpr double kShortWindowBeta = 5.0;

// Edges of the critical bands of hearing in Hz, with 0 as the first edge.
constexpr std::array<double, SpectralNovelty::kBandCount + 1> kOnsetBandEdges = {
    0,    100,  200,  300,  400,  510,  630,  770,  920,  1080, 1270,  1480, 1720,
    2000, 2320, 2700, 3150, 3700, 4400, 5300, 6400, 7700, 9500, 12000, 15500};

// Loudness is smoothed over three neighbouring frames with this weight each.
constexpr double kLoudnessSmoothing = 0.33;

// Frames hold kFrameSeconds of input, rounded half up to a whole sample and
// then up to a power of two: 16 samples up to 2062 Hz, otherwise at least 32.
int FrameLengthFor(float sampleRate) {
  const double wanted = kFrameSeconds * static_cast<double>(sampleRate) + 0.5;
  const int samples = wanted >= 0.0 ? static_cast<int>(std::min(wanted, double{kLongestFrame})) : 0;
  if (samples <= kShortestFrame) return kShortestFrame;
  int length = 2 * kShortestFrame;
  while (length < samples)
    length *= 2;
  return length;
}

}  // namespace

int RingRowIndex(std::int64_t frame) {
  constexpr int kRows = SpectralNovelty::kRingRows;
  const auto remainder = static_cast<int>(frame % kRows);
  return remainder < 0 ? remainder + kRows : remainder;
}

void SpectralNovelty::Init(int channels, float sampleRate) {
  assert(sampleRate > 0.0f);
  channelsRead_ = std::clamp(channels, 0, 2);
  sampleRate_ = sampleRate;

  frameLength_ = FrameLengthFor(sampleRate);
  hop_ = frameLength_ / 4;
  smallFrameLength_ = frameLength_ / 4;
  binCount_ = frameLength_ / 2 + 1;
  smallBinCount_ = smallFrameLength_ / 2 + 1;

  fft_.SetSize(frameLength_);
  smallFft_.SetSize(smallFrameLength_);
  window_.assign(static_cast<std::size_t>(frameLength_), 1.0f);
  DSP::ApplyKaiserWindow(window_.data(), frameLength_, kLongWindowBeta, DSP::kWindowNormMean);
  smallWindow_.assign(static_cast<std::size_t>(smallFrameLength_), 1.0f);
  DSP::ApplyKaiserWindow(smallWindow_.data(), smallFrameLength_, kShortWindowBeta,
                         DSP::kWindowNormMean);

  frameBuffer_.assign(static_cast<std::size_t>(frameLength_), 0.0f);
  spectrum_.assign(2 * static_cast<std::size_t>(binCount_), 0.0f);
  smallSpectrum_.assign(2 * static_cast<std::size_t>(smallBinCount_), 0.0f);
  binRows_.assign(kRingRows * static_cast<std::size_t>(binCount_), 0.0f);
  smallBinRows_.assign(kRingRows * static_cast<std::size_t>(smallBinCount_), 0.0f);
  bandRows_.assign(kRingRows * static_cast<std::size_t>(kBandCount), 0.0f);
  batchBins_.assign(kBatchFrames * static_cast<std::size_t>(binCount_), 0.0f);
  batchSmallBins_.assign(kBatchFrames * static_cast<std::size_t>(smallBinCount_), 0.0f);
  batchBands_.assign(kBatchFrames * static_cast<std::size_t>(kBandCount), 0.0f);
  BuildBandEdges();
  BuildBinSmoothing();

  input_.Resize(kLargestBlock + hop_, frameLength_ - hop_, true);
  Restart(0, 0);
}

void SpectralNovelty::BuildBandEdges() {
  for (std::size_t b = 0; b < kOnsetBandEdges.size(); ++b) {
    const double bin =
        static_cast<double>(frameLength_) * kOnsetBandEdges[b] / static_cast<double>(sampleRate_) +
        0.5;
    // Edges above the Nyquist bin only mark empty bands.
    bandEdges_[b] = bin < binCount_ ? static_cast<int>(bin) : binCount_;
  }
}

// Power spectra are smoothed across frequency, a little at low frequencies
// and more towards the top, where the critical bands are wide.
void SpectralNovelty::BuildBinSmoothing() {
  binSmoothing_.assign(static_cast<std::size_t>(binCount_), 0.0f);
  const auto frameSeconds =
      static_cast<float>(static_cast<double>(frameLength_) / static_cast<double>(sampleRate_));
  for (int i = 1; i < binCount_; ++i) {
    const auto hz = static_cast<float>(static_cast<double>(i) * sampleRate_ / frameLength_);
    const float khz = hz / 1000.0f;
    // Critical bandwidth in Hz around this frequency.
    const auto spread = static_cast<float>(std::pow(1.0 + 1.4 * khz * khz, 0.69));
    const auto bandwidth = static_cast<float>(75.0 * spread + 25.0);
    const float reach =
        std::sqrt(static_cast<float>(static_cast<double>(std::sqrt(hz)) * 0.2 * 0.1 * bandwidth));
    binSmoothing_[static_cast<std::size_t>(i)] =
        1.0f - DSP::OnePoleCoefficient(reach, frameSeconds);
  }
}

void SpectralNovelty::Restart(std::int64_t firstFrame, int leadingSilence) {
  assert(leadingSilence >= 0 && leadingSilence < hop_);
  input_.Fill(0.0f);
  input_.SetWritePos(input_.GetTailLength() + leadingSilence);
  std::fill(binRows_.begin(), binRows_.end(), 0.0f);
  std::fill(smallBinRows_.begin(), smallBinRows_.end(), 0.0f);
  std::fill(bandRows_.begin(), bandRows_.end(), 0.0f);
  firstFrame_ = firstFrame;
  analysisFrame_ = firstFrame;
}

void SpectralNovelty::Append(const float* const* in, unsigned n, unsigned offset) {
  if (n == 0) return;
  const int waiting = input_.GetWritePos();
  const std::int64_t needed = std::int64_t{waiting} + n;
  assert(needed <= (1 << 30));
  if (needed > input_.GetTotalLength()) {
    input_.Resize(static_cast<int>(needed) - input_.GetTailLength(), input_.GetTailLength(), false);
  }
  float* signal = input_.Data() + waiting;
  // The channels are mixed once, as they arrive; frames overlap and would
  // otherwise mix every sample four times.
  if (channelsRead_ == 0) {
    std::fill(signal, signal + n, 0.0f);
  } else {
    onset_kernels::MixClean(n, in[0] + offset, channelsRead_ > 1 ? in[1] + offset : nullptr,
                            signal);
  }
  input_.SetWritePos(static_cast<int>(needed));
}

void SpectralNovelty::AnalyzePending(OnsetFrames& frames, std::int64_t firstStored) {
  const int hops = (input_.GetWritePos() - (frameLength_ - hop_)) / hop_;
  if (hops <= 0) return;
  assert(analysisFrame_ - firstStored == static_cast<std::int64_t>(frames.novelty.size()));
  const std::size_t stored = frames.novelty.size();
  frames.novelty.resize(stored + static_cast<std::size_t>(hops), 0.0f);
  frames.smallNovelty.resize(stored + static_cast<std::size_t>(hops), 0.0f);
  frames.loudness.resize(stored + static_cast<std::size_t>(hops), 0.0f);
  for (int h = 0; h < hops; h += kBatchFrames) {
    AnalyzeBatch(input_.Data() + h * hop_, std::min(kBatchFrames, hops - h), frames,
                 static_cast<std::size_t>(analysisFrame_ - firstStored));
  }
  input_.Pop(static_cast<unsigned>(hops * hop_));
}

// Analyses count frames one hop apart from samples on; index is the element
// of frames that holds the first of them. Each frame is measured into its
// batch row, the batch's band powers are summed and its bins smoothed, and
// then the frames enter the rings in order, exactly as if they had been
// analysed one by one.
void SpectralNovelty::AnalyzeBatch(const float* samples, int count, OnsetFrames& frames,
                                   std::size_t index) {
  static_assert(kBatchFrames <= onset_kernels::kMostSmoothedRows);
  assert(count > 0 && count <= kBatchFrames);
  for (int slot = 0; slot < count; ++slot) {
    const float* frame = samples + slot * hop_;
    frames.loudness[index + static_cast<std::size_t>(slot)] =
        MeasureLongFrame(frame, &batchBins_[BatchStart(slot, binCount_)]);
    MeasureShortFrame(frame + frameLength_ / 2 - smallFrameLength_ / 2,
                      &batchSmallBins_[BatchStart(slot, smallBinCount_)]);
  }
  // The band powers come from the powers before their smoothing.
  onset_kernels::SumBands(static_cast<std::size_t>(count), static_cast<std::size_t>(binCount_),
                          static_cast<std::size_t>(binCount_), batchBins_.data(), bandEdges_.data(),
                          kBandCount, kBandCount, batchBands_.data());
  onset_kernels::SmoothAcrossBins(
      static_cast<std::size_t>(count), static_cast<std::size_t>(binCount_),
      static_cast<std::size_t>(binCount_), binSmoothing_.data(), batchBins_.data());
  for (int slot = 0; slot < count; ++slot) {
    FinishFrame(slot, frames, index + static_cast<std::size_t>(slot));
  }
}

// Smooths the frame's loudness, compresses its batch rows into the rings and
// computes the novelty of the frame four before it.
void SpectralNovelty::FinishFrame(int slot, OnsetFrames& frames, std::size_t index) {
  const std::int64_t frame = analysisFrame_;
  if (frame >= firstFrame_ + 2) {
    float& middle = frames.loudness[index - 1];
    const double sum =
        static_cast<double>(frames.loudness[index - 2]) + middle + frames.loudness[index];
    middle = static_cast<float>(kLoudnessSmoothing * sum);
  }

  onset_kernels::EighthRoots(static_cast<std::size_t>(binCount_),
                             &batchBins_[BatchStart(slot, binCount_)], BinRow(frame));
  onset_kernels::EighthRoots(static_cast<std::size_t>(smallBinCount_),
                             &batchSmallBins_[BatchStart(slot, smallBinCount_)],
                             SmallBinRow(frame));
  onset_kernels::EighthRoots(kBandCount, &batchBands_[BatchStart(slot, kBandCount)],
                             BandRow(frame));

  if (const std::int64_t target = frame - kNoveltyLag; target >= firstFrame_) {
    ComputeNovelty(target, frames, index - kNoveltyLag);
  }
  ++analysisFrame_;
}

// Fills power with the frame's bin powers and returns the frame's loudness,
// the fourth root of its total power.
float SpectralNovelty::MeasureLongFrame(const float* samples, float* power) {
  IPP::Mul_Float(frameLength_, samples, window_.data(), frameBuffer_.data());
  fft_.Forward(frameBuffer_.data(), spectrum_.data());
  const double total =
      onset_kernels::BinPowers(static_cast<std::size_t>(binCount_), spectrum_.data(), power);
  return std::sqrt(std::sqrt(static_cast<float>(total)));
}

void SpectralNovelty::MeasureShortFrame(const float* samples, float* power) {
  IPP::Mul_Float(smallFrameLength_, samples, smallWindow_.data(), frameBuffer_.data());
  smallFft_.Forward(frameBuffer_.data(), smallSpectrum_.data());
  onset_kernels::BinPowers(static_cast<std::size_t>(smallBinCount_), smallSpectrum_.data(), power);
}

// The novelty of a frame compares the four frames after it with the four
// before it; frames before the start of the run count as the first frame.
void SpectralNovelty::ComputeNovelty(std::int64_t frame, OnsetFrames& frames,
                                     std::size_t index) const {
  std::array<const float*, kNoveltyLag> binsAfter{}, binsBefore{}, bandsAfter{}, bandsBefore{};
  for (int m = 1; m <= kNoveltyLag; ++m) {
    const std::int64_t before = std::max(frame - m, firstFrame_);
    binsAfter[m - 1] = BinRow(frame + m);
    binsBefore[m - 1] = BinRow(before);
    bandsAfter[m - 1] = BandRow(frame + m);
    bandsBefore[m - 1] = BandRow(before);
  }
  const auto binSum = static_cast<float>(onset_kernels::GrowthSum(
      static_cast<std::size_t>(binCount_), binsAfter.data(), binsBefore.data(), kNoveltyLag));
  const auto bandSum = static_cast<float>(
      onset_kernels::GrowthSum(kBandCount, bandsAfter.data(), bandsBefore.data(), kNoveltyLag));

  const float* smallAfter = SmallBinRow(frame + 1);
  const float* smallBefore = SmallBinRow(std::max(frame - 1, firstFrame_));
  const double smallSum = onset_kernels::GrowthSum(static_cast<std::size_t>(smallBinCount_),
                                                   &smallAfter, &smallBefore, 1);
  const auto smallNovelty = static_cast<float>(smallSum / smallBinCount_);

  frames.smallNovelty[index] = smallNovelty;
  frames.novelty[index] =
      static_cast<float>(2.0 * (static_cast<double>(bandSum) / kBandCount +
                                static_cast<double>(binSum) / binCount_ + 0.5 * smallNovelty));
}

}  // namespace vmOskel_v1_2
