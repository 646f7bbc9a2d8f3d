/*
 * Runs IIRCascade against a reference difference equation and checks the response functions
 * against the same reference. Noise from fixed seeds goes through the cascade by the different
 * Process overloads and by FilterSample, and the outputs are compared sample by sample. The
 * cascade carries filter memory from call to call, so the tests either reset it between forms or
 * rely on it to join pieces of a signal. A second table holds configurations that must act as a
 * plain copy, and the remaining tests cover tap storage, block lengths and simple sections with
 * known responses.
 */
#include "dsp/design/iir_cascade.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <ostream>
#include <vector>

#include "dsp/design/cascade_response.h"
#include "tests/dsp/design/filter_reference.h"

namespace {

using DSP::IIRCascade;
using filter_reference::Filter;
using filter_reference::Noise;

// The taps lie section by section, order + 1 numerator values and then order + 1 denominator
// values starting with a0. A section thus takes 2 * (order + 1) values: three biquads need 18, one
// fourth-order section 10.
struct CascadeCase {
  const char* name;
  unsigned order;
  unsigned sections;
  std::vector<double> taps;
};

// Shows the case by name in test listings rather than as raw bytes.
void PrintTo(const CascadeCase& c, std::ostream* os) {
  *os << c.name;
}

// Stable filters; some sections have an a0 other than 1.
const CascadeCase kCascades[] = {
    {"BiquadCascade",
     2,
     3,
     {0.2, 0.4, 0.2, 1.0, -0.5, 0.3, 1.0, -1.2, 0.5, 2.0, -1.0, 0.4, 0.5, 0.1, -0.2, 1.0, 0.3,
      0.2}},
    {"FourthOrderSection", 4, 1, {0.1, 0.2, 0.3, 0.2, 0.1, 1.0, -0.2, 0.35, -0.01, 0.06}},
    {"FirstOrderSection", 1, 1, {0.5, 0.5, 2.0, -0.6}},
};

// Narrowing rounds the input while the reference runs on the unrounded doubles, so float results
// are held to 1e-5 and double ones to 1e-12.
std::vector<float> ToFloat(const std::vector<double>& x) {
  return {x.begin(), x.end()};
}

void ExpectNear(const std::vector<float>& actual, const std::vector<double>& expected,
                double tolerance) {
  // A failed ASSERT leaves only this helper; the calling test carries on with its next form. The
  // size check must come first, since the loop indexes both vectors.
  ASSERT_EQ(actual.size(), expected.size());
  for (std::size_t i = 0; i < actual.size(); ++i) {
    ASSERT_NEAR(actual[i], expected[i], tolerance) << "sample " << i;
  }
}

class CascadeFiltering : public testing::TestWithParam<CascadeCase> {};

TEST_P(CascadeFiltering, EveryFormFollowsTheDifferenceEquation) {
  const CascadeCase& c = GetParam();
  constexpr unsigned kLength = 1000;  // several work blocks
  const std::vector<double> left = Noise(kLength, 1);
  const std::vector<double> right = Noise(kLength, 2);
  const std::vector<double> expectedLeft = Filter(c.taps, c.order, c.sections, left);
  const std::vector<double> expectedRight = Filter(c.taps, c.order, c.sections, right);
  IIRCascade cascade(c.order, c.taps.data(), c.sections, 2);

  std::vector<float> out(kLength);
  const std::vector<float> in = ToFloat(left);
  cascade.Process(kLength, in.data(), out.data());
  ExpectNear(out, expectedLeft, 1e-5);

  // The reference starts from rest, so the memory left by the previous form has to be cleared
  // before the same signal is run again.
  cascade.ResetState();
  out = in;
  cascade.Process(kLength, out.data());
  ExpectNear(out, expectedLeft, 1e-5);

  cascade.ResetState();
  std::vector<double> wide = left;
  cascade.Process(kLength, wide.data());
  for (unsigned i = 0; i < kLength; ++i)
    ASSERT_NEAR(wide[i], expectedLeft[i], 1e-12);

  cascade.ResetState();
  for (unsigned i = 0; i < kLength; ++i)
    out[i] = cascade.FilterSample(in[i]);
  ExpectNear(out, expectedLeft, 1e-5);

  // Channels keep separate memories.
  cascade.ResetState();
  std::vector<float> channel0 = in;
  std::vector<float> channel1 = ToFloat(right);
  float* const data[] = {channel0.data(), channel1.data()};
  cascade.Process(kLength / 2, data);
  // The second call starts at sample 500 and matches the reference only if both channels kept
  // their own memory from the first. The channels carry different noise, so a mix-up would show.
  float* const rest[] = {channel0.data() + kLength / 2, channel1.data() + kLength / 2};
  cascade.Process(kLength / 2, rest);
  ExpectNear(channel0, expectedLeft, 1e-5);
  ExpectNear(channel1, expectedRight, 1e-5);
}

TEST_P(CascadeFiltering, ResultDoesNotDependOnHowTheInputIsCut) {
  const CascadeCase& c = GetParam();
  const std::vector<float> in = ToFloat(Noise(1000, 3));
  IIRCascade whole(c.order, c.taps.data(), c.sections, 1);
  std::vector<float> expected(in.size());
  whole.Process(1000, in.data(), expected.data());

  IIRCascade pieces(c.order, c.taps.data(), c.sections, 1);
  // The small cap also moves the internal block borders, so the 300-sample piece is cut
  // differently than in the uncapped cascade.
  pieces.SetMaxBlockLength(64);
  std::vector<float> out(in.size());
  unsigned start = 0;
  // The pieces add up to 1000. The empty one must leave the memory alone, and the comparison after
  // the loop is exact, with no tolerance for rounding.
  for (const unsigned length : {1u, 7u, 300u, 0u, 692u}) {
    pieces.Process(length, in.data() + start, out.data() + start);
    start += length;
  }
  EXPECT_EQ(out, expected);
}

TEST_P(CascadeFiltering, NewTapsKeepOrClearTheMemory) {
  const CascadeCase& c = GetParam();
  const std::vector<double> x = Noise(400, 4);
  const std::vector<double> expected = Filter(c.taps, c.order, c.sections, x);
  const std::vector<double> secondHalf(x.begin() + 200, x.end());
  const std::vector<double> fresh = Filter(c.taps, c.order, c.sections, secondHalf);

  for (const bool keepState : {true, false}) {
    IIRCascade cascade(c.order, nullptr, c.sections, 1);
    cascade.SetTaps(c.taps.data(), true);
    std::vector<double> data = x;
    cascade.Process(200, data.data());
    // The taps are the same as before, so the memory is the only thing that can differ. Kept, the
    // output continues the 400-sample run; cleared, samples 200 to 399 equal a fresh run over the
    // second half.
    cascade.SetTaps(c.taps.data(), keepState);
    cascade.Process(200, data.data() + 200);
    for (unsigned i = 200; i < 400; ++i) {
      ASSERT_NEAR(data[i], keepState ? expected[i] : fresh[i - 200], 1e-12) << i;
    }
  }
}

TEST_P(CascadeFiltering, ResponseFunctionsMatchTheFilter) {
  const CascadeCase& c = GetParam();
  const IIRCascade cascade(c.order, c.taps.data(), c.sections, 1);
  constexpr double kStep = 1e-3;
  for (const double w : {0.05, 0.4, 1.1, 2.5, 3.0}) {
    const std::complex<double> h = filter_reference::Response(c.taps, c.order, c.sections, w);
    // Group delay is the negative slope of the phase, taken as a forward difference. The argument
    // of the ratio is used because subtracting two arguments could jump by 2 pi: a delay of 2
    // samples gives -0.002 over a step of 0.001, hence 2. The difference is approximate, so its
    // tolerance is the loosest here.
    const double delay =
        -std::arg(filter_reference::Response(c.taps, c.order, c.sections, w + kStep) / h) / kStep;
    const auto wf = static_cast<float>(w);
    EXPECT_NEAR(cascade.Magnitude(wf), std::abs(h), 1e-5 * std::abs(h)) << w;
    EXPECT_NEAR(cascade.GroupDelay(wf), delay, 1e-2 * (1.0 + std::abs(delay))) << w;
    // The phase comes with its sign reversed, summed section by section.
    const double phase = DSP::CascadePhase(wf, c.taps.data(), c.order, c.sections);
    // Adding arg(h) cancels the reversed sign. A sum over sections can pass pi while arg(h)
    // cannot, so whole turns are removed before comparing with 0.
    EXPECT_NEAR(std::remainder(phase + std::arg(h), 2.0 * std::numbers::pi), 0.0, 1e-5) << w;
  }
}

// The case name becomes the suffix of the test name, so it must be unique within its table and
// hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cascades, CascadeFiltering, testing::ValuesIn(kCascades),
                         [](const auto& param) { return std::string(param.param.name); });

struct InertCase {
  const char* name;
  unsigned order;
  unsigned sections;
  unsigned channels;
  std::vector<double> taps;  // empty: none given
};

// Shows the case by name in test listings rather than as raw bytes.
void PrintTo(const InertCase& c, std::ostream* os) {
  *os << c.name;
}

// Refused configurations, taps the kit refuses, and pass-through taps.
const InertCase kInert[] = {
    {"NoTaps", 2, 3, 2, {}},
    {"OrderZero", 0, 1, 2, {1.0, 1.0}},
    {"SeveralThirdOrderSections", 3, 2, 2, std::vector<double>(16, 0.5)},
    {"NoSections", 2, 0, 2, {}},
    {"NoChannels", 2, 1, 0, {0.5, 0.2, 0.1, 1.0, 0.1, 0.1}},
    {"SilentBiquadInCascade", 2, 2, 2, {0.5, 0.2, 0.1, 1.0, 0.1, 0.1, 0.0, 0.0, 0.0, 1.0, 0, 0}},
    {"ZeroDenominator", 3, 1, 2, {1.0, 0.5, 0.2, 0.1, 0.0, 0.3, 0.2, 0.1}},
};

class InertCascade : public testing::TestWithParam<InertCase> {};

TEST_P(InertCascade, PassesSamplesThroughInEveryForm) {
  const InertCase& c = GetParam();
  // An empty vector's data() need not be null, so the absence of taps is passed on explicitly as
  // nullptr.
  IIRCascade cascade(c.order, c.taps.empty() ? nullptr : c.taps.data(), c.sections, c.channels);
  const std::vector<float> in = ToFloat(Noise(300, 5));
  // The 9.0 fill shows that pass-through really copies to a separate output and does not merely
  // leave it alone.
  std::vector<float> out(in.size(), 9.0f);
  cascade.Process(300, in.data(), out.data());
  EXPECT_EQ(out, in);
  out = in;
  cascade.Process(300, out.data());
  EXPECT_EQ(out, in);
  std::vector<double> wide(in.begin(), in.end());
  cascade.Process(300, wide.data());
  // The doubles came from floats, so narrowing them back loses nothing and equality can be exact.
  EXPECT_EQ(ToFloat(wide), in);
  EXPECT_EQ(cascade.FilterSample(0.25f), 0.25f);
  EXPECT_EQ(cascade.FilterSample(-0.5), -0.5);

  // With no channels these vectors are empty and the call has no pointer it may read. Otherwise
  // the channels share one input buffer, which is possible because the outputs are separate.
  std::vector<std::vector<float>> outs(c.channels, std::vector<float>(in.size(), 9.0f));
  std::vector<const float*> ins(c.channels, in.data());
  std::vector<float*> outPointers;
  for (auto& channel : outs)
    outPointers.push_back(channel.data());
  cascade.Process(300, ins.data(), outPointers.data());
  for (const auto& channel : outs)
    EXPECT_EQ(channel, in);
}

INSTANTIATE_TEST_SUITE_P(Cascades, InertCascade, testing::ValuesIn(kInert),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(IIRCascadeTaps, RefusedTapsGiveWayToAcceptedOnes) {
  const std::vector<double> silent = {0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0};
  IIRCascade cascade(2, silent.data(), 2, 1);
  const CascadeCase& good = kCascades[0];
  // The first 12 values are the first two biquads of the table's first case, matching the two
  // sections the cascade was built with.
  const std::vector<double> taps(good.taps.begin(), good.taps.begin() + 12);
  cascade.SetTaps(taps.data(), false);
  const std::vector<double> x = Noise(100, 6);
  std::vector<double> data = x;
  cascade.Process(100, data.data());
  const std::vector<double> expected = Filter(taps, 2, 2, x);
  for (unsigned i = 0; i < 100; ++i)
    ASSERT_NEAR(data[i], expected[i], 1e-12) << i;
}

TEST(IIRCascadeTaps, SectionsAreNormalisedByTheirOwnA0) {
  IIRCascade cascade(2, nullptr, 4, 1);
  // Section two is the first one doubled and must be stored as 1, 2, 3, 1, 0.5, 0.25. Section
  // three has an a0 of 0, cannot be divided and is expected back unchanged; section four is
  // divided by 3.
  const std::vector<double> taps = {1, 2, 3, 1, 0.5, 0.25, 2, 4, 6, 2, 1, 0.5,
                                    1, 1, 1, 0, 1,   1,    3, 3, 3, 3, 0, 0};
  cascade.SetTaps(taps.data(), false);
  std::vector<double> stored(24);
  cascade.GetTaps(stored);
  const std::vector<double> expected = {1, 2, 3, 1, 0.5, 0.25, 1, 2, 3, 1, 0.5, 0.25,
                                        1, 1, 1, 0, 1,   1,    1, 1, 1, 1, 0,   0};
  EXPECT_EQ(stored, expected);

  // Four biquads need 24 values. A destination of another size must be left untouched, not partly
  // filled.
  std::vector<double> wrongSize(23, 7.0);
  cascade.GetTaps(wrongSize);
  EXPECT_EQ(wrongSize, std::vector<double>(23, 7.0));
}

TEST(IIRCascadeBlocks, BlockLengthFollowsTheCap) {
  struct Case {
    unsigned cap;  // 0: as constructed
    unsigned request;
    unsigned block;
  };
  // The cap is held between 16 and 256, and the request is then limited to it: a cap of 4 acts as
  // 16 and 1000 as 256. A request below the minimum still stands, so 10 stays 10.
  for (const Case c : {Case{0, 1000, 256}, Case{0, 100, 100}, Case{64, 1000, 64},
                       Case{1000, 1000, 256}, Case{4, 1000, 16}, Case{4, 10, 10}}) {
    IIRCascade cascade(2, nullptr, 1, 1);
    if (c.cap != 0) cascade.SetMaxBlockLength(c.cap);
    EXPECT_EQ(cascade.BlockLengthFor(c.request), c.block) << c.cap << " " << c.request;
  }
}

TEST(CascadeResponse, NeutralAndDelaySections) {
  const std::vector<double> identity = {1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0};
  const std::vector<double> delay = {0, 1, 0, 1, 0, 0};
  for (const float w : {0.0f, 0.3f, 1.7f, 3.1f}) {
    EXPECT_FLOAT_EQ(DSP::CascadeMagnitude(w, identity.data(), 2, 2), 1.0f);
    EXPECT_FLOAT_EQ(DSP::CascadePhase(w, identity.data(), 2, 2), 0.0f);
    EXPECT_NEAR(DSP::CascadeGroupDelay(w, identity.data(), 2, 2), 0.0f, 1e-6);
    EXPECT_NEAR(DSP::CascadeGroupDelay(w, delay.data(), 2, 1), 1.0f, 1e-3);
    // One sample of delay has phase -w, returned with its sign reversed as w. The frequencies stay
    // below pi, so no wrapping enters the comparison.
    EXPECT_NEAR(DSP::CascadePhase(w, delay.data(), 2, 1), w, 1e-6);
  }
  // With no sections the product of magnitudes is empty and must be 1, whatever taps are passed.
  EXPECT_EQ(DSP::CascadeMagnitude(0.5f, delay.data(), 2, 0), 1.0f);
}

}  // namespace
