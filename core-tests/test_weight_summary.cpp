/*
 * Runs weight_summary over small weight vectors and compares its lowest, highest, whole and sum
 * fields with expectations written by hand. The comparisons are exact, with no tolerance.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "weight_summary.h"

namespace {

TEST(WeightSummary, ExtremesWholenessAndSum) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* name;
    std::vector<double> weights;
    double lowest, highest;
    bool whole;
    double sum;
  };
  // The last sum is exact because doubles from 2^53 are 2 apart: 2^53 + 2 + 2 reaches 2^53 + 4
  // without rounding. One infinity is enough to make whole false.
  const std::vector<Case> cases = {
      {"one weight", {3}, 3, 3, true, 3},
      {"counts with zeros", {0, 2, 5, 1}, 0, 5, true, 8},
      {"a fraction", {1, 2.5, 3}, 1, 3, false, 6.5},
      {"negative whole", {-4, 2}, -4, 2, true, -2},
      {"just below a whole number", {1, 3 - 1e-15}, 1, 3 - 1e-15, false, 4 - 1e-15},
      // From 2^52 every double is whole, also past the 64-bit integers.
      {"beyond 2^63", {1e19, 4503599627370497.0}, 4503599627370497.0, 1e19, true,
       1e19 + 4503599627370497.0},
      {"infinite", {1, inf}, 1, inf, false, inf},
      {"a sum past 2^53", {9007199254740992.0, 2, 2}, 2, 9007199254740992.0, true,
       9007199254740996.0},
  };
  // NaN stays out of the table because EXPECT_EQ fails on NaN against NaN. It sits between two
  // numbers, so looking at just the first or last weight would miss it.
  const std::vector<double> with_nan = {2, nan, 1};
  const brismolt::WeightSummary missing = brismolt::weight_summary(3, with_nan.data(), nullptr);
  EXPECT_TRUE(std::isnan(missing.lowest) && std::isnan(missing.highest));
  EXPECT_FALSE(missing.whole);
  for (const Case& c : cases) {
    const brismolt::WeightSummary summary = brismolt::weight_summary(
        static_cast<std::int32_t>(c.weights.size()), c.weights.data(), nullptr);
    EXPECT_EQ(summary.lowest, c.lowest) << c.name;
    EXPECT_EQ(summary.highest, c.highest) << c.name;
    EXPECT_EQ(summary.whole, c.whole) << c.name;
    EXPECT_EQ(summary.sum, c.sum) << c.name;
  }
}

}  // namespace
