/*
 * Checks an optional that keeps its value and its set flag apart, so clearing it leaves the old
 * value readable. The tests cover comparison, flag changes and conversion from double to float,
 * reading Value() on unset optionals on purpose.
 */
#include "foundation/math/optional.h"

#include <gtest/gtest.h>

namespace Util {
namespace {

// Builds the state that a default-constructed optional cannot show: unset, but with a chosen value
// still inside.
Optional<int> UnsetHolding(int value) {
  Optional<int> optional(value);
  optional.Clear();
  return optional;
}

TEST(Optional, EqualityLooksAtTheValueOnlyWhenBothAreSet) {
  struct Case {
    Optional<int> a;
    Optional<int> b;
    bool equal;
  };
  const Case cases[] = {
      {Optional<int>(), UnsetHolding(5), true},   {Optional<int>(0), Optional<int>(), false},
      {Optional<int>(3), Optional<int>(3), true}, {Optional<int>(3), Optional<int>(4), false},
      {UnsetHolding(3), Optional<int>(3), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.a == c.b, c.equal) << c.a.Value() << " " << c.b.Value();
    // Both directions are tried, since the set operand may stand on either side.
    EXPECT_EQ(c.b == c.a, c.equal);
    EXPECT_EQ(c.a != c.b, !c.equal);
  }
  // A plain value differs from an unset optional, even one that holds it.
  EXPECT_TRUE(3 != UnsetHolding(3));
  EXPECT_FALSE(3 != Optional<int>(3));
  EXPECT_TRUE(3 != Optional<int>(4));
}

TEST(Optional, FlagChangesLeaveTheValue) {
  Optional<int> optional;
  EXPECT_FALSE(optional.IsSet());
  EXPECT_EQ(optional.Value(), 0);

  optional = 7;
  optional.Clear();
  EXPECT_FALSE(optional.IsSet());
  EXPECT_EQ(optional.Value(), 7);
  // SetFlag returns the new flag, and raising it brings the earlier 7 back.
  EXPECT_TRUE(optional.SetFlag(true));
  EXPECT_TRUE(optional.IsSet());
  EXPECT_EQ(optional.Value(), 7);
  EXPECT_FALSE(optional.SetFlag(false));
  EXPECT_EQ(optional.Value(), 7);
}

TEST(Optional, ADoubleRecordConvertsToAFloatRecord) {
  const Optional<float> set(Optional<double>(0.1));
  EXPECT_TRUE(set.IsSet());
  EXPECT_EQ(set.Value(), 0.1f);

  Optional<double> cleared(2.5);
  cleared.Clear();
  const Optional<float> unset(cleared);
  EXPECT_FALSE(unset.IsSet());
  // Converting an unset optional drops the value it held: 2.5 becomes 0, not 2.5f.
  EXPECT_EQ(unset.Value(), 0.0f);
}

}  // namespace
}  // namespace Util
