#include "foundation/math/bessel.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tests/foundation/math/reference_bessel.h"

namespace DSP {
namespace {

using testing::ReferenceI0;

TEST(MathBessel, KnownValuesAndZero) {
  EXPECT_EQ(BesselI0(0.0), 1.0);
  EXPECT_NEAR(BesselI0(1.0), 1.2660658777520084, 1.2660658777520084 * 1e-14);
  EXPECT_NEAR(BesselI0(12.0), 18948.9253492964, 18948.9253492964 * 1e-14);
}

// The rational form is good to about 1e-14 over the engine's range |x| <= 15
// and is even in x; the series stops at 1e-10 of its sum.
TEST(MathBessel, BothFormsFollowTheSeriesOverTheEngineRange) {
  for (double x = -15.0; x <= 15.0; x += 0.0625) {
    const double reference = static_cast<double>(ReferenceI0(x));
    EXPECT_NEAR(BesselI0(x), reference, reference * 2e-14) << "x = " << x;
    EXPECT_NEAR(BesselI0Series(x), reference, reference * 1e-9) << "x = " << x;
    EXPECT_EQ(BesselI0(x), BesselI0(-x)) << "x = " << x;
  }
}

}  // namespace
}  // namespace DSP
