// Targets of the FIR toolkit drawn from parametric bands.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "dsp/design/fir.h"
#include "dsp/design/fir_band.h"

namespace DSP {
namespace {

// Where bin 0 stands on the ln-frequency axis.
constexpr double kBinZeroLog = -10.0;
// Bells narrower than this many bins are widened before they are drawn.
constexpr double kNarrowestBellBins = 20.0;
constexpr double kBellWideningBins = 10.0;
// Linear targets are 0 below this level.
constexpr double kSilenceDb = -400.0;
constexpr double kDbToLn = 0.115129254758358;  // ln(10) / 20

// ln x, with values within 1e-36 of zero taken as -1e35.
double SafeLog(double x) {
  return std::abs(x) <= 1e-36 ? -1e35 : std::log(x);
}

// Shape of the cuts: a cosine knee to -3 dB at x = 1, then a straight fall.
double CutDb(double x) {
  constexpr double kRootTwo = static_cast<float>(std::numbers::sqrt2);
  constexpr double kKnee = 6.0 / (2.0 - kRootTwo);
  constexpr double kFallPerWidth = 6.0 / ((2.0 - kRootTwo) * kRootTwo);
  if (x <= 0.0) return 0.0;
  if (x < 1.0) return kKnee * (std::cos(x * std::numbers::pi / 4.0) - 1.0);
  return -3.0 - kFallPerWidth * (x - 1.0);
}

// Shelf of full gain for x < 0, falling by a raised cosine to 0 at x = 1.
double ShelfFraction(double x) {
  if (x < 0.0) return 1.0;
  if (x < 1.0) return 0.5 * (1.0 + std::cos(std::numbers::pi * x));
  return 0.0;
}

class BandCanvas {
 public:
  BandCanvas(float* out, unsigned n, double sampleRate)
      : out_(out), n_(n), sampleRate_(sampleRate), last_(static_cast<int>(n / 2)) {}

  void Draw(const FirBand& band) {
    const double f0 = SafeLog(band.frequencyHz);
    const double width = (1.0 / band.q) / std::sqrt(band.q);
    switch (band.shape) {
      case FirBand::kBell:
        DrawBell(band, f0);
        break;
      case FirBand::kHighCut:
        DrawCut(band.amount, f0 - width, f0, BinOf(std::exp(f0 - width)), last_);
        break;
      case FirBand::kLowCut:
        DrawCut(band.amount, f0 + width, f0, 0, std::min(BinOf(std::exp(f0 + width)), last_));
        break;
      case FirBand::kLowShelf:
        DrawShelf(band.amount * band.gainDb, f0 - width, f0 + width);
        break;
      case FirBand::kHighShelf:
        DrawShelf(band.amount * band.gainDb, f0 + width, f0 - width);
        break;
      default:
        break;
    }
  }

 private:
  double LogFrequency(int k) const { return k == 0 ? kBinZeroLog : std::log(k * sampleRate_ / n_); }
  int BinOf(double hz) const { return static_cast<int>(std::lround(n_ * hz / sampleRate_)); }

  // A raised-cosine bump between lo and hi, its peak at their log-centre.
  void DrawBell(const FirBand& band, double f0) {
    const double binHz = sampleRate_ / n_;
    double lo = std::exp(f0 - 1.0 / band.q);
    double hi = std::exp(f0 + 1.0 / band.q);
    if (hi - lo < kNarrowestBellBins * binHz) {
      const double widening = kBellWideningBins * binHz / band.frequencyHz + 1.0;
      hi = band.frequencyHz * widening;
      lo = band.frequencyHz / widening;
      if (hi > sampleRate_ / 2.0) {
        lo -= hi - sampleRate_ / 2.0;
        hi = sampleRate_ / 2.0;
      }
    }
    const double logLo = SafeLog(lo);
    const double logHi = SafeLog(hi);
    const double peak = band.amount * band.gainDb;
    for (int k = std::max(BinOf(lo), 0); k <= std::min(BinOf(hi), last_); ++k) {
      const double f = LogFrequency(k);
      if (f <= logLo || f >= logHi) continue;
      out_[k] += static_cast<float>(
          peak * 0.5 * (1.0 - std::cos(2.0 * std::numbers::pi * (f - logLo) / (logHi - logLo))));
    }
  }

  void DrawCut(double amount, double start, double end, int first, int last) {
    for (int k = std::max(first, 0); k <= last; ++k) {
      out_[k] += static_cast<float>(amount * CutDb((LogFrequency(k) - start) / (end - start)));
    }
  }

  void DrawShelf(double gainDb, double start, double end) {
    for (int k = 0; k <= last_; ++k) {
      out_[k] +=
          static_cast<float>(gainDb * ShelfFraction((LogFrequency(k) - start) / (end - start)));
    }
  }

  float* out_;
  unsigned n_;
  double sampleRate_;
  int last_;
};

}  // namespace

void Fir::TargetFromBands(const FirBand* bands, unsigned count, float* out, unsigned n,
                          float sampleRate, bool inDb) {
  const auto bins = static_cast<int>(n / 2 + 1);
  std::fill(out, out + bins, 0.0f);
  BandCanvas canvas(out, n, sampleRate);
  for (unsigned b = 0; b < count; ++b) {
    canvas.Draw(bands[b]);
  }
  if (inDb) return;
  std::transform(out, out + bins, out, [](float db) {
    return db < kSilenceDb ? 0.0f : static_cast<float>(std::exp(db * kDbToLn));
  });
}

}  // namespace DSP
