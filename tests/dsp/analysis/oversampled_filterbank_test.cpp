/*
 * Checks the oversampled filterbank against a direct DFT and against its own input. Analyze turns
 * every whole hop of input into one spectrum of the newest window of samples, and Synthesize
 * overlaps such spectra back into audio. The tests feed fixed noise through calls of varying
 * length, because the history kept between calls must make the result independent of how the input
 * is cut up. They also cover the derived sizes, the window shapes, input that is not a whole
 * number of hops, and clearing the history.
 */
#include "dsp/analysis/oversampled_filterbank.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "tests/dsp/analysis/analysis_signals.h"

namespace DSP {
namespace {

using analysis_test::Noise;

// One filterbank setup. windowLength is kFullWindow or a length below fftSize, in which case each
// frame is zero-padded up to the transform size.
struct Geometry {
  int fftSize;
  int hop;
  float windowParam;
  int windowLength;
};

OversampledFilterbank MakeFilterbank(int channels, const Geometry& g) {
  OversampledFilterbank bank;
  bank.SetFormat(channels, 44100, 1024);
  bank.Setup(g.fftSize, g.hop, g.windowParam, g.windowLength);
  return bank;
}

// Feeds `x` through Analyze in calls of the given numbers of hops, cycling
// through the list, and returns all spectra in order.
std::vector<float> AnalyzeInCalls(OversampledFilterbank& bank, const std::vector<float>& x,
                                  const std::vector<int>& hopsPerCall) {
  const int hop = bank.GetHop();
  // A spectrum holds fftSize / 2 + 1 bins as real and imaginary pairs, so 128 gives 65 bins in 130
  // floats.
  const int stride = bank.GetFFTSize() + 2;
  const int frames = static_cast<int>(x.size()) / hop;
  std::vector<float> spectra(static_cast<std::size_t>(frames * stride));
  int frame = 0;
  for (std::size_t call = 0; frame < frames; ++call) {
    // The cap keeps the last call inside the input: 20 frames with the list 1, 3, 2, 5 run as 1,
    // 3, 2, 5, 1, 3, 2 and finally 3.
    const int count = std::min(hopsPerCall[call % hopsPerCall.size()], frames - frame);
    const float* in = x.data();
    float* out = spectra.data();
    // The channel pointers stay at the start of the buffers; the two offsets move instead, by hop
    // samples on the input side and by stride floats on the spectrum side.
    bank.Analyze({&in, count * hop, &out, frame * hop, frame * stride});
    frame += count;
  }
  return spectra;
}

TEST(OversampledFilterbankTest, SizesForTime) {
  // 0.003 s at 44100 Hz is 132.3 samples; 0.7 times that is 92.6, and the next power of two is
  // 128. An overlap of 4 then gives the hop of 32.
  EXPECT_EQ(OversampledFilterbank::FFTSizeForTime(44100, 0.003f), 128);
  EXPECT_EQ(OversampledFilterbank::HopForTime(44100, 0.003f, 4), 32);
  // The latency is the window length less one hop: 128 - 32 = 96. The 64-sample window below fits
  // the same rule with a quarter of its own length as the hop, 64 - 16 = 48.
  EXPECT_EQ(OversampledFilterbank::LatencyForTime(44100, 0.003f, 4, kFullWindow), 96);
  EXPECT_EQ(OversampledFilterbank::LatencyForTime(44100, 0.003f, 4, 64), 48);
  // 0.7 x 24 samples is 16.8: the next power of two is 32.
  EXPECT_EQ(OversampledFilterbank::FFTSizeForTime(8000, 0.003f), 32);
  // Frames of up to 8 samples stay at 8.
  EXPECT_EQ(OversampledFilterbank::FFTSizeForTime(1000, 0.003f), 8);

  OversampledFilterbank bank;
  bank.SetFormat(1, 44100, 1024);
  // Setting up by time must arrive at the same sizes as the static functions above.
  bank.SetupByTime(0.003f, 4, kFilterbankHann, kFullWindow);
  EXPECT_EQ(bank.GetFFTSize(), 128);
  EXPECT_EQ(bank.GetHop(), 32);
  EXPECT_EQ(bank.GetLatency(), 96);
}

// The frames are the windowed input, zero-padded, whatever the calls' sizes;
// the first frames see zeros before the input.
TEST(OversampledFilterbankTest, FramesAreWindowedInputWhateverTheCalls) {
  const Geometry cases[] = {
      {128, 32, kFilterbankHann, kFullWindow},
      {128, 24, kFilterbankHann, 96},
      {64, 32, 4.0f, kFullWindow},
  };
  for (const Geometry& g : cases) {
    SCOPED_TRACE(testing::Message() << "N " << g.fftSize << " hop " << g.hop);
    OversampledFilterbank bank = MakeFilterbank(1, g);
    const int length = bank.GetWindowLength();
    const int frames = 20;
    const std::vector<float> x = Noise(frames * g.hop, 1.0);
    const std::vector<float> spectra = AnalyzeInCalls(bank, x, {1, 3, 2, 5});

    const std::span<const float> window = bank.AnalysisWindow();
    const std::vector<double> w(window.begin(), window.end());
    for (int h = 0; h < frames; ++h) {
      std::vector<float> segment(static_cast<std::size_t>(length), 0.0f);
      for (int i = 0; i < length; ++i) {
        // Frame h ends at the last sample of hop h. With hop 32 and length 128, frame 0 spans
        // samples -96 to 31, so only the last 32 entries of the segment are filled and the rest
        // stay zero.
        const int at = (h + 1) * g.hop - length + i;
        if (at >= 0) segment[i] = x[at];
      }
      // The reference takes its phase from the first window sample, so comparing real and
      // imaginary parts also fixes where the window sits in the transform and puts the padding
      // after it.
      const auto expected = analysis_test::WindowedDft(segment.data(), w.data(), length, g.fftSize);
      const float* got = spectra.data() + h * (g.fftSize + 2);
      for (int k = 0; k <= g.fftSize / 2; ++k) {
        ASSERT_NEAR(got[2 * k], expected[k].real(), 2e-4) << "frame " << h << " bin " << k;
        ASSERT_NEAR(got[2 * k + 1], expected[k].imag(), 2e-4) << "frame " << h << " bin " << k;
      }
    }
  }
}

// The Hann window has no zero end points: it is sampled half a sample in.
TEST(OversampledFilterbankTest, HannWindowIsSampledBetweenItsZeros) {
  OversampledFilterbank bank = MakeFilterbank(1, {128, 32, kFilterbankHann, kFullWindow});
  const std::span<const float> window = bank.AnalysisWindow();
  // Dividing by the Hann value next to the peak takes out the bank's own gain, so the loop
  // compares the shape alone.
  const double scale = window[64] / (0.5 - 0.5 * std::cos(2 * std::numbers::pi * 64.5 / 128));
  for (int i = 0; i < 128; ++i) {
    const double hann = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * (i + 0.5) / 128);
    EXPECT_NEAR(window[i], scale * hann, 1e-6) << i;
  }
}

// Analysis then synthesis gives the input back, latency samples later, for
// windows that overlap to a constant; for every window kind the product of the
// two windows sums to the hop.
TEST(OversampledFilterbankTest, SynthesisReconstructsTheDelayedInput) {
  struct Case {
    Geometry geometry;
    bool overlapsToConstant;
  };
  const Case cases[] = {
      {{128, 32, kFilterbankHann, kFullWindow}, true},
      {{128, 16, kFilterbankHann, kFullWindow}, true},
      {{256, 48, kFilterbankHann, 192}, true},
      {{64, 32, 4.0f, kFullWindow}, true},
      {{128, 64, 0.0f, kFullWindow}, true},
      {{128, 32, kFilterbankBlackman, kFullWindow}, false},
      {{128, 32, -3.0f, kFullWindow}, false},
  };
  for (const Case& c : cases) {
    const Geometry& g = c.geometry;
    SCOPED_TRACE(testing::Message()
                 << "N " << g.fftSize << " hop " << g.hop << " window " << g.windowParam);
    OversampledFilterbank bank = MakeFilterbank(2, g);
    double product = 0;
    for (int i = 0; i < bank.GetWindowLength(); ++i) {
      product += double{bank.AnalysisWindow()[i]} * bank.SynthesisWindow()[i];
    }
    // Spread over the hop positions, a total equal to the hop means that the overlapped products
    // average 1, which is unit gain. Where the overlap is constant, each position gets exactly 1
    // and the input can come back unchanged.
    EXPECT_NEAR(product, g.hop, 1e-4 * g.hop);
    // For the other windows the gain varies within a hop, so only the average checked above
    // applies to them.
    if (!c.overlapsToConstant) continue;

    const int frames = 40;
    const int samples = frames * g.hop;
    const std::vector<float> left = Noise(samples, 1.0, 1);
    // A different seed and level on the right makes swapped or mixed channels show up as errors.
    const std::vector<float> right = Noise(samples, 0.5, 2);
    const int stride = g.fftSize + 2;
    std::vector<float> spectraLeft(static_cast<std::size_t>(frames * stride));
    std::vector<float> spectraRight(spectraLeft.size());
    std::vector<float> outLeft(static_cast<std::size_t>(samples));
    std::vector<float> outRight(outLeft.size());
    const int hopsPerCall[] = {1, 4, 2, 3};
    for (int frame = 0, call = 0; frame < frames; ++call) {
      const int count = std::min(hopsPerCall[call % 4], frames - frame);
      const float* in[] = {left.data(), right.data()};
      float* spectra[] = {spectraLeft.data(), spectraRight.data()};
      float* out[] = {outLeft.data(), outRight.data()};
      // The spectrum offset is 0 in each call, so the next Analyze overwrites these frames;
      // Synthesize has to consume them first, with the same count and sample offset.
      bank.Analyze({in, count * g.hop, spectra, frame * g.hop, 0});
      bank.Synthesize({out, count * g.hop, spectra, frame * g.hop, 0});
      frame += count;
    }
    const int latency = bank.GetLatency();
    for (int i = 0; i < samples; ++i) {
      // Output before the latency must be silence. With a window of 128 and a hop of 32, output
      // sample 96 is compared with input sample 0.
      const float expectedLeft = i >= latency ? left[i - latency] : 0.0f;
      const float expectedRight = i >= latency ? right[i - latency] : 0.0f;
      ASSERT_NEAR(outLeft[i], expectedLeft, 1e-5) << i;
      ASSERT_NEAR(outRight[i], expectedRight, 1e-5) << i;
    }
  }
}

// Samples past the last whole hop enter the history without a frame, so the
// next frame ends at the newest sample of the next whole hop.
TEST(OversampledFilterbankTest, PartialHopShiftsTheFrameGrid) {
  OversampledFilterbank bank = MakeFilterbank(1, {128, 32, kFilterbankHann, kFullWindow});
  const std::vector<float> x = Noise(256, 1.0);
  const std::vector<double> w(bank.AnalysisWindow().begin(), bank.AnalysisWindow().end());
  // The -1 fill marks the buffer as untouched, which is how the call that makes no frame is
  // recognised below.
  std::vector<float> spectrum(130, -1.0f);
  const float* in = x.data();
  float* out = spectrum.data();

  bank.Analyze({&in, 48, &out, 0, 0});  // one frame, ending at sample 31
  std::vector<float> segment(128, 0.0f);
  // The frame covers samples -96 to 31, so the 32 real ones go to the end of the segment; samples
  // 32 to 47 are in the history but not in this frame.
  std::copy(x.begin(), x.begin() + 32, segment.begin() + 96);
  auto expected = analysis_test::WindowedDft(segment.data(), w.data(), 128, 128);
  EXPECT_NEAR(spectrum[2], expected[1].real(), 1e-4);

  std::fill(spectrum.begin(), spectrum.end(), -1.0f);
  // The 16 samples left over from the first call and these 16 add up to a hop, yet no frame is
  // due: whole hops are counted within each call.
  bank.Analyze({&in, 16, &out, 48, 0});  // no frame
  EXPECT_EQ(spectrum[0], -1.0f);

  bank.Analyze({&in, 32, &out, 64, 0});  // a frame ending at sample 95
  std::fill(segment.begin(), segment.end(), 0.0f);
  // The window now reaches from sample -32 to 95, which includes the 32 samples that came in
  // without a frame.
  std::copy(x.begin(), x.begin() + 96, segment.begin() + 32);
  expected = analysis_test::WindowedDft(segment.data(), w.data(), 128, 128);
  for (int k = 0; k <= 64; ++k) {
    EXPECT_NEAR(spectrum[2 * k], expected[k].real(), 1e-4) << k;
    EXPECT_NEAR(spectrum[2 * k + 1], expected[k].imag(), 1e-4) << k;
  }
}

// Reset and SetFormat forget the history: the next frames are those of a new bank.
TEST(OversampledFilterbankTest, ResetForgetsTheHistory) {
  const Geometry g{128, 32, kFilterbankHann, kFullWindow};
  const std::vector<float> first = Noise(320, 1.0, 7);
  const std::vector<float> second = Noise(320, 1.0, 8);
  OversampledFilterbank fresh = MakeFilterbank(1, g);
  const std::vector<float> expected = AnalyzeInCalls(fresh, second, {10});

  OversampledFilterbank reset = MakeFilterbank(1, g);
  // The result is dropped; this run only fills the history with other noise.
  AnalyzeInCalls(reset, first, {10});
  reset.Reset();
  // Equality is exact, without a tolerance, since the same input from the same state must give
  // identical floats.
  EXPECT_EQ(AnalyzeInCalls(reset, second, {10}), expected);

  OversampledFilterbank reformatted = MakeFilterbank(1, g);
  AnalyzeInCalls(reformatted, first, {10});
  // No Setup follows, so the match also requires the hop, transform size and window to survive
  // SetFormat.
  reformatted.SetFormat(1, 44100, 1024);
  EXPECT_EQ(AnalyzeInCalls(reformatted, second, {10}), expected);
}

}  // namespace
}  // namespace DSP
