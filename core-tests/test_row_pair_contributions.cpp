/*
 * Checks row_pair_contributions against a quadratic reference on 200 small random tables, then
 * checks that group ranks outside 1 to n are refused with an exception.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <algorithm>
#include <random>
#include <stdexcept>
#include <vector>

#include "row_pair_contributions.h"

namespace {

// Each pair from different groups is credited in full to both of its rows: x = {1, 2}, g = {1, 2},
// w = {1, 3} gives 3 for either row. A row with a NaN value gets NaN and adds nothing to the
// others.
std::vector<double> pairwise_contributions(const std::vector<double>& x,
                                           const std::vector<std::int32_t>& g,
                                           const std::vector<double>& w) {
  auto c = [](double a, double b) { return a < b ? 1.0 : (a == b ? 0.5 : 0.0); };
  std::vector<double> result(x.size(), std::numeric_limits<double>::quiet_NaN());
  for (std::size_t i = 0; i < x.size(); ++i) {
    if (std::isnan(x[i])) continue;
    double sum = 0;
    for (std::size_t j = 0; j < x.size(); ++j) {
      if (std::isnan(x[j])) continue;
      if (g[i] < g[j]) sum += w[i] * w[j] * c(x[i], x[j]);
      if (g[j] < g[i]) sum += w[j] * w[i] * c(x[j], x[i]);
    }
    result[i] = sum;
  }
  return result;
}

TEST(RowPairContributions, AgreeWithThePairs) {
  std::mt19937_64 rng(15);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (int round = 0; round < 200; ++round) {
    const std::size_t n = std::uniform_int_distribution<std::size_t>(0, 60)(rng);
    const int groups = std::uniform_int_distribution<int>(1, 6)(rng);
    std::vector<double> x(n), w(n);
    std::vector<std::int32_t> g(n);
    for (std::size_t k = 0; k < n; ++k) {
      x[k] = round % 5 == 0 && k == 0 ? nan : std::uniform_int_distribution<int>(0, 8)(rng);
      // The cap at n keeps every rank within 1 to n, which the function requires. With n = 0 the
      // loop body never runs, so the empty range 1 to 0 is never built.
      g[k] = std::uniform_int_distribution<int>(1, std::min<int>(groups, static_cast<int>(n)))(rng);
      // Multiples of one half make every term a multiple of 1/8, so the reference sums are exact
      // in any order.
      w[k] = std::uniform_int_distribution<int>(0, 9)(rng) * 0.5;
    }
    const std::vector<double> expected = pairwise_contributions(x, g, w);
    const std::vector<double> actual = brismolt::row_pair_contributions(
        static_cast<std::int32_t>(n), x.data(), g.data(), w.data());
    ASSERT_EQ(expected.size(), actual.size());
    for (std::size_t k = 0; k < n; ++k) {
      if (std::isnan(expected[k])) {
        EXPECT_TRUE(std::isnan(actual[k]));
      } else {
        EXPECT_DOUBLE_EQ(expected[k], actual[k]);
      }
    }
  }
}

TEST(RowPairContributions, RefusesRanksOutOfRange) {
  const std::vector<double> x = {1, 2};
  const std::vector<double> w = {1, 1};
  // With n = 2, the first table has a rank below 1 and the second a rank above n.
  for (const std::vector<std::int32_t>& g : {std::vector<std::int32_t>{0, 1},
                                             std::vector<std::int32_t>{1, 3}}) {
    EXPECT_THROW(brismolt::row_pair_contributions(2, x.data(), g.data(), w.data()),
                 std::invalid_argument);
  }
}

}  // namespace
