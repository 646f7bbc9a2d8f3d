#include "dsp/analysis/reassignment_analyzer.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cmath>
#include <numbers>

#include "dsp/analysis/reassignment_kernels.h"
#include "foundation/kit/vector_ops.h"

namespace DSP {
namespace {

// The input ring holds this many windows, so any hop up to that length fits.
constexpr int kRingWindows = 4;
// The frequency reach, in bins, is this multiple of N / sigma: beyond it the
// estimate says more about noise than about a partial.
constexpr double kFreqReachFactor = 1.1;
// The time reach, in hops, is this fraction of the window length.
constexpr double kTimeReachFactor = 0.5;

// Single precision keeps powers from 1e-30 and moves them from 1e-16; a
// frequency folded at bin 0 lands at least 1e-12 above it; output below 1e-25
// leaves as 0, which keeps the owner's arithmetic free of denormals.
constexpr float kSinglePowerFloor = 1e-30f;
constexpr float kSingleMoveFloor = 1e-16f;
constexpr float kSingleMirrorOffset = 1e-12f;
constexpr float kSingleOutputFloor = 1e-25f;
// Double precision moves every bin and keeps every output value.
constexpr float kDoubleMirrorOffset = 1e-6f;

void Multiply(int n, const float* a, const float* b, float* dst) {
  IPP::Mul_Float(n, a, b, dst);
}
void Multiply(int n, const double* a, const double* b, double* dst) {
  std::transform(a, a + n, b, dst, [](double x, double y) { return x * y; });
}

}  // namespace

ReassignmentAnalyzer::ReassignmentAnalyzer() = default;
ReassignmentAnalyzer::~ReassignmentAnalyzer() = default;
ReassignmentAnalyzer::ReassignmentAnalyzer(ReassignmentAnalyzer&&) noexcept = default;
ReassignmentAnalyzer& ReassignmentAnalyzer::operator=(ReassignmentAnalyzer&&) noexcept = default;

void ReassignmentAnalyzer::Init(const ReassignmentConfig& config) {
  assert(config.channels >= 1);
  assert(config.fftSize >= 2 && std::has_single_bit(static_cast<unsigned>(config.fftSize)));
  assert(config.windowLength >= 1 && config.windowLength <= config.fftSize);
  assert(config.hop >= 1 && config.hop <= kRingWindows * config.windowLength);
  assert(config.frames >= 1);

  channelCount_ = config.channels;
  fftSize_ = static_cast<unsigned>(config.fftSize);
  binCount_ = fftSize_ / 2 + 1;
  paddedBins_ = static_cast<unsigned>(reassignment::PaddedBinCount(binCount_));
  hop_ = static_cast<unsigned>(config.hop);
  windowLength_ = static_cast<unsigned>(config.windowLength);
  frames_ = static_cast<unsigned>(config.frames);
  gridRows_ = 2 * frames_ + 1;

  if (!gaussian_ && double_.window.size() == windowLength_) {
    PrepareWindows();
  } else {
    SetGaussianWindow(width_);
  }

  const int order = std::countr_zero(fftSize_);
  SizePath(single_, order);
  if (useDouble_) {
    SizePath(double_, order);
  } else {
    double_.fft.reset();
  }

  const int bins = static_cast<int>(binCount_);
  // The rows, then the idle cells that take the zero shares of bins that stay
  // (and that the kernels may read a whole vector past the last row into).
  const int idleCells = 4 * static_cast<int>(paddedBins_);
  const int gridLength = static_cast<int>(gridRows_) * bins + idleCells;
  // The kernels address grid cells with integers held exactly in a float.
  assert(gridLength < (1 << 23));
  grid_.Resize(channelCount_, 0, gridLength, 0, true);
  currentRow_ = 0;

  const auto padded = static_cast<std::size_t>(paddedBins_);
  for (IppVector<float>* v :
       {&moves_.earlyLower, &moves_.earlyUpper, &moves_.lateLower, &moves_.lateUpper}) {
    v->assign(padded, 0.0f);
  }
  moves_.earlyIndex.assign(padded, 0);
  moves_.lateIndex.assign(padded, 0);
}

template <class Sample>
void ReassignmentAnalyzer::SizePath(Path<Sample>& path, int order) {
  // A re-Init of the same size (the owner's reconfiguration) allocates nothing.
  if (!path.fft || path.fft->Order() != order) path.fft = std::make_shared<Fft<Sample>>(order, 0);
  const int n = static_cast<int>(windowLength_);
  // The spectra run on to whole kernel vectors; the extra bins stay 0.
  const int spectrumLength = 2 * static_cast<int>(paddedBins_);
  path.input.Resize(channelCount_, 0, kRingWindows * n, 0, true);
  path.frame.Resize(channelCount_, 0, static_cast<int>(fftSize_), 0, true);
  path.spectrum.Resize(channelCount_, 0, spectrumLength, 0, true);
  path.derivSpectrum.Resize(channelCount_, 0, spectrumLength, 0, true);
  path.timeSpectrum.Resize(channelCount_, 0, spectrumLength, 0, true);
}

void ReassignmentAnalyzer::SetGaussianWindow(float width) {
  width_ = width;
  gaussian_ = true;
  const unsigned n = windowLength_;
  if (n == 0) return;
  const double centre = n / 2.0;
  const float scale = static_cast<float>(n) * width;
  const float scaleSquared = scale * scale;
  double_.window.resize(n);
  for (unsigned i = 0; i < n; ++i) {
    const double t = i + 0.5 - centre;
    double_.window[i] = std::exp(-(t * t) / scaleSquared);
  }
  PrepareWindows();
}

void ReassignmentAnalyzer::SetWindow(const float* data, unsigned n) {
  gaussian_ = false;
  double_.window.assign(data, data + n);
  if (n == windowLength_) PrepareWindows();
}

void ReassignmentAnalyzer::PrepareWindows() {
  const unsigned n = windowLength_;
  if (n == 0) return;
  IppVector<double>& w = double_.window;
  assert(w.size() == n);

  double energy = 0;
  for (double v : w)
    energy += v * v;
  IPP::MulConstInPlace_Double(static_cast<int>(n), w.data(), std::sqrt(n / energy));

  // The spread of the window in time, measured on its second half.
  const unsigned half = n / 2;
  double moment = 0;
  double mass = 0;
  for (unsigned k = 0; k < half; ++k) {
    const double t = k + 0.5;
    moment += t * t * w[half + k];
    mass += w[half + k];
  }
  timeSpread_ = std::sqrt(moment / mass);
  assert(timeSpread_ > 0);

  const double centre = n / 2.0;
  const double twoPi = 2 * std::numbers::pi;
  double_.derivWindow.resize(n);
  double_.timeWindow.assign(n, 0.0);
  if (gaussian_) {
    // For a Gaussian the derivative is the time-weighted window times a
    // constant, so one spectrum gives both estimates; scaled here to bins.
    const double toBins = fftSize_ / (twoPi * timeSpread_ * timeSpread_);
    for (unsigned i = 0; i < n; ++i)
      double_.derivWindow[i] = (i - centre + 0.5) * w[i] * toBins;
  } else {
    // Central differences, scaled so that the frequency estimate is in bins;
    // the time-weighted window gives the time estimate in hops.
    const double toBins = -static_cast<double>(fftSize_) / (2 * twoPi);
    double_.derivWindow[0] = toBins * w[0];
    for (unsigned i = 1; i + 1 < n; ++i)
      double_.derivWindow[i] = (w[i + 1] - w[i - 1]) * toBins;
    if (n > 1) double_.derivWindow[n - 1] = -toBins * w[n - 1];
    for (unsigned i = 0; i < n; ++i)
      double_.timeWindow[i] = (i - centre + 0.5) * w[i] / hop_;
  }

  single_.window.assign(w.begin(), w.end());
  single_.derivWindow.assign(double_.derivWindow.begin(), double_.derivWindow.end());
  single_.timeWindow.assign(n, 0.0f);
  if (!gaussian_) single_.timeWindow.assign(double_.timeWindow.begin(), double_.timeWindow.end());
}

void ReassignmentAnalyzer::Reset() {
  single_.input.Clear();
  if (double_.fft) double_.input.Clear();
  grid_.Clear();
  currentRow_ = 0;
}

int ReassignmentAnalyzer::WrapRow(int r) const {
  const int rows = static_cast<int>(gridRows_);
  const int wrapped = r % rows;
  return wrapped < 0 ? wrapped + rows : wrapped;
}

void ReassignmentAnalyzer::Analyze(const ReassignmentBlock& block) {
  const Floors floors{kSinglePowerFloor, kSingleMoveFloor, kSingleMirrorOffset, kSingleOutputFloor};
  RunHop(single_, block, floors);
}

void ReassignmentAnalyzer::AnalyzeDouble(const ReassignmentBlockDouble& block) {
  if (!double_.fft) return;
  const Floors floors{0.0f, 0.0f, kDoubleMirrorOffset, 0.0f};
  RunHop(double_, block, floors);
}

template <class Sample>
void ReassignmentAnalyzer::WindowNewestFrame(Path<Sample>& path, int channel,
                                             const IppVector<Sample>& window) {
  const int n = static_cast<int>(windowLength_);
  const int ringLength = path.input.GetTotalLength();
  const int end = path.input.GetWritePos();
  const Sample* ring = path.input.Channel(channel);
  Sample* frame = path.frame.Channel(channel);
  if (end >= n) {
    Multiply(n, ring + end - n, window.data(), frame);
  } else {
    // The window straddles the ring's wrap point.
    const int older = n - end;
    Multiply(older, ring + ringLength - older, window.data(), frame);
    Multiply(end, ring, window.data() + older, frame + older);
  }
}

template <class Sample>
void ReassignmentAnalyzer::RunHop(Path<Sample>& path, const ReassignmentBlockOf<Sample>& block,
                                  const Floors& floors) {
  path.input.AppendCircular(block.in, hop_, block.inOffset);

  const int bins = static_cast<int>(binCount_);
  const int frames = static_cast<int>(frames_);
  const double spread2 = timeSpread_ * timeSpread_;
  const double twoPi = 2 * std::numbers::pi;
  reassignment::HopConstants hop;
  hop.bins = bins;
  hop.paddedBins = static_cast<int>(paddedBins_);
  hop.currentRow = currentRow_;
  hop.gridRows = static_cast<int>(gridRows_);
  hop.idleCells = static_cast<int>(gridRows_) * bins;
  hop.timeScale = gaussian_
                      ? static_cast<float>(twoPi * spread2 / (static_cast<double>(fftSize_) * hop_))
                      : 1.0f;
  hop.freqReach = static_cast<float>(kFreqReachFactor * fftSize_ / timeSpread_);
  hop.timeReach = static_cast<float>(kTimeReachFactor * windowLength_ / hop_);
  hop.frameReach = static_cast<float>(frames);
  hop.powerFloor = floors.power;
  hop.moveFloor = floors.move;
  hop.mirrorOffset = floors.mirrorOffset;

  reassignment::BinMoves moves{nullptr,
                               moves_.earlyIndex.data(),
                               moves_.lateIndex.data(),
                               moves_.earlyLower.data(),
                               moves_.earlyUpper.data(),
                               moves_.lateLower.data(),
                               moves_.lateUpper.data()};

  for (int c = 0; c < channelCount_; ++c) {
    Sample* frame = path.frame.Channel(c);
    Sample* x = path.spectrum.Channel(c);
    Sample* xd = path.derivSpectrum.Channel(c);
    Sample* xt = path.timeSpectrum.Channel(c);
    WindowNewestFrame(path, c, path.window);
    path.fft->Forward(frame, x);
    WindowNewestFrame(path, c, path.derivWindow);
    path.fft->Forward(frame, xd);
    if (!gaussian_) {
      WindowNewestFrame(path, c, path.timeWindow);
      path.fft->Forward(frame, xt);
    }

    // The newest row this hop can reach, t + F, is empty: it is the row the
    // last hop handed out (t - 1 - F modulo the row count), or a cleared one.
    float* grid = grid_.Channel(c);
    moves.stayRow = grid + currentRow_ * bins;
    reassignment::ComputeBinMoves(x, xd, gaussian_ ? xd : xt, hop, moves);
    Accumulate(grid);

    // The oldest row is complete: no later hop reaches it.
    float* done = grid + WrapRow(currentRow_ - frames) * bins;
    reassignment::TakeRow(binCount_, done, block.out[c] + block.outOffset, floors.output);
  }
  currentRow_ = currentRow_ + 1 == static_cast<int>(gridRows_) ? 0 : currentRow_ + 1;
}

// Adds the moved power of one channel's hop into its grid: four plain adds
// per bin, the weights and cells being ready, in bin order, so that each cell
// sums its shares in the same order whatever the processor. Bins that do not
// move add zeros to idle cells of their own.
void ReassignmentAnalyzer::Accumulate(float* grid) const {
  const std::int32_t* early = moves_.earlyIndex.data();
  const std::int32_t* late = moves_.lateIndex.data();
  const float* earlyLower = moves_.earlyLower.data();
  const float* earlyUpper = moves_.earlyUpper.data();
  const float* lateLower = moves_.lateLower.data();
  const float* lateUpper = moves_.lateUpper.data();
  const auto add = [&](int j) {
    float* earlyCell = grid + early[j];
    earlyCell[0] += earlyLower[j];
    earlyCell[1] += earlyUpper[j];
    float* lateCell = grid + late[j];
    lateCell[0] += lateLower[j];
    lateCell[1] += lateUpper[j];
  };
  for (int j = 0; j < static_cast<int>(binCount_); ++j)
    add(j);
}

}  // namespace DSP
