// The real float transform against a direct double-precision DFT, on every
// instruction set the processor runs, in place and out of place, on arrays and
// work buffers at addresses that are no multiple of a vector.

#include <gtest/gtest.h>
#include <hwy/targets.h>

#include <algorithm>
#include <complex>
#include <cstdint>
#include <random>
#include <thread>
#include <vector>

#include "foundation/kit/transforms/fft.h"
#include "tests/foundation/kit/transforms/reference_dft.h"
#include "tests/support/every_target.h"

namespace {

using oskel_test::RelativeRmsError;
using Complex = std::complex<double>;

// The bound on the relative RMS error of one float transform.
constexpr double kFloatTolerance = 3e-7;

// Where a transform reads and writes: out of place or in place, with the data
// and the work buffer shifted from the start of their blocks.
struct Placement {
  bool inPlace;
  std::size_t dataOffsetFloats;
  std::size_t bufferOffsetBytes;
};

constexpr Placement kPlacements[] = {{false, 0, 0}, {true, 1, 3}, {false, 3, 1}};

// A set-up of the running instruction set with a work buffer of its own size.
class RealFft {
 public:
  explicit RealFft(int order) : points_(std::size_t{1} << order) {
    IPP::FFTInitAlloc_Float(&setUp_, order);
    int bytes = -1;
    IPP::FFTGetBufSize_Float(setUp_, &bytes);
    bytes_ = static_cast<std::size_t>(bytes);
  }
  RealFft(const RealFft&) = delete;
  RealFft& operator=(const RealFft&) = delete;
  ~RealFft() { IPP::FFTFree_Float(setUp_); }

  // A one-point transform has the single bin 0.
  std::size_t PackedValues() const { return points_ == 1 ? 2 : points_ + 2; }

  std::vector<float> Forward(const std::vector<float>& x, Placement where = {}) const {
    return Run(x, PackedValues(), where, true);
  }
  std::vector<float> Inverse(const std::vector<float>& spectrum, Placement where = {}) const {
    return Run(spectrum, points_, where, false);
  }

 private:
  std::vector<float> Run(const std::vector<float>& in, std::size_t outCount, Placement where,
                         bool forward) const {
    const std::size_t span = std::max(in.size(), outCount) + where.dataOffsetFloats;
    std::vector<float> src(span, -7.0f);
    std::vector<float> dst(span, -7.0f);
    std::copy(in.begin(), in.end(), src.begin() + where.dataOffsetFloats);
    float* from = src.data() + where.dataOffsetFloats;
    float* to = where.inPlace ? from : dst.data() + where.dataOffsetFloats;
    std::vector<std::uint8_t> work(bytes_ + where.bufferOffsetBytes);
    std::uint8_t* buffer = bytes_ == 0 ? nullptr : work.data() + where.bufferOffsetBytes;
    if (forward) {
      IPP::FFTForward_Float(from, to, setUp_, buffer);
    } else {
      IPP::FFTInverse_Float(from, to, setUp_, buffer);
    }
    return std::vector<float>(to, to + outCount);
  }

  std::size_t points_;
  std::size_t bytes_ = 0;
  IPP::FFTState_Float* setUp_ = nullptr;
};

std::vector<Complex> Bins(const std::vector<float>& packed, const std::vector<std::size_t>& ks) {
  std::vector<Complex> bins;
  bins.reserve(ks.size());
  for (std::size_t k : ks)
    bins.emplace_back(packed[2 * k], packed[2 * k + 1]);
  return bins;
}

// Bins 0 .. N/2 of a full spectrum, packed as floats.
std::vector<float> Packed(const std::vector<Complex>& spectrum) {
  std::vector<float> packed;
  for (std::size_t k = 0; k <= spectrum.size() / 2; ++k) {
    packed.push_back(static_cast<float>(spectrum[k].real()));
    packed.push_back(static_cast<float>(spectrum[k].imag()));
  }
  return packed;
}

class FftFloatTest : public ::testing::Test {
 protected:
  void TearDown() override { hwy::SetSupportedTargetsForTest(0); }
};

// Every order up to 13 against the full DFT, both directions.
TEST_F(FftFloatTest, MatchesDirectDftOnEveryInstructionSet) {
  for (int order = 0; order <= 13; ++order) {
    const std::size_t n = std::size_t{1} << order;
    const std::vector<float> x = oskel_test::RandomSamples<float>(n, 100 + order);
    const std::vector<Complex> reference = oskel_test::Dft(oskel_test::ToComplex(x), -1);
    std::vector<std::size_t> bins(n / 2 + 1);
    for (std::size_t k = 0; k < bins.size(); ++k)
      bins[k] = k;
    const std::vector<Complex> expected(reference.begin(), reference.begin() + bins.size());
    for (int64_t target : AllInstructionSets()) {
      hwy::SetSupportedTargetsForTest(target);
      const RealFft fft(order);
      for (const Placement& where : kPlacements) {
        SCOPED_TRACE(testing::Message() << "order " << order << " on " << hwy::TargetName(target)
                                        << (where.inPlace ? ", in place" : ", out of place"));
        const std::vector<float> spectrum = fft.Forward(x, where);
        EXPECT_LE(RelativeRmsError(Bins(spectrum, bins), expected), kFloatTolerance);
        EXPECT_EQ(spectrum[1], 0.0f);
        EXPECT_EQ(spectrum.back(), 0.0f);
        EXPECT_LE(RelativeRmsError(fft.Inverse(Packed(reference), where), x), kFloatTolerance);
      }
    }
  }
}

// Large orders against the direct DFT at a sample of bins, and through a round
// trip, which adds the errors of two transforms. Order 22 is beyond the vector
// kernels' plans and runs the same plain code on every instruction set.
TEST_F(FftFloatTest, LargeOrdersMatchDirectDftAtSampledBins) {
  struct LargeCase {
    int order;
    bool everyInstructionSet;
  };
  for (const auto [order, everyInstructionSet] : {LargeCase{16, true}, {20, true}, {22, false}}) {
    const std::size_t n = std::size_t{1} << order;
    const std::vector<float> x = oskel_test::RandomSamples<float>(n, 200 + order);
    const auto complexX = oskel_test::ToComplex(x);
    std::vector<std::size_t> bins = {0, 1, 2, n / 4, n / 2 - 1, n / 2};
    std::mt19937 random(order);
    std::uniform_int_distribution<std::size_t> anyBin(0, n / 2);
    while (bins.size() < 40)
      bins.push_back(anyBin(random));
    std::vector<Complex> expected;
    expected.reserve(bins.size());
    for (std::size_t k : bins)
      expected.push_back(oskel_test::DftBin(complexX, k, -1));

    std::vector<int64_t> targets = AllInstructionSets();
    if (!everyInstructionSet) targets.resize(1);
    for (int64_t target : targets) {
      hwy::SetSupportedTargetsForTest(target);
      const RealFft fft(order);
      for (const Placement& where : {kPlacements[0], kPlacements[1]}) {
        SCOPED_TRACE(testing::Message() << "order " << order << " on " << hwy::TargetName(target)
                                        << (where.inPlace ? ", in place" : ", out of place"));
        const std::vector<float> spectrum = fft.Forward(x, where);
        EXPECT_LE(RelativeRmsError(Bins(spectrum, bins), expected), kFloatTolerance);
        EXPECT_LE(RelativeRmsError(fft.Inverse(spectrum, where), x), 2 * kFloatTolerance);
      }
    }
  }
}

TEST(FftFloatSetUpTest, AcceptsOrdersZeroToThirty) {
  for (int order : {-1, 31, 40}) {
    IPP::FFTState_Float* setUp = reinterpret_cast<IPP::FFTState_Float*>(&order);
    IPP::FFTInitAlloc_Float(&setUp, order);
    EXPECT_EQ(setUp, reinterpret_cast<IPP::FFTState_Float*>(&order)) << "order " << order;
  }
  for (int order : {0, 30}) {
    IPP::FFTState_Float* setUp = nullptr;
    IPP::FFTInitAlloc_Float(&setUp, order);
    ASSERT_NE(setUp, nullptr) << "order " << order;
    IPP::FFTFree_Float(setUp);
  }
}

// Small transforms need no work buffer; the others report one.
TEST(FftFloatSetUpTest, ReportsWorkBufferSize) {
  for (int order = 0; order <= 12; ++order) {
    IPP::FFTState_Float* setUp = nullptr;
    IPP::FFTInitAlloc_Float(&setUp, order);
    int bytes = -1;
    IPP::FFTGetBufSize_Float(setUp, &bytes);
    if (order <= 4) {
      EXPECT_EQ(bytes, 0) << "order " << order;
    } else {
      EXPECT_GE(bytes, 4 << order) << "order " << order;
    }
    IPP::FFTFree_Float(setUp);
  }
}

// Unscaled forward and 1/N inverse, in the packed layout.
TEST(FftFloatSetUpTest, ImpulseAndConstantGiveExactSpectra) {
  const RealFft fft(3);
  const std::vector<float> impulse = {1, 0, 0, 0, 0, 0, 0, 0};
  const std::vector<float> flat = {1, 0, 1, 0, 1, 0, 1, 0, 1, 0};
  EXPECT_EQ(fft.Forward(impulse), flat);
  EXPECT_EQ(fft.Inverse(flat), impulse);
  const std::vector<float> ones(8, 1.0f);
  const std::vector<float> dc = {8, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(fft.Forward(ones), dc);
}

// Without a work buffer the transform takes its own and gives the same result.
TEST(FftFloatSetUpTest, NullWorkBufferGivesTheSameSpectrum) {
  const int order = 10;
  const std::vector<float> x = oskel_test::RandomSamples<float>(1 << order, 5);
  const RealFft fft(order);
  IPP::FFTState_Float* setUp = nullptr;
  IPP::FFTInitAlloc_Float(&setUp, order);
  std::vector<float> spectrum((1 << order) + 2);
  IPP::FFTForward_Float(x.data(), spectrum.data(), setUp, nullptr);
  EXPECT_EQ(spectrum, fft.Forward(x));
  std::vector<float> back(1 << order);
  IPP::FFTInverse_Float(spectrum.data(), back.data(), setUp, nullptr);
  EXPECT_EQ(back, fft.Inverse(spectrum));
  IPP::FFTFree_Float(setUp);
}

// One set-up, many threads, each with its own data and work buffer.
TEST(FftFloatSetUpTest, OneSetUpServesThreadsAtOnce) {
  const int order = 11;
  const RealFft fft(order);
  constexpr int kThreads = 4;
  std::vector<std::vector<float>> inputs;
  std::vector<std::vector<float>> expected;
  for (int t = 0; t < kThreads; ++t) {
    inputs.push_back(oskel_test::RandomSamples<float>(1 << order, 40 + t));
    expected.push_back(fft.Forward(inputs.back()));
  }
  std::vector<int> mismatches(kThreads, 0);
  std::vector<std::thread> threads;
  threads.reserve(kThreads);
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 200; ++round)
        if (fft.Forward(inputs[t]) != expected[t]) ++mismatches[t];
    });
  }
  for (std::thread& thread : threads)
    thread.join();
  EXPECT_EQ(mismatches, std::vector<int>(kThreads, 0));
}

}  // namespace
