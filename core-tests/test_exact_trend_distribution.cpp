/*
 * Checks the exact distribution of the doubled statistic 2S, and its tails, against references
 * computed separately in long double. For small tables, enumerated() walks through every table
 * with the same margins, weighs each by its probability and files it under doubled_statistic();
 * the tests then compare that map with the computed support, probabilities and tails. Larger
 * tables are checked against a binomial coefficient and a hypergeometric sum instead. The
 * remaining tests cover the work limit, the poll callback and table validation. Tests not
 * concerned with the limit pass HUGE_VAL for it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <random>
#include <stdexcept>
#include <vector>

#include "exact_trend_distribution.h"

namespace {

using brismolt::CountTable;

// 2S of a table straight from its definition: every pair of cells, the
// higher group at the higher level counting 2 per pair of observations, at
// the same level 1.
std::int64_t doubled_statistic(const CountTable& table) {
  // Cells are stored level by level, so cell (l, k) is at l * groups + k. Doubling keeps the half
  // weight of ties an integer. For the 2 x 2 cells {1, 0, 0, 4} only 1 * 4 pairs count, at 2 each,
  // giving 8.
  std::int64_t doubled = 0;
  for (std::int32_t l = 0; l < table.levels; ++l) {
    for (std::int32_t k = 0; k < table.groups; ++k) {
      for (std::int32_t m = 0; m < table.levels; ++m) {
        for (std::int32_t j = k + 1; j < table.groups; ++j) {
          const std::int64_t pairs = table.cells[l * table.groups + k] *
                                     table.cells[m * table.groups + j];
          doubled += pairs * (m > l ? 2 : m == l ? 1 : 0);
        }
      }
    }
  }
  return doubled;
}

// Every table with the margins of `table`, each with its multivariate
// hypergeometric probability, gathered by 2S.
std::map<std::int64_t, long double> enumerated(const CountTable& table) {
  std::vector<std::int64_t> level_totals(table.levels, 0), group_totals(table.groups, 0);
  std::int64_t total = 0;
  for (std::int32_t l = 0; l < table.levels; ++l) {
    for (std::int32_t k = 0; k < table.groups; ++k) {
      level_totals[l] += table.cells[l * table.groups + k];
      group_totals[k] += table.cells[l * table.groups + k];
      total += table.cells[l * table.groups + k];
    }
  }
  // A table's probability is the product of all margin factorials over the total's factorial times
  // the product of its cell factorials. The margin part is the same for every table, so it is
  // computed once. Cells {1, 0, 0, 1} give log(1/2) here, and the two tables with those margins
  // get probability 1/2 each, at 2S = 2 and 2S = 0.
  long double log_margins = -std::lgamma(static_cast<long double>(total) + 1);
  for (std::int64_t t : level_totals) log_margins += std::lgamma(static_cast<long double>(t) + 1);
  for (std::int64_t n : group_totals) log_margins += std::lgamma(static_cast<long double>(n) + 1);
  CountTable current = table;
  // What each group still has to place. The recursion below lowers an entry before descending and
  // restores it afterwards, so every branch starts from the same state.
  std::vector<std::int64_t> left = group_totals;
  std::map<std::int64_t, long double> distribution;
  std::function<void(std::int32_t, std::int32_t, std::int64_t, long double)> fill =
      [&](std::int32_t l, std::int32_t k, std::int64_t rest, long double log_cells) {
        if (l == table.levels) {
          // By now every group total is used up: level and group totals have the same sum, and no
          // entry of left goes below zero. Tables sharing a 2S add up in one map entry.
          distribution[doubled_statistic(current)] += std::exp(log_margins - log_cells);
          return;
        }
        // The last group has no choice but to take what remains of the level. If that exceeds its
        // own remaining total, no table continues this branch.
        if (k == table.groups - 1) {
          if (rest > left[k]) return;
          current.cells[l * table.groups + k] = rest;
          left[k] -= rest;
          // After the last level there is no next total to read; the 0 is passed to a call that
          // returns at once.
          const std::int64_t next = l + 1 < table.levels ? level_totals[l + 1] : 0;
          fill(l + 1, 0, next, log_cells + std::lgamma(static_cast<long double>(rest) + 1));
          left[k] += rest;
          return;
        }
        for (std::int64_t c = 0; c <= std::min(rest, left[k]); ++c) {
          current.cells[l * table.groups + k] = c;
          left[k] -= c;
          fill(l, k + 1, rest - c, log_cells + std::lgamma(static_cast<long double>(c) + 1));
          left[k] += c;
        }
      };
  if (table.levels > 0 && table.groups > 0) {
    fill(0, 0, level_totals[0], 0);
  } else {
    distribution[0] = 1;
  }
  return distribution;
}

// Small enough to enumerate: at most 14 observations.
CountTable random_table(std::mt19937_64& rng) {
  // Draws whole tables until one is small enough. An all-zero table can come out too; its
  // distribution is the single point 2S = 0 with probability 1.
  for (;;) {
    CountTable table;
    table.levels = std::uniform_int_distribution<std::int32_t>(1, 5)(rng);
    table.groups = std::uniform_int_distribution<std::int32_t>(1, 4)(rng);
    const std::int64_t most = std::uniform_int_distribution<std::int64_t>(0, 4)(rng);
    std::int64_t total = 0;
    for (std::int32_t j = 0; j < table.levels * table.groups; ++j) {
      // Empty cells, rows and columns come up often.
      const bool empty = std::uniform_int_distribution<int>(0, 3)(rng) == 0;
      table.cells.push_back(empty ? 0 : std::uniform_int_distribution<std::int64_t>(0, most)(rng));
      total += table.cells.back();
    }
    if (total <= 14) return table;
  }
}

TEST(ExactTrendDistribution, EqualsEveryTableWithTheMargins) {
  std::mt19937_64 rng(15);
  for (int trial = 0; trial < 300; ++trial) {
    const CountTable table = random_table(rng);
    const auto expected = enumerated(table);
    const brismolt::DoubledDistribution computed =
        brismolt::exact_trend_distribution(table, HUGE_VAL, nullptr);
    // The sizes must match before the loop indexes the computed vectors. The map iterates in
    // ascending order, so the computed support has to be ascending too, with each attainable 2S
    // listed once.
    ASSERT_EQ(computed.doubled_statistic.size(), expected.size()) << "trial " << trial;
    std::size_t j = 0;
    double sum = 0;
    for (const auto& [doubled, probability] : expected) {
      EXPECT_EQ(computed.doubled_statistic[j], doubled) << "trial " << trial;
      // Comparing the ratio with 1 makes the tolerance relative, so tiny probabilities are held to
      // the same accuracy as large ones.
      EXPECT_NEAR(computed.probability[j] / static_cast<double>(probability), 1, 1e-12)
          << "trial " << trial << ", 2S = " << doubled;
      sum += computed.probability[j];
      ++j;
    }
    EXPECT_NEAR(sum, 1, 1e-13);
  }
}

TEST(ExactTrendDistribution, TailsEqualSumsOfTheEnumeration) {
  std::mt19937_64 rng(16);
  for (int trial = 0; trial < 300; ++trial) {
    const CountTable table = random_table(rng);
    const auto expected = enumerated(table);
    const std::int64_t observed = doubled_statistic(table);
    // The observed table's own 2S, and values beside and beyond the support.
    for (std::int64_t s : {observed, observed - 1, observed + 1, expected.begin()->first,
                           expected.rbegin()->first, expected.begin()->first - 3,
                           expected.rbegin()->first + 3}) {
      // Both tails include s itself, so for a value in the support they add up to 1 plus the
      // probability of s.
      long double lower = 0, upper = 0;
      for (const auto& [doubled, probability] : expected) {
        if (doubled <= s) lower += probability;
        if (doubled >= s) upper += probability;
      }
      const brismolt::ExactTails tails = brismolt::exact_trend_tails(table, s, HUGE_VAL, nullptr);
      const auto near = [](double computed, long double exact) {
        // An empty tail, such as the lower one at 3 below the minimum, has no ratio to test and
        // must come out as exactly 0.
        return exact == 0 ? computed == 0
                          : std::fabs(computed / static_cast<double>(exact) - 1) < 1e-12;
      };
      EXPECT_TRUE(near(tails.lower, lower))
          << "trial " << trial << ", 2S = " << s << ": " << tails.lower << " vs " << static_cast<double>(lower);
      EXPECT_TRUE(near(tails.upper, upper))
          << "trial " << trial << ", 2S = " << s << ": " << tails.upper << " vs " << static_cast<double>(upper);
    }
  }
}

// Two groups of 60 at 60 untied levels: the far tail P(S = 0) is
// 1 / C(120, 60), computed as a sum of positive terms, so still to about the
// last bits.
TEST(ExactTrendDistribution, FarTailKeepsItsRelativeAccuracy) {
  CountTable table;
  table.levels = 120;
  table.groups = 2;
  // Group 1 fills the lower 60 levels and group 0 the upper 60, so no pair has the higher group at
  // the higher level and S is 0. Of the C(120, 60) equally likely assignments this is the only
  // such one.
  for (std::int32_t l = 0; l < table.levels; ++l) {
    table.cells.push_back(l < 60 ? 0 : 1);
    table.cells.push_back(l < 60 ? 1 : 0);
  }
  const brismolt::ExactTails tails = brismolt::exact_trend_tails(table, 0, HUGE_VAL, nullptr);
  long double binomial = 1;
  // After step j the product is C(60 + j, j): 61, then 61 * 62 / 2 = 1891, and so on up to C(120,
  // 60).
  for (int j = 1; j <= 60; ++j) binomial = binomial * (60 + j) / j;
  EXPECT_NEAR(tails.lower * static_cast<double>(binomial), 1, 1e-13);
  // 2S cannot be negative, so the upper tail from 0 is the whole distribution and must be 1
  // without rounding error.
  EXPECT_EQ(tails.upper, 1);
}

// A 2 x 2 table too large for the table of binomials: 2S is a function of
// the first cell, whose distribution is hypergeometric.
TEST(ExactTrendDistribution, LargeCountsTakeBinomialsOneByOne) {
  CountTable table;
  table.levels = 2;
  table.groups = 2;
  table.cells = {3000, 2000, 3100, 1900};
  const std::int64_t n1 = 6100, n2 = 3900, t1 = 5000, total = 10000;
  // With these margins the expression reduces to 10000 * a - 6710000, so 2S rises with a and each
  // tail of 2S is a tail of a.
  const auto doubled = [&](std::int64_t a) {
    const std::int64_t b = t1 - a, c = n1 - a, d = n2 - b;
    return 2 * a * d + a * b + c * d;
  };
  const auto log_binomial = [](std::int64_t m, std::int64_t c) {
    return std::lgamma(static_cast<long double>(m) + 1) -
           std::lgamma(static_cast<long double>(c) + 1) -
           std::lgamma(static_cast<long double>(m - c) + 1);
  };
  // Not the table's own first cell of 3000 but 2900, which lies 150 below the expected 5000 * 6100
  // / 10000 = 3050 and gives 2S = 22290000.
  const std::int64_t observed = doubled(2900);
  long double lower = 0, upper = 0;
  // The first cell cannot go below 5000 - 3900 = 1100, as the second group has only 3900
  // observations to fill the level.
  for (std::int64_t a = t1 - n2; a <= t1; ++a) {
    const long double p =
        std::exp(log_binomial(n1, a) + log_binomial(n2, t1 - a) - log_binomial(total, t1));
    if (doubled(a) <= observed) lower += p;
    if (doubled(a) >= observed) upper += p;
  }
  const brismolt::ExactTails tails = brismolt::exact_trend_tails(table, observed, HUGE_VAL, nullptr);
  EXPECT_NEAR(tails.lower / static_cast<double>(lower), 1, 1e-11);
  EXPECT_NEAR(tails.upper / static_cast<double>(upper), 1, 1e-11);
}

TEST(ExactTrendDistribution, RefusesWorkBeyondTheLimit) {
  CountTable table;
  table.levels = 5;
  table.groups = 5;
  table.cells.assign(25, 2);
  const double work = brismolt::exact_work_estimate(table, HUGE_VAL);
  EXPECT_GT(work, 1e5);
  // Under a limit of 1000 the estimate only has to reach that limit; its exact value is left open.
  EXPECT_GE(brismolt::exact_work_estimate(table, 1000), 1000);
  try {
    brismolt::exact_trend_tails(table, 1000, 1000, nullptr);
    // FAIL() records the failure and returns from the test rather than throwing, so the handler
    // below sees only a real refusal.
    FAIL() << "no refusal";
  } catch (const brismolt::ExactWorkTooLarge& refusal) {
    EXPECT_GT(refusal.estimated_work(), 1000);
  }
  EXPECT_THROW(brismolt::exact_trend_distribution(table, work / 2, nullptr),
               brismolt::ExactWorkTooLarge);
}

TEST(ExactTrendDistribution, PollsAndStopsWhenThePollThrows) {
  CountTable table;
  table.levels = 5;
  table.groups = 4;
  table.cells.assign(20, 3);
  // Static storage lets the lambdas count without capturing anything. The value outlives each
  // call, hence the resets before each run.
  static int polls;
  polls = 0;
  brismolt::exact_trend_tails(table, 1300, HUGE_VAL, [] { ++polls; });
  EXPECT_GE(polls, 2);
  polls = 0;
  const auto throwing_poll = [] {
    if (++polls == 2) throw std::runtime_error("interrupted");
  };
  EXPECT_THROW(brismolt::exact_trend_distribution(table, HUGE_VAL, throwing_poll),
               std::runtime_error);
  // Exactly 2 shows that the exception left at once, with no further poll after the one that
  // threw.
  EXPECT_EQ(polls, 2);
}

TEST(ExactTrendDistribution, ValidatesTables) {
  CountTable table;
  table.levels = 2;
  table.groups = 2;
  // Three cells cannot fill a 2 x 2 table. The next two cases have the right length but hold one
  // bad cell each: a negative count, then 2^31 = 2147483648. Zero cells, as in the last case, are
  // valid.
  table.cells = {1, 2, 3};
  EXPECT_FALSE(brismolt::valid_count_table(table));
  table.cells = {1, 2, 3, -1};
  EXPECT_FALSE(brismolt::valid_count_table(table));
  table.cells = {1, 2, 3, std::int64_t{1} << 31};
  EXPECT_FALSE(brismolt::valid_count_table(table));
  table.cells = {1, 0, 0, 4};
  EXPECT_TRUE(brismolt::valid_count_table(table));
}

}  // namespace
