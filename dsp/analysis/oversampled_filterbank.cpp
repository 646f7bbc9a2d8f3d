/*
 * Cuts audio into overlapping windowed frames, transforms them, and adds inverse-transformed
 * frames back into a stream. Setup fixes the geometry and the windows, SetFormat the channels and
 * rate; they may come in either order, since whichever runs second sizes the per-channel buffers.
 * Analysis carries past input between calls and synthesis carries unfinished output, both
 * windowLength - hop samples long. The two directions share one scratch frame, so they must not
 * run at the same time on one object, and the samples past the window in it must be zero whenever
 * analysis starts.
 */
#include "dsp/analysis/oversampled_filterbank.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <numbers>

#include "dsp/analysis/filterbank_windows.h"
#include "foundation/kit/vector_ops.h"
#include "foundation/math/window_functions.h"

namespace DSP {
namespace {

// A frame of about this fraction of the requested time is long enough: the
// window's effective length is shorter than its span.
constexpr float kTimeToFrame = 0.7f;
// The Kaiser synthesis window that goes with the sinc-weighted analysis window.
constexpr double kSincKaiserBeta = 14.0;

// 8 for targets up to 8 samples, otherwise the smallest power of two from 16 up
// that holds the target.
int PowerOfTwoFor(double target) {
  if (target <= 8) return 8;
  int size = 16;
  while (size < target)
    size *= 2;
  return size;
}

double FrameTarget(float sampleRate, float seconds) {
  return static_cast<double>(sampleRate) * static_cast<double>(kTimeToFrame) * seconds;
}

}  // namespace

OversampledFilterbank::OversampledFilterbank() = default;
OversampledFilterbank::~OversampledFilterbank() = default;

int OversampledFilterbank::FFTSizeForTime(float sampleRate, float seconds) {
  return PowerOfTwoFor(FrameTarget(sampleRate, seconds));
}

// With an overlap of 4, an FFT size of 2048 gives a hop of 512.
int OversampledFilterbank::HopForTime(float sampleRate, float seconds, unsigned overlap) {
  return FFTSizeForTime(sampleRate, seconds) / static_cast<int>(overlap);
}

// Needs no object, so the latency can be known before any Setup. A full window of 2048 with an
// overlap of 4 gives 2048 - 512 = 1536.
int OversampledFilterbank::LatencyForTime(float sampleRate, float seconds, unsigned overlap,
                                          int windowLength) {
  const int length =
      windowLength == kFullWindow ? FFTSizeForTime(sampleRate, seconds) : windowLength;
  return length - length / static_cast<int>(overlap);
}

void OversampledFilterbank::SetFormat(int channels, int sampleRate, int maxBlockLength) {
  channels_ = channels;
  sampleRate_ = sampleRate;
  maxBlockLength_ = maxBlockLength;
  // Before the first Setup there is no FFT size to derive buffers or edges from; Setup then does
  // this step itself.
  if (fftSize_ > 0) UpdateBinEdges();
  Reset();
}

void OversampledFilterbank::Reset() {
  // Zero means that Setup has not run or that hop equals the window length; either way nothing is
  // carried between calls.
  if (historyLength_ <= 0) return;
  inputHistory_.Clear();
  outputOverlap_.Clear();
}

void OversampledFilterbank::SetupByTime(float seconds, unsigned overlap, float windowParam,
                                        int windowLength) {
  // At 44100 Hz, 0.05 s gives about 1543.5 samples, so the size is 2048, and an overlap of 4 makes
  // the hop 512.
  const float target = static_cast<float>(sampleRate_) * seconds * kTimeToFrame;
  const int size = PowerOfTwoFor(target);
  Setup(size, size / static_cast<int>(overlap), windowParam, windowLength);
}

void OversampledFilterbank::Setup(int fftSize, int hop, float windowParam, int windowLength) {
  const int length = windowLength == kFullWindow ? fftSize : windowLength;
  assert(hop >= 1 && hop <= length && length <= fftSize);
  fftSize_ = fftSize;
  hop_ = hop;
  windowLength_ = length;
  historyLength_ = length - hop;
  latency_ = historyLength_;
  fft_.SetSize(fftSize);
  // The zeros matter: analysis writes only the first windowLength samples and relies on the rest
  // as padding.
  frame_.assign(static_cast<std::size_t>(fftSize), 0.0f);
  analysisWindow_.assign(static_cast<std::size_t>(length), 0.0f);
  synthesisWindow_.assign(static_cast<std::size_t>(length), 0.0f);
  if (channels_ > 0) UpdateBinEdges();
  MakeWindows(windowParam);
}

void OversampledFilterbank::MakeWindows(float windowParam) {
  const int length = windowLength_;
  float* analysis = analysisWindow_.data();
  float* synthesis = synthesisWindow_.data();
  const float halfLength = static_cast<float>(length) / 2;
  const float hopOverHalf = static_cast<float>(hop_) / halfLength;
  const double twoPi = 2 * std::numbers::pi;

  if (windowParam >= 0) {
    IppVector<double> kbd(static_cast<std::size_t>(length));
    KbdWindowDouble(kbd.data(), length, windowParam);
    std::copy(kbd.begin(), kbd.end(), analysis);
    std::copy(kbd.begin(), kbd.end(), synthesis);
  } else if (windowParam == kFilterbankHann) {
    for (int i = 0; i < length; ++i) {
      const float phase = static_cast<float>(twoPi * (i + 0.5) / length);
      analysis[i] = static_cast<float>(0.5 - 0.5 * std::cos(double{phase}));
    }
    std::copy(analysis, analysis + length, synthesis);
  } else if (windowParam == kFilterbankBlackman) {
    BlackmanWindow(analysis, length);
    std::copy(analysis, analysis + length, synthesis);
  } else {
    // A Hann window narrowed by a sinc of two lobes each side, resynthesised
    // through a Kaiser window of mean 1.
    const float centre = static_cast<float>(length - 1) / 2;
    const float toAngle = static_cast<float>(4 * std::numbers::pi / length);
    for (int i = 0; i < length; ++i) {
      const float angle = (static_cast<float>(i) + 0.5f - centre) * toAngle;
      // For an even length the angle reaches 0 at i = length / 2 - 1 (length 8: 3 + 0.5 - 3.5),
      // where the division would give NaN.
      const double sinc = angle == 0 ? 1.0 : std::sin(double{angle}) / angle;
      const double hann = 0.5 - 0.5 * std::cos(twoPi * (i + 0.5) / length);
      analysis[i] = static_cast<float>(hann * sinc);
    }
    std::fill(synthesis, synthesis + length, 1.0f);
    ApplyKaiserWindow(synthesis, length, kSincKaiserBeta, kWindowNormMean);
    // The sum below is taken after this factor, so it shifts gain from synthesis to analysis
    // without changing the scale of their product.
    IPP::MulConstInPlace_Float(length, synthesis, hopOverHalf);
  }

  // Scale so that the sum of analysis x synthesis is hop.
  float sum = 0;
  for (int i = 0; i < length; ++i)
    sum += analysis[i] * synthesis[i];
  // The two factors multiply to hop / sum. With length 8 and hop 2 they are 4 / sum and 0.5, so
  // the products add up to 2.
  IPP::MulConstInPlace_Float(length, analysis, halfLength / sum);
  IPP::MulConstInPlace_Float(length, synthesis, hopOverHalf);
}

// Also resizes the carried buffers, so it must run again whenever the channels, the window length
// or the hop change.
void OversampledFilterbank::UpdateBinEdges() {
  inputHistory_.Resize(channels_, 0, historyLength_, 0, true);
  outputOverlap_.Resize(channels_, 0, historyLength_, 0, true);
  const int bins = fftSize_ / 2 + 1;
  const float binWidth = static_cast<float>(sampleRate_) / static_cast<float>(fftSize_);
  binLowHz_.resize(static_cast<std::size_t>(bins));
  binHighHz_.resize(static_cast<std::size_t>(bins));
  for (int k = 0; k < bins; ++k) {
    // Neighbouring bins meet halfway between their centres, and the outer two stop at 0 and half
    // the rate. At 48000 Hz and size 1024 the width is 46.875, so bin 1 spans 23.4375 to 70.3125
    // Hz.
    binLowHz_[k] = k == 0 ? 0.0f : (static_cast<float>(k) - 0.5f) * binWidth;
    binHighHz_[k] = k == bins - 1 ? static_cast<float>(sampleRate_) / 2
                                  : (static_cast<float>(k) + 0.5f) * binWidth;
  }
}

void OversampledFilterbank::Analyze(const FilterbankAnalysis& block) {
  if (block.n <= 0 || channels_ <= 0) return;
  for (int c = 0; c < channels_; ++c) {
    AnalyzeChannel(block.in[c] + block.inOffset, block.n, block.out[c] + block.outOffset,
                   inputHistory_.Channel(c));
  }
}

void OversampledFilterbank::AnalyzeChannel(const float* in, int n, float* out, float* history) {
  const int length = windowLength_;
  const int historyLength = historyLength_;
  const int frames = n / hop_;
  const float* window = analysisWindow_.data();
  float* frame = frame_.data();
  for (int h = 0; h < frames; ++h) {
    // The frame ends at the last sample of hop h; what lies before this
    // call's input comes from the history.
    const int end = hop_ * (h + 1);
    // With length 1024 and hop 256, frames 0 to 3 take 768, 512, 256 and 0 samples from the
    // history; later frames lie wholly in the input.
    const int fromHistory = std::max(0, length - end);
    IPP::Mul_Float(fromHistory, history + historyLength - fromHistory, window, frame);
    IPP::Mul_Float(length - fromHistory, in + end - length + fromHistory, window + fromHistory,
                   frame + fromHistory);
    fft_.Forward(frame, out + (fftSize_ + 2) * h);
  }
  // The history becomes the newest historyLength samples of history + input.
  const int kept = std::max(0, historyLength - n);
  // The move must precede the copy, which overwrites samples the move still reads. With 768
  // samples of history and n = 256, the newest 512 slide to the front and 256 new ones follow.
  IPP::Move_Float(kept, history + historyLength - kept, history);
  IPP::Copy_Float(historyLength - kept, in + n - (historyLength - kept), history + kept);
}

void OversampledFilterbank::Synthesize(const FilterbankSynthesis& block) {
  if (block.n <= 0 || channels_ <= 0) return;
  for (int c = 0; c < channels_; ++c) {
    SynthesizeChannel(block.spectra[c] + block.specOffset, block.n, block.out[c] + block.outOffset,
                      outputOverlap_.Channel(c));
  }
}

// Emits what earlier calls left pending, then adds each new frame partly to the output and partly
// to the overlap for later calls.
void OversampledFilterbank::SynthesizeChannel(const float* spectra, int n, float* out,
                                              float* overlap) {
  const int length = windowLength_;
  const int historyLength = historyLength_;
  const int frames = n / hop_;
  const float* window = synthesisWindow_.data();
  float* frame = frame_.data();

  // The pending overlap completes the first samples; the rest starts empty.
  const int done = std::min(n, historyLength);
  IPP::Copy_Float(done, overlap, out);
  IPP::Zero_Float(n - done, out + done);
  // The overlap shifts only after its first samples have been copied out, so that its index 0
  // again means the first sample after this block.
  if (n < historyLength) IPP::Move_Float(historyLength - n, overlap + n, overlap);
  IPP::Zero_Float(done, overlap + historyLength - done);

  for (int h = 0; h < frames; ++h) {
    fft_.Inverse(spectra + (fftSize_ + 2) * h, frame);
    const int start = hop_ * h;
    // With n = 512, hop 256 and length 1024, frame 0 puts 512 samples in the block and 512 in the
    // overlap, and frame 1 puts 256 and 768. At least one hop lies in the block, so the remainder
    // never exceeds the overlap's length.
    const int inBlock = std::min(n - start, length);
    IPP::AddProduct_Float(inBlock, frame, window, out + start);
    IPP::AddProduct_Float(length - inBlock, frame + inBlock, window + inBlock, overlap);
  }
  // Frames leave zeros past the window in the frame buffer for the analysis.
  IPP::Zero_Float(fftSize_ - length, frame + length);
}

}  // namespace DSP
