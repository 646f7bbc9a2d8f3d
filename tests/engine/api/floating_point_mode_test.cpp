// The processing calls run with subnormals flushed to zero and hand the
// host's floating-point mode back unchanged, whatever that mode was.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "stream_runner.h"

#if defined(__x86_64__) || defined(_M_X64)
#include <xmmintrin.h>

namespace oskel_test {
namespace {

constexpr unsigned kDefaultMode = 0x1F80u;  // all exceptions masked, nothing flushed
constexpr unsigned kFlushBoth = 0x8040u;    // flush to zero and denormals are zero
constexpr unsigned kRoundTowardZero = 0x6000u;
// The register's mode: every bit but the six that record exceptions raised.
constexpr unsigned kModeBits = 0xFFC0u;

struct Case {
  const char* name;
  StreamOptions options;
  unsigned hostMode;
};

// Shows the case by name in test listings rather than as raw bytes.
void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name;
}

class FloatingPointModeTest : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override { original_ = _mm_getcsr(); }
  void TearDown() override { _mm_setcsr(original_); }

 private:
  unsigned original_ = 0;
};

// Music that fades out exponentially, well below the smallest normal float
// (about 1e-38), and ends in a stretch of samples that are all subnormal.
Audio FadeIntoSilence(unsigned rate) {
  const size_t frames = 2 * rate;
  Audio fade = {Tone(frames, 330.0, rate), Tone(frames, 495.0, rate, 0.4f)};
  const std::vector<float> noise = Noise(frames, 7);
  for (auto& channel : fade) {
    for (size_t i = 0; i < frames; ++i) {
      // From 1 to 1e-44 over the first 1.5 s, then held there.
      const double decay = std::pow(10.0, -44.0 * std::min(1.0, i / (1.5 * rate)));
      channel[i] = static_cast<float>((channel[i] + noise[i]) * decay);
    }
  }
  return fade;
}

size_t CountSubnormal(const Audio& audio) {
  size_t count = 0;
  for (const auto& channel : audio)
    for (float sample : channel)
      count += std::fpclassify(sample) == FP_SUBNORMAL ? 1 : 0;
  return count;
}

TEST_P(FloatingPointModeTest, ProcessHandsTheHostsModeBack) {
  const Case& test = GetParam();
  EnginePtr engine = MakeEngine();
  Stream stream(*engine, 2, test.options);
  engine->SetPitchShift(stream.get(), 3.0);
  Audio input = FadeIntoSilence(test.options.sampleRate);
  const unsigned room = engine->GetMaxOutputFrames(stream.get(), 1024, 1.0f);
  Audio out(2, std::vector<float>(room));
  std::vector<float*> outPointers = Pointers(out);
  for (size_t position = 0; position + 1024 <= input[0].size(); position += 1024) {
    std::vector<float*> in = Pointers(input, position);
    unsigned produced = 0;
    _mm_setcsr(test.hostMode);
    engine->Process(stream.get(), in.data(), 1024, 0, outPointers.data(), room, 0, -1, &produced, 0,
                    nullptr);
    const unsigned after = _mm_getcsr() & kModeBits;
    ASSERT_EQ(after, test.hostMode) << "at input frame " << position;
  }
}

TEST_P(FloatingPointModeTest, ProcessFixedOutputHandsTheHostsModeBack) {
  const Case& test = GetParam();
  EnginePtr engine = MakeEngine();
  Stream stream(*engine, 2, test.options);
  engine->SetTimeRatio(stream.get(), 1.5);
  Audio input = FadeIntoSilence(test.options.sampleRate);
  Audio out(2, std::vector<float>(700));
  std::vector<float*> outPointers = Pointers(out);
  const size_t frames = input[0].size();
  size_t position = 0;
  for (int calls = 0; calls < 10000 && !engine->IsFinished(stream.get()); ++calls) {
    std::vector<float*> in = Pointers(input, position);
    const unsigned left = static_cast<unsigned>(frames - position);
    const unsigned offered = std::min(left, 1024u);
    const std::int32_t end = offered == left ? static_cast<std::int32_t>(offered) : -1;
    unsigned consumed = 0;
    unsigned produced = 0;
    _mm_setcsr(test.hostMode);
    engine->ProcessFixedOutput(stream.get(), in.data(), offered, &consumed, 0, outPointers.data(),
                               700, &produced, 0, end, 0, nullptr);
    const unsigned after = _mm_getcsr() & kModeBits;
    ASSERT_EQ(after, test.hostMode) << "after " << calls << " calls";
    position += consumed;
  }
  EXPECT_TRUE(engine->IsFinished(stream.get()));
}

// The phase-vocoder modes never let a fade reach the subnormal range in their
// output, so the fade shows the flushing through the time-domain mode alone.
using FadeTest = FloatingPointModeTest;

// With the host flushing nothing, a fade far below the normal range still
// comes out without a single subnormal sample: no stage worked on them.
TEST_P(FadeTest, AFadeIntoSilenceLeavesNoSubnormalOutput) {
  const Case& test = GetParam();
  EnginePtr engine = MakeEngine();
  Stream stream(*engine, 2, test.options);
  engine->SetPitchShift(stream.get(), 3.0);
  engine->SetFormantCorrection(stream.get(), true);
  Audio input = FadeIntoSilence(test.options.sampleRate);
  ASSERT_GT(CountSubnormal(input), input[0].size() / 2);
  _mm_setcsr(test.hostMode);
  const Audio output = RunProcess(*engine, stream.get(), input, 1024);
  _mm_setcsr(kDefaultMode);
  ASSERT_GT(output[0].size(), input[0].size() / 2);
  EXPECT_EQ(CountSubnormal(output), 0u);
}

std::string CaseName(const ::testing::TestParamInfo<Case>& param) {
  return param.param.name;
}

StreamOptions TimeDomain() {
  return {};
}
StreamOptions Vocoder(unsigned quality) {
  StreamOptions options;
  options.phaseVocoder = true;
  options.quality = quality;
  return options;
}

INSTANTIATE_TEST_SUITE_P(
    ModesAndHosts, FloatingPointModeTest,
    ::testing::Values(Case{"TimeDomainDefault", TimeDomain(), kDefaultMode},
                      Case{"TimeDomainFlushing", TimeDomain(), kDefaultMode | kFlushBoth},
                      Case{"TimeDomainRoundingDown", TimeDomain(), kDefaultMode | kRoundTowardZero},
                      Case{"Quality1Default", Vocoder(1), kDefaultMode},
                      Case{"Quality1Flushing", Vocoder(1), kDefaultMode | kFlushBoth},
                      Case{"Quality10Default", Vocoder(10), kDefaultMode}),
    CaseName);

INSTANTIATE_TEST_SUITE_P(TimeDomain, FadeTest,
                         ::testing::Values(Case{"Default", TimeDomain(), kDefaultMode},
                                           Case{"RoundingDown", TimeDomain(),
                                                kDefaultMode | kRoundTowardZero}),
                         CaseName);

}  // namespace
}  // namespace oskel_test
#endif
