#include "foundation/kit/transforms/mdct.h"

#include <cassert>
#include <cmath>
#include <complex>
#include <cstddef>
#include <memory>
#include <numbers>
#include <optional>
#include <vector>

#include "foundation/kit/transforms/plain_fft.h"

namespace IPP {
namespace {

// The type-IV cosine transform C[k] = sum_{n < N} u[n] cos(pi / N (n + 1/2)(k + 1/2))
// that both directions reduce to. For N a power of two it pairs the even and the
// reversed odd inputs into N/2 complex points, turns them, runs an N/2-point
// complex FFT and turns the result; N = 6 and 18 are summed directly.
class CosineTransformIV {
 public:
  explicit CosineTransformIV(std::size_t n) : n_(n) {
    const double pi = std::numbers::pi;
    if ((n & (n - 1)) == 0) {
      int order = 0;
      while ((std::size_t{2} << order) < n)
        ++order;
      fft_.emplace(order);
      for (std::size_t j = 0; j < n / 2; ++j) {
        pre_.push_back(std::polar(1.0, -pi * static_cast<double>(j) / static_cast<double>(n)));
        post_.push_back(
            std::polar(1.0, -pi * (static_cast<double>(j) + 0.25) / static_cast<double>(n)));
      }
    } else {
      for (std::size_t k = 0; k < n; ++k)
        for (std::size_t j = 0; j < n; ++j)
          table_.push_back(static_cast<float>(
              std::cos(pi / static_cast<double>(n) * (static_cast<double>(j) + 0.5) *
                       (static_cast<double>(k) + 0.5))));
    }
  }

  std::size_t Points() const { return n_; }
  // Floats of scratch a transform uses.
  std::size_t ScratchFloats() const { return fft_ ? 2 * n_ : 0; }

  void Run(const float* u, float* c, float* scratch) const {
    if (!fft_) {
      for (std::size_t k = 0; k < n_; ++k) {
        double sum = 0.0;
        for (std::size_t j = 0; j < n_; ++j)
          sum += double{u[j]} * table_[k * n_ + j];
        c[k] = static_cast<float>(sum);
      }
      return;
    }
    // t[j] = (u[2j] + i u[N-1-2j]) exp(-i pi j / N); after the FFT, bin k turned
    // by exp(-i pi (k + 1/4) / N) has C[2k] as its real part and -C[N-1-2k] as
    // its imaginary part.
    const std::size_t half = n_ / 2;
    const detail::Split<float> a{scratch, scratch + half};
    const detail::Split<float> b{scratch + n_, scratch + n_ + half};
    for (std::size_t j = 0; j < half; ++j) {
      const std::complex<double> t = std::complex<double>(u[2 * j], u[n_ - 1 - 2 * j]) * pre_[j];
      a.re[j] = static_cast<float>(t.real());
      a.im[j] = static_cast<float>(t.imag());
    }
    const detail::Split<float> z = fft_->Transform(a, b);
    for (std::size_t k = 0; k < half; ++k) {
      const std::complex<double> y = std::complex<double>(z.re[k], z.im[k]) * post_[k];
      c[2 * k] = static_cast<float>(y.real());
      c[n_ - 1 - 2 * k] = static_cast<float>(-y.imag());
    }
  }

 private:
  std::size_t n_;
  std::optional<detail::ComplexFftPlain<float>> fft_;
  std::vector<std::complex<double>> pre_;
  std::vector<std::complex<double>> post_;
  std::vector<float> table_;
};

bool ValidLength(int length) {
  return length == 12 || length == 36 || (length >= 32 && (length & (length - 1)) == 0);
}

}  // namespace

struct MDCTState_Forward {
  explicit MDCTState_Forward(int length) : dct(static_cast<std::size_t>(length) / 2) {}
  CosineTransformIV dct;
};

struct MDCTState_Inverse {
  explicit MDCTState_Inverse(int length) : dct(static_cast<std::size_t>(length) / 2) {}
  CosineTransformIV dct;
};

namespace {

template <class State>
void InitAlloc(State** setUp, int length) {
  assert(setUp != nullptr);
  if (ValidLength(length)) *setUp = std::make_unique<State>(length).release();
}

// The folded input and the transform's scratch.
std::size_t ScratchFloats(const CosineTransformIV& dct) {
  return dct.Points() + dct.ScratchFloats();
}

}  // namespace

void MDCTInitAlloc_Forward(MDCTState_Forward** setUp, int length) {
  InitAlloc(setUp, length);
}
void MDCTInitAlloc_Inverse(MDCTState_Inverse** setUp, int length) {
  InitAlloc(setUp, length);
}

void MDCTGetBufSize_Forward(const MDCTState_Forward* setUp, int* bytes) {
  assert(setUp != nullptr && bytes != nullptr);
  *bytes = static_cast<int>(ScratchFloats(setUp->dct) * sizeof(float));
}
void MDCTGetBufSize_Inverse(const MDCTState_Inverse* setUp, int* bytes) {
  assert(setUp != nullptr && bytes != nullptr);
  *bytes = static_cast<int>(ScratchFloats(setUp->dct) * sizeof(float));
}

// With the quarters a, b, c, d of the input, the forward transform is the
// type-IV transform of (-c_r - d, a - b_r), _r reading a quarter backwards.
void MDCTForward_Float(const float* src, float* dst, const MDCTState_Forward* setUp) {
  assert(src != nullptr && dst != nullptr && setUp != nullptr && src != dst);
  const std::size_t n = setUp->dct.Points();
  std::vector<float> scratch(ScratchFloats(setUp->dct));
  float* folded = scratch.data();
  for (std::size_t j = 0; j < n / 2; ++j) {
    folded[j] = -src[3 * n / 2 - 1 - j] - src[3 * n / 2 + j];
    folded[n / 2 + j] = src[j] - src[n - 1 - j];
  }
  setUp->dct.Run(folded, dst, scratch.data() + n);
}

// The inverse unfolds v, the type-IV transform of the coefficients, into
// (v2, -v2_r, -v1_r, -v1) 2 / N for the halves v1, v2 of v.
void MDCTInverse_Float(const float* src, float* dst, const MDCTState_Inverse* setUp) {
  assert(src != nullptr && dst != nullptr && setUp != nullptr && src != dst);
  const std::size_t n = setUp->dct.Points();
  std::vector<float> scratch(ScratchFloats(setUp->dct));
  float* v = scratch.data();
  setUp->dct.Run(src, v, scratch.data() + n);
  const float scale = 2.0f / static_cast<float>(n);
  const std::size_t half = n / 2;
  for (std::size_t j = 0; j < half; ++j) {
    dst[j] = scale * v[half + j];
    dst[half + j] = -scale * v[n - 1 - j];
    dst[n + j] = -scale * v[half - 1 - j];
    dst[3 * half + j] = -scale * v[j];
  }
}

void MDCTFree_Forward(MDCTState_Forward* setUp) {
  std::unique_ptr<MDCTState_Forward> owned(setUp);
}
void MDCTFree_Inverse(MDCTState_Inverse* setUp) {
  std::unique_ptr<MDCTState_Inverse> owned(setUp);
}

}  // namespace IPP
