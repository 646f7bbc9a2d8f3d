// The band input's frame reads, across the end of its rings, against the
// plain formula; and its kernels on every instruction set.
#include "vocoder/hop/band_input.h"

#include <gtest/gtest.h>
#include <hwy/targets.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "tests/support/every_target.h"
#include "vocoder/hop/band_input_kernels.h"

namespace vmOskel_v1_2 {
namespace {

float Signal(std::int64_t p) {
  return static_cast<float>(std::sin(0.37 * static_cast<double>(p)) + 0.001 * (p % 7));
}

float Window(int k) {
  return static_cast<float>(0.5 + 0.5 * std::cos(0.05 * k));
}

// One band (no crossover), so ring 0 holds the input itself: frame p at ring
// index p mod RingLength(). 1000 Hz with blocks of 100 gives rings of 1100.
class BandInputTest : public EveryTarget {
 protected:
  void SetUp() override {
    EveryTarget::SetUp();
    input.Init(1, 1000, 100, true);
    std::vector<float> block(100);
    float* rows[1] = {block.data()};
    for (std::int64_t first = 0; first < 1500; first += 100) {
      for (int i = 0; i < 100; ++i)
        block[static_cast<std::size_t>(i)] = Signal(first + i);
      input.Write(rows, 100);
    }
  }

  BandInput input;
};

INSTANTIATE_TEST_SUITE_P(AllTargets, BandInputTest,
                         testing::ValuesIn(hwy::SupportedAndGeneratedTargets()), TargetName);

// The grain of a frame that straddles the end of the ring (ring indices 1073
// to 1136), and of one that does not, with a gain other than 1: each product
// rounded, scaled in double and added to what the buffer held.
TEST_P(BandInputTest, AddBandGrainFollowsThePlainFormula) {
  ASSERT_EQ(input.RingLength(), 1100);
  constexpr int kLength = 64;
  constexpr int kHalf = kLength / 2;
  constexpr int kFftSize = 128;
  std::vector<float> window(kLength);
  for (int k = 0; k < kLength; ++k)
    window[static_cast<std::size_t>(k)] = Window(k);
  for (const std::int64_t centre : {1105, 1131, 1350}) {
    for (const float gain : {1.0f, 0.5f, 0.3f}) {
      if (centre == 1350 && gain == 1.0f) continue;  // the fused path, tested below
      std::vector<float> buffer(kFftSize, 0.25f);
      std::vector<float> expected = buffer;
      for (int k = 0; k < kHalf; ++k) {
        const auto grain = [&](std::int64_t p, int w) {
          return static_cast<float>(static_cast<double>(Signal(p) * window[w]) * gain);
        };
        expected[k] += grain(centre + k, kHalf + k);
        expected[kFftSize - kHalf + k] += grain(centre - kHalf + k, k);
      }
      input.AddBandGrain(0, 0, centre, kLength, window.data(), gain, kFftSize, buffer.data());
      for (int i = 0; i < kFftSize; ++i)
        ASSERT_EQ(buffer[i], expected[i]) << "centre " << centre << " gain " << gain << " at " << i;
    }
  }
}

// A frame inside the ring with a gain of 1 is one multiply-add per sample.
TEST_P(BandInputTest, AddBandGrainOfUnitGainInsideTheRing) {
  constexpr int kLength = 64;
  std::vector<float> window(kLength);
  for (int k = 0; k < kLength; ++k)
    window[static_cast<std::size_t>(k)] = Window(k);
  std::vector<float> buffer(kLength, 0.25f);
  input.AddBandGrain(0, 0, 1350, kLength, window.data(), 1.0f, kLength, buffer.data());
  for (int k = 0; k < kLength; ++k) {
    const std::int64_t p = k < kLength / 2 ? 1350 + k : 1350 - kLength + k;
    const int w = k < kLength / 2 ? kLength / 2 + k : k - kLength / 2;
    EXPECT_NEAR(buffer[k], 0.25 + static_cast<double>(Signal(p)) * window[w], 1e-6) << k;
  }
}

// Every count up to past two of the widest vectors, so that whole vectors and
// the remainder are both covered: the same bits as the scalar formula.
TEST_P(BandInputTest, AddScaledProductsEqualsTheScalarFormula) {
  std::vector<float> a(40), b(40);
  for (std::size_t i = 0; i < a.size(); ++i) {
    a[i] = Signal(static_cast<std::int64_t>(i)) * 3.1f;
    b[i] = Window(static_cast<int>(i)) / 7.0f;
  }
  for (const double gain : {1.0, 0.5, 0.123456789}) {
    for (std::size_t count = 0; count <= a.size(); ++count) {
      std::vector<float> dst(count + 1, 0.75f);
      band_input::AddScaledProducts(count, a.data(), b.data(), gain, dst.data());
      for (std::size_t i = 0; i < count; ++i) {
        const float scaled = static_cast<float>(static_cast<double>(a[i] * b[i]) * gain);
        ASSERT_EQ(dst[i], 0.75f + scaled) << "count " << count << " at " << i;
      }
      EXPECT_EQ(dst[count], 0.75f) << "wrote past " << count;
    }
  }
}

// Whether a target's multiply-adds are fused (x86 from AVX2 on).
bool FusesMultiplyAdds(std::int64_t target) {
  return (target & (HWY_AVX2 | HWY_AVX3 | HWY_AVX3_DL)) != 0;
}

// Every band count and every count up to past two of the widest vectors: the
// band sums, windowed or not, and the sums of the bands' products, fused or
// rounded on their own, are the bits of the plain formulas in band order.
TEST_P(BandInputTest, BandSumsEqualThePlainFormula) {
  constexpr std::size_t kCount = 40;
  std::vector<std::vector<float>> bands(4, std::vector<float>(kCount));
  std::vector<std::vector<float>> windows(4, std::vector<float>(kCount));
  for (std::size_t band = 0; band < 4; ++band) {
    for (std::size_t i = 0; i < kCount; ++i) {
      const auto p = static_cast<std::int64_t>(i + 50 * band);
      bands[band][i] = Signal(p) * (1.0f + 0.3f * static_cast<float>(band));
      windows[band][i] = Window(static_cast<int>(i + 7 * band)) / 3.0f;
    }
  }
  const float* bandRows[4] = {bands[0].data(), bands[1].data(), bands[2].data(), bands[3].data()};
  const float* windowRows[4] = {windows[0].data(), windows[1].data(), windows[2].data(),
                                windows[3].data()};
  const bool fuses = FusesMultiplyAdds(GetParam());
  for (int bandCount = 1; bandCount <= 4; ++bandCount) {
    for (std::size_t count = 0; count <= kCount; ++count) {
      std::vector<float> sum(count + 1, 0.75f);
      std::vector<float> windowed(count + 1, 0.75f);
      std::vector<float> fused(count + 1, 0.75f);
      std::vector<float> rounded(count + 1, 0.75f);
      band_input::SumBands(count, bandRows, bandCount, nullptr, sum.data());
      band_input::SumBands(count, bandRows, bandCount, windowRows[0], windowed.data());
      band_input::SumBandProducts(count, bandRows, windowRows, bandCount, true, fused.data());
      band_input::SumBandProducts(count, bandRows, windowRows, bandCount, false, rounded.data());
      for (std::size_t i = 0; i < count; ++i) {
        float plainSum = bands[0][i];
        float plainFused = 0.0f;
        float plainRounded = 0.0f;
        for (int band = 0; band < bandCount; ++band) {
          const auto b = static_cast<std::size_t>(band);
          if (band > 0) plainSum += bands[b][i];
          const float product = bands[b][i] * windows[b][i];
          plainFused =
              fuses ? std::fma(bands[b][i], windows[b][i], plainFused) : plainFused + product;
          plainRounded += product;
        }
        ASSERT_EQ(sum[i], plainSum) << bandCount << " bands, count " << count << " at " << i;
        ASSERT_EQ(windowed[i], windows[0][i] * plainSum) << bandCount << " bands at " << i;
        ASSERT_EQ(fused[i], plainFused) << bandCount << " bands, count " << count << " at " << i;
        ASSERT_EQ(rounded[i], plainRounded) << bandCount << " bands at " << i;
      }
      for (const std::vector<float>* row : {&sum, &windowed, &fused, &rounded})
        ASSERT_EQ((*row)[count], 0.75f) << "wrote past " << count;
    }
  }
}

// Four bands at 8000 Hz: the sums of a few frames either side of the rings
// end (8100 frames) are the input (the bands add up to it), and the same
// numbers as the frame read that sums the bands band by band.
TEST(BandInputBands, SumChannelsAddsTheBandsAcrossTheRingEnd) {
  BandInput input;
  input.Init(2, 8000, 100, false);
  ASSERT_EQ(input.RingLength(), 8100);
  std::vector<float> left(100), right(100);
  float* rows[2] = {left.data(), right.data()};
  for (std::int64_t first = 0; first < 17000; first += 100) {
    for (int i = 0; i < 100; ++i) {
      left[static_cast<std::size_t>(i)] = Signal(first + i);
      right[static_cast<std::size_t>(i)] = 0.5f * Signal(3 * (first + i));
    }
    input.Write(rows, 100);
  }
  ASSERT_EQ(input.InputCount(), 17000 - input.CrossoverLatency());
  for (const std::int64_t first : {8090, 8096, 8100, 12000}) {
    constexpr int kCount = 8;
    std::vector<float> sumLeft(kCount), sumRight(kCount), frame(2 * kCount);
    float* out[2] = {sumLeft.data(), sumRight.data()};
    input.SumChannels(first, kCount, out);
    input.SumBandFrame(0, first + kCount, 2 * kCount, frame.data());
    for (int i = 0; i < kCount; ++i) {
      EXPECT_EQ(sumLeft[i], frame[i]) << first << " + " << i;
      EXPECT_NEAR(sumLeft[i], Signal(first + i), 1e-5) << first << " + " << i;
      EXPECT_NEAR(sumRight[i], 0.5f * Signal(3 * (first + i)), 1e-5) << first << " + " << i;
    }
  }

  // The windowed frame read is the band sum times the window; the grains of
  // all four bands at once are what clearing the buffer and adding each
  // band's grain gives, inside the rings and across their end (8100).
  constexpr int kLength = 64;
  constexpr int kFftSize = 96;
  std::vector<std::vector<float>> windows(4, std::vector<float>(kLength));
  for (std::size_t band = 0; band < 4; ++band) {
    for (int k = 0; k < kLength; ++k)
      windows[band][static_cast<std::size_t>(k)] = Window(k * static_cast<int>(band + 1));
  }
  const float* windowRows[4] = {windows[0].data(), windows[1].data(), windows[2].data(),
                                windows[3].data()};
  for (const std::int64_t centre : {8070, 8100, 8131, 12000}) {
    std::vector<float> frame(kLength), windowed(kLength);
    input.SumBandFrame(1, centre, kLength, frame.data());
    input.SumBandFrame(1, centre, kLength, windowed.data(), windows[0].data());
    for (int k = 0; k < kLength; ++k) {
      const auto i = static_cast<std::size_t>(k);
      ASSERT_EQ(windowed[i], windows[0][i] * frame[i]) << centre << " at " << k;
    }
    std::vector<float> expected(kFftSize, 0.0f);
    for (int band = 0; band < 4; ++band) {
      input.AddBandGrain(1, band, centre, kLength, windowRows[band], 1.0f, kFftSize,
                         expected.data());
    }
    std::vector<float> grains(kFftSize, 0.75f);
    input.WindowBandGrains(1, centre, kLength, windowRows, kFftSize, grains.data());
    for (int i = 0; i < kFftSize; ++i)
      ASSERT_EQ(grains[i], expected[i]) << centre << " at " << i;
  }
}

}  // namespace
}  // namespace vmOskel_v1_2
