#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <stdexcept>
#include <vector>

#include "untied_null.h"

namespace {

using brismolt::NullTails;
using brismolt::UntiedNull;
using Strata = std::vector<std::vector<std::int64_t>>;

// The distribution of S by enumeration: every distinct ordering of the
// group labels over the ranks 1..N of one stratum is equally likely, and S
// counts the pairs whose lower rank has the lower group.
std::map<std::int64_t, double> enumerated(const std::vector<std::int64_t>& sizes) {
  std::vector<int> labels;
  for (std::size_t k = 0; k < sizes.size(); ++k) {
    labels.insert(labels.end(), static_cast<std::size_t>(sizes[k]), static_cast<int>(k));
  }
  std::map<std::int64_t, double> counts;
  double orderings = 0;
  do {
    std::int64_t s = 0;
    for (std::size_t i = 0; i < labels.size(); ++i) {
      for (std::size_t j = i + 1; j < labels.size(); ++j) s += labels[i] < labels[j];
    }
    counts[s] += 1;
    orderings += 1;
  } while (std::next_permutation(labels.begin(), labels.end()));
  for (auto& entry : counts) entry.second /= orderings;
  return counts;
}

std::map<std::int64_t, double> convolved(const std::map<std::int64_t, double>& first,
                                         const std::map<std::int64_t, double>& second) {
  std::map<std::int64_t, double> sum;
  for (const auto& [a, p] : first) {
    for (const auto& [b, q] : second) sum[a + b] += p * q;
  }
  return sum;
}

NullTails enumerated_tails(const std::map<std::int64_t, double>& distribution, double s) {
  NullTails tails;
  for (const auto& [value, p] : distribution) {
    if (value <= s) tails.lower += p;
    if (value >= s) tails.upper += p;
  }
  return tails;
}

double relative_error(double approximate, double exact) {
  return std::fabs(approximate - exact) / exact;
}

TEST(UntiedNull, ExactTailsMatchEnumerationOverStrata) {
  const std::vector<Strata> cases = {
      {{3, 4, 2}},      {{1, 1}},          {{5, 1}},        {{2, 2, 2, 2}},
      {{0, 3, 0, 3}},   {{4, 4}, {2, 3}},  {{1, 2, 3}, {3}}, {{2, 1, 1}, {1, 1}, {3, 2}},
  };
  for (const Strata& strata : cases) {
    std::map<std::int64_t, double> distribution{{0, 1.0}};
    for (const auto& sizes : strata) {
      std::vector<std::int64_t> present;
      for (std::int64_t n : sizes) {
        if (n > 0) present.push_back(n);
      }
      distribution = convolved(distribution, enumerated(present));
    }
    const UntiedNull null(strata);
    ASSERT_EQ(null.largest(), distribution.rbegin()->first);
    std::vector<double> statistics;
    for (double s = -1; s <= static_cast<double>(null.largest()) + 1; s += 0.5) {
      statistics.push_back(s);
    }
    const std::vector<NullTails> tails = null.exact_tails(statistics, nullptr);
    for (std::size_t j = 0; j < statistics.size(); ++j) {
      const NullTails expected = enumerated_tails(distribution, statistics[j]);
      EXPECT_NEAR(tails[j].lower, expected.lower, 1e-14 * std::max(expected.lower, 1e-300))
          << "s = " << statistics[j];
      EXPECT_NEAR(tails[j].upper, expected.upper, 1e-14 * std::max(expected.upper, 1e-300))
          << "s = " << statistics[j];
      EXPECT_LE(tails[j].lower_error, 1e-14 * std::max(expected.lower, 1e-300));
      EXPECT_LE(tails[j].upper_error, 1e-14 * std::max(expected.upper, 1e-300));
      // Each statistic alone gives the same bits as in company.
      const NullTails alone = null.exact_tails({statistics[j]}, nullptr)[0];
      EXPECT_EQ(alone.lower, tails[j].lower);
      EXPECT_EQ(alone.upper, tails[j].upper);
    }
  }
}

TEST(UntiedNull, MomentsAndWorkFromTheSizes) {
  const UntiedNull null({{10, 20, 30}});
  // The classical variance [N^2 (2N + 3) - sum n^2 (2n + 3)] / 72.
  EXPECT_DOUBLE_EQ(null.variance(), (3600.0 * 123 - (100.0 * 23 + 400.0 * 43 + 900.0 * 63)) / 72);
  EXPECT_EQ(null.largest(), 10 * 50 + 20 * 30);
  EXPECT_DOUBLE_EQ(null.mean(), 550);
  // Far tails cost little: the coefficients go to the nearer end only.
  const double per_coefficient = null.exact_work(0.0);
  EXPECT_GT(per_coefficient, 0);
  EXPECT_EQ(null.exact_work(1090.0), 11 * per_coefficient);
  EXPECT_EQ(null.exact_work(3.0), 4 * per_coefficient);
  EXPECT_EQ(null.exact_work(550.0), 551 * per_coefficient);
  EXPECT_EQ(null.exact_work(-5.0), 0);
  EXPECT_THROW(UntiedNull({{3, -1}}), std::invalid_argument);
}

// Shapes from two to ten groups, balanced and very unbalanced, N from 30 to
// 1000, with S from just above the mean out to 20 steps from the end of the
// support (nearer the end the approximation degrades, and the exact tails
// cost nothing there).
TEST(UntiedNull, SaddlepointTailsAgainstTheExactOnes) {
  const std::vector<Strata> shapes = {
      {{960, 39, 1}}, {{900, 95, 5}}, {{980, 20}},   {{10, 10, 10}},
      {{15, 15}},     {{100, 100, 100}}, {{3, 3, 3, 3, 3, 3, 3, 3, 3, 3}},
      {{50, 30, 10, 5, 3, 2}}, {{300, 300}}, {{20, 20}, {15, 15}, {10, 30}},
  };
  for (const Strata& strata : shapes) {
    const UntiedNull null(strata);
    const double last = static_cast<double>(null.largest()) - 20;
    std::vector<double> statistics;
    for (double share : {0.02, 0.1, 0.2, 0.35, 0.5, 0.65, 0.8, 0.9, 0.97, 1.0}) {
      statistics.push_back(std::round(null.mean() + share * (last - null.mean())));
    }
    const std::vector<NullTails> exact = null.exact_tails(statistics, nullptr);
    for (std::size_t j = 0; j < statistics.size(); ++j) {
      ASSERT_LT(exact[j].upper_error, 1e-10 * exact[j].upper);
      const NullTails approximate = null.saddlepoint_tails(statistics[j]);
      const double tolerance = j + 1 < statistics.size() ? 1e-2 : 2e-2;
      EXPECT_LT(relative_error(approximate.upper, exact[j].upper), tolerance)
          << "shape " << strata[0][0] << "/.. s = " << statistics[j]
          << " exact " << exact[j].upper << " approximate " << approximate.upper;
      // The distribution is symmetric: the lower tail at the mirror image.
      const double mirror = static_cast<double>(null.largest()) - statistics[j];
      EXPECT_EQ(null.saddlepoint_tails(mirror).lower, approximate.upper);
    }
  }
}

TEST(UntiedNull, SaddlepointTailsStayProbabilities) {
  const UntiedNull null({{7, 5, 9}});
  double previous = 1;
  for (double s = -2; s <= static_cast<double>(null.largest()) + 2; s += 1) {
    const NullTails tails = null.saddlepoint_tails(s);
    EXPECT_GE(tails.upper, 0);
    EXPECT_LE(tails.upper, 1);
    EXPECT_LE(tails.upper, previous);
    previous = tails.upper;
  }
  EXPECT_EQ(null.saddlepoint_tails(-1).upper, 1);
  EXPECT_EQ(null.saddlepoint_tails(static_cast<double>(null.largest()) + 1).upper, 0);
  EXPECT_TRUE(std::isnan(null.saddlepoint_tails(std::nan("")).upper));
}

}  // namespace

namespace {

// A sample of 10^8: the tails come from the power series or, beyond the
// smallest double, from Chernoff's bound, never from a sum over every
// observation; near the middle they are the normal ones.
TEST(UntiedNull, SaddlepointTailsOfAHugeSample) {
  const UntiedNull null({{50000000, 50000000}});
  const double sd = std::sqrt(null.variance());
  EXPECT_EQ(null.saddlepoint_tails(null.mean() + 40 * sd).upper, 0);
  EXPECT_EQ(null.saddlepoint_tails(null.mean() - 40 * sd).lower, 0);
  const double z = 3;
  const double normal = 0.5 * std::erfc(z / std::sqrt(2.0));
  EXPECT_NEAR(null.saddlepoint_tails(std::round(null.mean() + z * sd)).upper / normal, 1,
              1e-3);
}

}  // namespace
