/*
 * Checks that tie_weight_totals returns one summed weight for each distinct value, in ascending
 * order of value and with NaN left out. Hand-written cases come first; two random tests then
 * compare it with a std::map filled in order of position, the second with enough distinct values
 * to leave the hash table. Totals are compared exactly, without a tolerance.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <random>
#include <vector>

#include "tie_weight_totals.h"

namespace {

constexpr double inf = std::numeric_limits<double>::infinity();
const double nan = std::numeric_limits<double>::quiet_NaN();

std::vector<double> totals_of(const std::vector<double>& values,
                              const std::vector<double>& weights) {
  return brismolt::tie_weight_totals(static_cast<std::int32_t>(values.size()),
                                     values.data(), weights.data());
}

TEST(TieWeightTotals, Cases) {
  struct Case {
    const char* name;
    std::vector<double> values, weights, expected;
  };
  // In the case of summed ties, value 1 collects 2 + 4 = 6 and value 2 collects 1 + 3 + 5 = 9, and
  // the smaller value's total comes first.
  const std::vector<Case> cases = {
      {"no values", {}, {}, {}},
      {"only NaN", {nan, nan}, {1, 2}, {}},
      {"untied, in value order", {3, -1, 2}, {1, 2, 4}, {2, 4, 1}},
      {"ties summed", {2, 1, 2, 1, 2}, {1, 2, 3, 4, 5}, {6, 9}},
      {"signed zeros are one value", {0.0, -0.0, 1}, {1, 2, 3}, {3, 3}},
      {"infinities at the ends", {inf, -inf, 0, inf}, {1, 2, 3, 4}, {2, 3, 5}},
      {"NaN left out", {1, nan, 1}, {1, 7, 1}, {2}},
      {"negative values order below positive", {-2, -0.5, 1e-300, -1e300}, {1, 1, 1, 1},
       {1, 1, 1, 1}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(totals_of(c.values, c.weights), c.expected) << c.name;
  }
}

TEST(TieWeightTotals, MatchesAnOrderedMapOnRandomData) {
  std::mt19937_64 rng(7);
  for (int trial = 0; trial < 200; ++trial) {
    const int n = std::uniform_int_distribution<int>(1, 5000)(rng);
    const int levels = std::uniform_int_distribution<int>(1, 2 * n)(rng);
    std::vector<double> values, weights;
    std::map<double, double> expected;
    for (int k = 0; k < n; ++k) {
      // Values over many binades and both signs, so every key digit varies.
      const int level = std::uniform_int_distribution<int>(-levels, levels)(rng);
      // The remainder is taken before the multiplication, so the exponent is one of -40, -20, 0,
      // 20 and 40: a draw of 59 gives 2 * 20 = 40.
      const double value = std::ldexp(level, std::uniform_int_distribution<int>(-60, 60)(rng) % 3 * 20);
      // Small integers add exactly, so order cannot matter in this test. A value whose weights are
      // all 0 still has an entry in the map, and so must still yield a total of 0.
      const double weight = std::uniform_int_distribution<int>(0, 9)(rng);
      values.push_back(value);
      weights.push_back(weight);
      expected[value] += weight;
    }
    std::vector<double> expected_totals;
    for (const auto& entry : expected) expected_totals.push_back(entry.second);
    ASSERT_EQ(totals_of(values, weights), expected_totals) << "trial " << trial;
  }
}

TEST(TieWeightTotals, ManyDistinctValuesAreSortedToTheSameTotals) {
  // More distinct values than the hash table holds: the radix sort takes over.
  // Weights of many magnitudes make each total depend on the order of its
  // additions, which must stay the order of position.
  std::mt19937_64 rng(11);
  // This is the width of the integer range, not the count of distinct values. For 40000, the
  // integers from -20000 to 20000 at three scales, sharing only zero, allow up to 3 * 40000 + 1 =
  // 120001 values.
  for (const int distinct : {40000, 70000}) {
    std::vector<double> values, weights;
    std::map<double, double> expected;
    for (int k = 0; k < 100000; ++k) {
      const double value =
          std::ldexp(std::uniform_int_distribution<int>(-distinct / 2, distinct / 2)(rng),
                     std::uniform_int_distribution<int>(-1, 1)(rng) * 30);
      const double weight = std::ldexp(std::uniform_real_distribution<double>(-1, 1)(rng),
                                       std::uniform_int_distribution<int>(-40, 40)(rng));
      values.push_back(k % 1000 == 0 ? nan : value);
      weights.push_back(weight);
      // NaN must stay out of the map: it compares as equivalent to every key, which breaks the
      // ordering the map relies on.
      if (k % 1000 != 0) expected[value] += weight;
    }
    std::vector<double> expected_totals;
    for (const auto& entry : expected) expected_totals.push_back(entry.second);
    EXPECT_EQ(totals_of(values, weights), expected_totals) << distinct << " levels";
  }
}

}  // namespace
