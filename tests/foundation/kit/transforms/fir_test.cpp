// FIR filters against direct convolution of the upsampled signal.

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "foundation/kit/transforms/fir.h"

namespace {

// Runs the FIR functions on random signals and compares them with Reference, a plain
// double-precision sum over an explicitly upsampled input. Random supplies both taps and samples
// from fixed seeds, so a run repeats exactly. A filter state remembers past input between calls,
// so consecutive calls on one state must take consecutive blocks, and each way of running gets its
// own state. The last test covers arguments that must be refused.
std::vector<double> Random(std::size_t n, unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> uniform(-1.0, 1.0);
  std::vector<double> v(n);
  // The round trip through float leaves doubles that a float holds exactly, so the float copies of
  // taps and samples equal the double ones and no input rounding enters the comparison.
  for (double& x : v)
    x = static_cast<double>(static_cast<float>(uniform(random)));
  return v;
}

// One iteration reads `down` inputs and writes `up` outputs. Reference stays inside its buffer
// only while upPhase < up and downPhase < down.
struct Rates {
  int up;
  int down;
  int upPhase;
  int downPhase;
};

// x upsampled (x[n] at U n + upPhase, zeros between), convolved with h and
// taken at D j + downPhase.
std::vector<double> Reference(const std::vector<double>& h, const std::vector<double>& x,
                              Rates rates, std::size_t outputs) {
  std::vector<double> upsampled(x.size() * rates.up, 0.0);
  for (std::size_t n = 0; n < x.size(); ++n)
    upsampled[rates.up * n + rates.upPhase] = x[n];
  std::vector<double> y(outputs);
  for (std::size_t j = 0; j < outputs; ++j) {
    // With up 3, down 2 and both phases 1, samples land at 1, 4, 7 and outputs are taken at 1, 3,
    // 5. So y[0] = h[0] x[0], y[1] = h[2] x[0] and y[2] = h[1] x[1] + h[4] x[0].
    const std::size_t at = rates.down * j + rates.downPhase;
    double sum = 0.0;
    // Stopping at k = at keeps the unsigned index from wrapping and treats everything before the
    // first sample as zero, like a filter started with a null delay line.
    for (std::size_t k = 0; k < h.size() && k <= at; ++k)
      sum += h[k] * upsampled[at - k];
    y[j] = sum;
  }
  return y;
}

void ExpectClose(const std::vector<float>& actual, const std::vector<double>& expected) {
  // A fatal assertion leaves only this helper, so the calling test goes on. Checking the sizes
  // first keeps the loop below within both vectors.
  ASSERT_EQ(actual.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i)
    ASSERT_NEAR(actual[i], expected[i], 1e-5) << "output " << i;
}

TEST(FirTest, SingleRateFiltersAreDirectConvolution) {
  for (int taps : {1, 5, 16}) {
    SCOPED_TRACE(testing::Message() << taps << " taps");
    const std::vector<double> h = Random(taps, taps);
    const std::vector<double> x = Random(120, 50 + taps);
    // Factors of 1 and phases of 0 reduce Reference to ordinary convolution, one output per input.
    const std::vector<double> expected = Reference(h, x, {1, 1, 0, 0}, x.size());
    const std::vector<float> hf(h.begin(), h.end());
    const std::vector<float> xf(x.begin(), x.end());

    IPP::FIRState_Float* blocks = nullptr;
    IPP::FIRState_Float* inPlace = nullptr;
    IPP::FIRState_Float* single = nullptr;
    IPP::FIRInitAlloc_Float(&blocks, hf.data(), taps, nullptr);
    IPP::FIRInitAlloc_Float(&inPlace, hf.data(), taps, nullptr);
    IPP::FIRInitAlloc_Float(&single, hf.data(), taps, nullptr);
    ASSERT_NE(blocks, nullptr);
    std::vector<float> out(x.size());
    // The 120 samples are split 50 + 70, so the second call is right only if the state kept the
    // end of the first block. The Auto variant takes its count after the pointers.
    IPP::FIRFilter_Float(50, xf.data(), out.data(), blocks);
    IPP::FIRFilterAuto_Float(xf.data() + 50, out.data() + 50, 70, blocks);
    ExpectClose(out, expected);
    std::vector<float> data = xf;
    IPP::FIRFilterInPlace_Float(33, data.data(), inPlace);
    // Source and destination are the same here, so this variant is also checked for overwriting
    // its own input.
    IPP::FIRFilterAuto_Float(data.data() + 33, data.data() + 33, 87, inPlace);
    ExpectClose(data, expected);
    std::vector<float> one;
    one.reserve(xf.size());
    for (float v : xf)
      one.push_back(IPP::FIRFilterOne_Float(v, single));
    ExpectClose(one, expected);
    IPP::FIRFree_Float(blocks);
    IPP::FIRFree_Float(inPlace);
    IPP::FIRFree_Float(single);

    // The double filter gets the unconverted taps and samples, which allows a far tighter bound
    // than the float runs.
    IPP::FIRState_Double* twin = nullptr;
    IPP::FIRInitAlloc_Double(&twin, h.data(), taps, nullptr);
    std::vector<double> outDouble(x.size());
    IPP::FIRFilter_Double(static_cast<int>(x.size()), x.data(), outDouble.data(), twin);
    for (std::size_t i = 0; i < x.size(); ++i)
      ASSERT_NEAR(outDouble[i], expected[i], 1e-12);
    IPP::FIRFree_Double(twin);
  }
}

TEST(FirTest, MultiRateFiltersResampleThroughTheTaps) {
  for (const Rates rates :
       {Rates{2, 1, 0, 0}, {2, 1, 1, 0}, {1, 3, 0, 2}, {3, 2, 1, 1}, {4, 3, 3, 0}}) {
    SCOPED_TRACE(testing::Message() << "up " << rates.up << " phase " << rates.upPhase << ", down "
                                    << rates.down << " phase " << rates.downPhase);
    const std::vector<double> h = Random(11, 3);
    const int iterations = 40;
    // Forty iterations need 40 * down inputs and give 40 * up outputs: for 3 up and 2 down, 80 in
    // and 120 out.
    const std::vector<double> x = Random(static_cast<std::size_t>(iterations) * rates.down, 4);
    const std::vector<double> expected =
        Reference(h, x, rates, static_cast<std::size_t>(iterations) * rates.up);
    const std::vector<float> hf(h.begin(), h.end());
    const std::vector<float> xf(x.begin(), x.end());

    IPP::FIRState_Float* allocated = nullptr;
    IPP::FIRMRInitAlloc_Float(&allocated, rates.up, rates.down, hf.data(), 11, nullptr,
                              rates.upPhase, rates.downPhase);
    ASSERT_NE(allocated, nullptr);
    std::vector<float> out(expected.size());
    // The count is in iterations, not samples. At 3 up and 2 down, 15 iterations read 30 inputs
    // and write 45 outputs, which is where the next call has to start.
    IPP::FIRFilter_Float(15, xf.data(), out.data(), allocated);
    IPP::FIRFilter_Float(25, xf.data() + 15 * rates.down, out.data() + 15 * rates.up, allocated);
    ExpectClose(out, expected);
    IPP::FIRMRFree_Float(allocated);

    // The same filter in caller memory at an odd address, run in place.
    const int bytes = IPP::FIRMRGetStateSize_Float(11, rates.up, rates.down);
    ASSERT_GT(bytes, 0);
    // The extra byte makes room for the offset of one passed to the init call below.
    std::vector<std::uint8_t> memory(static_cast<std::size_t>(bytes) + 1);
    IPP::FIRState_Float* placed = nullptr;
    IPP::FIRMRInit_Float(&placed, rates.up, rates.down, hf.data(), 11, rates.upPhase,
                         rates.downPhase, memory.data() + 1);
    ASSERT_NE(placed, nullptr);
    // In place, the buffer must hold the larger of input and output: 2 up, 1 down turns 40 samples
    // into 80, while 1 up, 3 down turns 120 into 40.
    std::vector<float> data(std::max(xf.size(), expected.size()));
    std::copy(xf.begin(), xf.end(), data.begin());
    IPP::FIRFilterInPlace_Float(iterations, data.data(), placed);
    // Where down exceeds up, this drops the leftovers behind the last output.
    data.resize(expected.size());
    ExpectClose(data, expected);
    IPP::FIRMRFree_Float(placed);
  }
}

// A filter started from another's delay line goes on where the other would;
// new taps act from the next sample.
TEST(FirTest, DelayLineAndTapsCanBeExchanged) {
  const std::vector<double> h = Random(7, 21);
  const std::vector<double> x = Random(60, 22);
  IPP::FIRState_Double* first = nullptr;
  IPP::FIRMRInitAlloc_Double(&first, 2, 3, h.data(), 7, nullptr, 1, 2);
  std::vector<double> out(40);
  // Ten iterations at 2 up, 3 down use 30 inputs and fill 20 outputs, so both continuations below
  // start at x + 30.
  IPP::FIRFilter_Double(10, x.data(), out.data(), first);
  std::vector<double> delay(3);  // ceil((7 - 1) / 2)
  IPP::FIRGetDelayLine_Double(first, delay.data());
  IPP::FIRState_Double* second = nullptr;
  IPP::FIRMRInitAlloc_Double(&second, 2, 3, h.data(), 7, delay.data(), 1, 2);
  std::vector<double> a(20), b(20);
  IPP::FIRFilter_Double(10, x.data() + 30, a.data(), first);
  IPP::FIRFilter_Double(10, x.data() + 30, b.data(), second);
  // Exact equality is meant: both states apply the same taps to the same history and input.
  EXPECT_EQ(a, b);

  const std::vector<double> other = Random(7, 23);
  IPP::FIRSetTaps_Double(first, other.data());
  // Null clears the history. Otherwise the first outputs would still contain earlier input, while
  // Reference starts from silence.
  IPP::FIRSetDelayLine_Double(first, nullptr);
  IPP::FIRFilter_Double(20, x.data(), out.data(), first);
  const std::vector<double> expected = Reference(other, x, {2, 3, 1, 2}, 40);
  for (std::size_t i = 0; i < out.size(); ++i)
    EXPECT_NEAR(out[i], expected[i], 1e-12) << i;
  IPP::FIRMRFree_Double(first);
  IPP::FIRMRFree_Double(second);
}

TEST(FirTest, RefusesEmptyTapsAndFactors) {
  const float taps[3] = {1, 2, 3};
  IPP::FIRState_Float* state = nullptr;
  IPP::FIRInitAlloc_Float(&state, taps, 0, nullptr);
  EXPECT_EQ(state, nullptr);
  IPP::FIRMRInitAlloc_Float(&state, 0, 1, taps, 3, nullptr, 0, 0);
  EXPECT_EQ(state, nullptr);
  // Phase 2 is just out of range for an up factor of 2, which allows 0 and 1.
  IPP::FIRMRInitAlloc_Float(&state, 2, 1, taps, 3, nullptr, 2, 0);
  EXPECT_EQ(state, nullptr);
  EXPECT_EQ(IPP::FIRMRGetStateSize_Float(3, 1, 0), 0);
}

}  // namespace
