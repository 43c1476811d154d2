/*
 * Checks analytic_moment_sums against a quadratic-time reference that builds each pair's matrix
 * entry directly. A test passes the same values and weights to matrix_sums and to sorted_sums,
 * then compares the two results field by field. The row and level counts must match exactly, while
 * the floating-point sums get a tolerance of about 1e-12. The inputs run from tiny hand-written
 * cases through random ties to weights so uneven that a subtraction of totals would lose the small
 * ones.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "analytic_moment_sums.h"

namespace {

// The sums straight from the matrix B[i][j] = w_i w_j c(x_i, x_j).
brismolt::AnalyticMomentSums matrix_sums(const std::vector<double>& values,
                                         const std::vector<double>& weights) {
  // A row whose value is NaN is dropped together with its weight, so it counts in neither rows nor
  // levels. Values {nan, 1, nan, 2, 2} leave 3 rows and 2 levels.
  std::vector<double> x, w;
  for (std::size_t k = 0; k < values.size(); ++k) {
    if (std::isnan(values[k])) continue;
    x.push_back(values[k]);
    w.push_back(weights[k]);
  }
  const std::size_t n = x.size();
  // The diagonal is zero because a row is not paired with itself. A tie puts half the weight
  // product in both [i][j] and [j][i]; otherwise the whole product sits on the side where x[i] is
  // smaller.
  auto entry = [&](std::size_t i, std::size_t j) {
    if (i == j) return 0.0;
    const double c = x[i] < x[j] ? 1.0 : (x[i] == x[j] ? 0.5 : 0.0);
    return w[i] * w[j] * c;
  };
  brismolt::AnalyticMomentSums sums;
  sums.rows = static_cast<std::int32_t>(n);
  std::vector<double> distinct(x);
  // std::unique merges only adjacent equals, hence the sort. It compares with ==, so 0.0 and -0.0
  // form one level.
  std::sort(distinct.begin(), distinct.end());
  sums.levels = static_cast<std::int32_t>(
      std::unique(distinct.begin(), distinct.end()) - distinct.begin());
  std::vector<double> row(n, 0.0), column(n, 0.0);
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = 0; j < n; ++j) {
      const double b = entry(i, j);
      sums.total += b;
      sums.squares += b * b;
      // Only tied pairs contribute, since otherwise one of the two entries is zero. Three tied
      // rows with weights 1, 2, 3 have entries 1, 1.5 and 3, giving 2 * (1 + 2.25 + 9) = 24.5.
      sums.transposed += b * entry(j, i);
      row[i] += b;
      column[j] += b;
    }
  }
  if (n == 0) return sums;
  // One mean serves both rows and columns, as either set of sums adds up to total.
  const double mean = sums.total / static_cast<double>(n);
  for (std::size_t i = 0; i < n; ++i) {
    sums.row_squares += (row[i] - mean) * (row[i] - mean);
    sums.column_squares += (column[i] - mean) * (column[i] - mean);
    sums.row_column_products += (row[i] - mean) * (column[i] - mean);
  }
  return sums;
}

void expect_near_sums(const brismolt::AnalyticMomentSums& expected,
                      const brismolt::AnalyticMomentSums& actual) {
  EXPECT_EQ(expected.rows, actual.rows);
  EXPECT_EQ(expected.levels, actual.levels);
  // The other sums are quadratic in the entries, so their tolerance grows with the square of
  // total. The added 1 keeps it above zero when total is 0.
  const double scale = std::fabs(expected.total) * std::fabs(expected.total) + 1;
  const double tolerance = 1e-12 * scale;
  EXPECT_NEAR(expected.total, actual.total, 1e-12 * (std::fabs(expected.total) + 1));
  EXPECT_NEAR(expected.squares, actual.squares, tolerance);
  EXPECT_NEAR(expected.transposed, actual.transposed, tolerance);
  EXPECT_NEAR(expected.row_squares, actual.row_squares, tolerance);
  EXPECT_NEAR(expected.column_squares, actual.column_squares, tolerance);
  EXPECT_NEAR(expected.row_column_products, actual.row_column_products, tolerance);
}

brismolt::AnalyticMomentSums sorted_sums(const std::vector<double>& values,
                                         const std::vector<double>& weights) {
  return brismolt::analytic_moment_sums(static_cast<std::int32_t>(values.size()),
                                        values.data(), weights.data());
}

TEST(AnalyticMomentSums, SmallCases) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    std::vector<double> values, weights;
  };
  const std::vector<Case> cases = {
      {{}, {}},
      {{1}, {2}},
      {{1, 2}, {1, 3}},
      {{2, 2, 2}, {1, 2, 3}},
      {{0.0, -0.0, 1}, {1, 1, 1}},
      {{nan, 1, nan, 2, 2}, {5, 1, 7, 2, 0.5}},
      {{3, 1, 2, 1, 3, 3}, {1, -2, 0, 4, 0.25, 1}},
  };
  for (const Case& c : cases) expect_near_sums(matrix_sums(c.values, c.weights),
                                               sorted_sums(c.values, c.weights));
}

TEST(AnalyticMomentSums, RandomTiesAndWeights) {
  std::mt19937_64 rng(14);
  for (int round = 0; round < 300; ++round) {
    const std::size_t n = std::uniform_int_distribution<std::size_t>(0, 200)(rng);
    const int levels = std::uniform_int_distribution<int>(1, 40)(rng);
    std::vector<double> values(n), weights(n);
    for (std::size_t k = 0; k < n; ++k) {
      // Half steps are exact in binary, so equal draws tie exactly.
      values[k] = std::uniform_int_distribution<int>(0, levels)(rng) * 0.5;
      weights[k] = round % 3 == 0 ? 1.0
                                  : std::uniform_real_distribution<double>(-1, 20)(rng);
    }
    expect_near_sums(matrix_sums(values, weights), sorted_sums(values, weights));
  }
}

// One weight holding nearly all the mass: the sums must not lose the small
// ones to cancellation.
TEST(AnalyticMomentSums, ConcentratedWeight) {
  const std::vector<double> values = {1, 2, 1, 2};
  const std::vector<double> weights = {1e9 - 3, 1, 1, 1};
  const brismolt::AnalyticMomentSums sums = sorted_sums(values, weights);
  // The heavy row gives its weight W twice to the 2s and W/2 twice in its tie; the light rows add
  // 2 + 1. The sum 3W + 3 is exactly representable, so equality can be demanded.
  EXPECT_EQ(sums.total, 3 * (1e9 - 3) + 3);
  expect_near_sums(matrix_sums(values, weights), sums);
}

// One row with all but a sliver of the weight, alone or tied: the weight
// above a level and the weight tied with a row, taken as differences of
// totals, lost the other rows' weight, and with it a third of the row sums.
TEST(AnalyticMomentSums, DominantWeightKeepsTheOthers) {
  struct Case {
    std::vector<double> values, weights;
  };
  // In doubles 1e20 + 5 rounds to 1e20, so subtracting the large weight again would leave 0
  // instead of 5.
  const std::vector<Case> cases = {
      {{1, 3, 2, 5, 4, 6}, {1e20, 1, 1, 1, 1, 1}},
      {{6, 3, 2, 5, 4, 1}, {1e16, 1e-16, 1, 1, 1, 1}},
      {{1, 2, 2, 2, 3, 1, 3}, {1, 1e18, 0.5, 3, 1, 2, 1}},
      {{2, 2, 2, 2}, {0.25, 3, 1e30, 1}},
  };
  for (const Case& c : cases) {
    const brismolt::AnalyticMomentSums expected = matrix_sums(c.values, c.weights);
    const brismolt::AnalyticMomentSums actual = sorted_sums(c.values, c.weights);
    for (const auto field : {&brismolt::AnalyticMomentSums::total,
                             &brismolt::AnalyticMomentSums::squares,
                             &brismolt::AnalyticMomentSums::transposed,
                             &brismolt::AnalyticMomentSums::row_squares,
                             &brismolt::AnalyticMomentSums::column_squares,
                             &brismolt::AnalyticMomentSums::row_column_products}) {
      // The tolerance is purely relative here, stricter than in expect_near_sums. Without ties the
      // expected transposed is 0, and the result must then be exactly 0.
      EXPECT_NEAR(actual.*field, expected.*field, 1e-12 * std::fabs(expected.*field));
    }
  }
}

}  // namespace
