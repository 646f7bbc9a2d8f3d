// The MDCT against its defining sums, and frames that overlap-add back to the signal.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include "foundation/kit/transforms/mdct.h"

namespace {

// Compares the forward and inverse MDCT with directly evaluated cosine sums, then checks that
// windowed, overlapping frames add up to the original signal. Kernel is the cosine term shared by
// both directions, for sample n and coefficient k, with `half` being half the frame length. Mdct
// holds one state per direction for a single length: Forward turns a frame into half as many
// coefficients and Inverse turns those back into a full frame.
double Kernel(std::size_t n, std::size_t k, std::size_t half) {
  const double h = static_cast<double>(half);
  return std::cos(std::numbers::pi / h * (static_cast<double>(n) + 0.5 + h / 2) *
                  (static_cast<double>(k) + 0.5));
}

// Owns both states from construction to destruction. The length must be one the init calls accept,
// as nothing here checks for a null state.
class Mdct {
 public:
  explicit Mdct(int length) {
    IPP::MDCTInitAlloc_Forward(&forward_, length);
    IPP::MDCTInitAlloc_Inverse(&inverse_, length);
  }
  // A copy would hold the same two pointers, and both destructors would then free them.
  Mdct(const Mdct&) = delete;
  Mdct& operator=(const Mdct&) = delete;
  ~Mdct() {
    IPP::MDCTFree_Forward(forward_);
    IPP::MDCTFree_Inverse(inverse_);
  }
  // x must have exactly the length given to the constructor: the transform is passed no count and
  // takes it from the state.
  std::vector<float> Forward(const std::vector<float>& x) const {
    std::vector<float> out(x.size() / 2);
    IPP::MDCTForward_Float(x.data(), out.data(), forward_);
    return out;
  }
  std::vector<float> Inverse(const std::vector<float>& c) const {
    std::vector<float> out(c.size() * 2);
    IPP::MDCTInverse_Float(c.data(), out.data(), inverse_);
    return out;
  }

 private:
  IPP::MDCTState_Forward* forward_ = nullptr;
  IPP::MDCTState_Inverse* inverse_ = nullptr;
};

TEST(MdctTest, MatchesTheDefiningSums) {
  // Covers lengths with a factor of 3 (12 and 36) as well as powers of two.
  for (int length : {12, 36, 32, 64, 512}) {
    SCOPED_TRACE(testing::Message() << "length " << length);
    const std::size_t half = static_cast<std::size_t>(length) / 2;
    std::mt19937 random(length);
    std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
    std::vector<float> x(static_cast<std::size_t>(length));
    for (float& v : x)
      v = uniform(random);
    std::vector<float> c(half);
    for (float& v : c)
      v = uniform(random);
    const Mdct mdct(length);

    const std::vector<float> coefficients = mdct.Forward(x);
    for (std::size_t k = 0; k < half; ++k) {
      double sum = 0.0;
      for (std::size_t n = 0; n < x.size(); ++n)
        sum += x[n] * Kernel(n, k, half);
      // The forward sum is unscaled and its rounding error grows with the frame, hence the square
      // root: about 1.2e-4 at length 36.
      ASSERT_NEAR(coefficients[k], sum, 2e-5 * std::sqrt(length)) << "coefficient " << k;
    }
    // The input is independent random coefficients, not the forward result, so matching errors in
    // the two directions cannot cancel.
    const std::vector<float> samples = mdct.Inverse(c);
    for (std::size_t n = 0; n < x.size(); ++n) {
      double sum = 0.0;
      for (std::size_t k = 0; k < half; ++k)
        sum += c[k] * Kernel(n, k, half);
      // The inverse carries the factor 2 / half, which is 1/3 at length 12.
      ASSERT_NEAR(samples[n], 2 * sum / half, 4e-6) << "sample " << n;
    }
  }
}

// Sine-windowed frames half a frame apart, transformed forward and back and
// windowed again, add up to the signal wherever two frames cover it.
TEST(MdctTest, OverlappingFramesReconstructTheSignal) {
  for (int length : {36, 256}) {
    SCOPED_TRACE(testing::Message() << "length " << length);
    const std::size_t frame = static_cast<std::size_t>(length);
    const std::size_t hop = frame / 2;
    std::vector<float> window(frame);
    // Half a frame further on, the sine becomes a cosine, so the squared windows of two
    // overlapping frames sum to 1.
    for (std::size_t n = 0; n < frame; ++n)
      window[n] = static_cast<float>(std::sin(std::numbers::pi * (n + 0.5) / frame));
    std::vector<float> signal(hop * 8);
    for (std::size_t n = 0; n < signal.size(); ++n)
      signal[n] = static_cast<float>(std::sin(0.05 * n) + 0.3 * std::cos(0.71 * n));
    std::vector<double> sum(signal.size(), 0.0);
    const Mdct mdct(length);
    for (std::size_t start = 0; start + frame <= signal.size(); start += hop) {
      std::vector<float> x(frame);
      for (std::size_t n = 0; n < frame; ++n)
        x[n] = signal[start + n] * window[n];
      const std::vector<float> y = mdct.Inverse(mdct.Forward(x));
      // The second windowing completes the square. One frame alone does not return its input,
      // since half as many coefficients cannot hold it; the aliasing cancels only in the sum with
      // its neighbours.
      for (std::size_t n = 0; n < frame; ++n)
        sum[start + n] += y[n] * window[n];
    }
    // The first and last half frame are covered by one frame only and are skipped. At length 36
    // the signal has 144 samples and 18 to 125 are checked.
    for (std::size_t n = hop; n + hop < signal.size(); ++n)
      ASSERT_NEAR(sum[n], signal[n], 1e-5) << "sample " << n;
  }
}

TEST(MdctTest, RefusesOtherLengths) {
  // Being a power of two (16) or a multiple of 12 (24, 48) is not enough for a length to be
  // accepted.
  for (int length : {0, 16, 24, 48, 100}) {
    IPP::MDCTState_Forward* forward = nullptr;
    IPP::MDCTInitAlloc_Forward(&forward, length);
    EXPECT_EQ(forward, nullptr) << "length " << length;
  }
}

}  // namespace
