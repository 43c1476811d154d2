// The statistic shared among threads: every split of the rows, with blocks
// small enough that these fixtures are split many ways, gives the one
// thread's bits on every path.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "null_moments.h"
#include "random_cases.h"
#include "rounded_pair_statistic.h"
#include "sort/exact_integer_weights.h"
#include "sort/sorted_pair_statistic.h"
#include "common/tie_totals_sink.h"
#include "weighted_pair_statistic.h"

namespace {

using brismolt::ThreadSplit;
using brismolt_test::PairCase;
using brismolt_test::same_bits;

bool same_result(double got, double expected) {
  return same_bits(got, expected) || (std::isnan(got) && std::isnan(expected));
}

std::int32_t rows_of(const PairCase& c) { return static_cast<std::int32_t>(c.values.size()); }

double exact_of(const PairCase& c, const ThreadSplit& split) {
  return brismolt::weighted_pair_statistic_within(brismolt::StatisticPath::automatic,
                                                  rows_of(c), c.values.data(), c.groups.data(),
                                                  c.weights.data(), nullptr, HUGE_VAL, split);
}

double rounded_of(const PairCase& c, const ThreadSplit& split) {
  return brismolt::rounded_pair_statistic(rows_of(c), c.values.data(), c.groups.data(),
                                          c.weights.data(), nullptr, split);
}

// The splits the fixtures are tried under: thread counts beyond the blocks,
// blocks of a single row, and blocks the size of a one-thread bucket.
const std::vector<ThreadSplit> kSplits = {{2, 1}, {3, 2}, {8, 3}, {8, 16}, {3, 512}};

// The fixtures of each path: (name, case).
std::vector<std::pair<std::string, PairCase>> fixtures() {
  std::mt19937_64 rng(20240531);
  std::vector<std::pair<std::string, PairCase>> cases;
  const auto with_weights = [&](PairCase c, std::vector<double> weights) {
    c.weights = std::move(weights);
    return c;
  };
  for (int k = 0; k < 6; ++k) {
    // Unit, integer, dyadic, negative and zero weights of the sort path
    // over ties and NaN values, few groups and many (past the small prefix
    // sums), and few distinct values (the cells by value level).
    PairCase few_groups = brismolt_test::random_case_of_size(rng, 1500, 3);
    cases.emplace_back("sortable, few groups",
                       with_weights(few_groups, brismolt_test::sortable_weights(rng, 1500)));
    PairCase many_groups = brismolt_test::random_case_of_size(rng, 1500, 60);
    cases.emplace_back("sortable, many groups",
                       with_weights(many_groups, brismolt_test::sortable_weights(rng, 1500)));
    PairCase scattered = brismolt_test::random_case_of_size(rng, 900, 4);
    scattered.groups = brismolt_test::scattered_labels(rng, 900, 40);
    cases.emplace_back("sortable, labels spread wide",
                       with_weights(scattered, brismolt_test::sortable_weights(rng, 900)));
    // Real weights: the loop on one thread, the rounded path on all.
    cases.emplace_back("real weights", brismolt_test::random_case_of_size(rng, 700, 5));
    cases.emplace_back("order-sensitive weights",
                       brismolt_test::order_sensitive_case(rng, 700, 20));
  }
  PairCase levels;
  for (int i = 0; i < 4000; ++i) {
    levels.values.push_back(std::floor(i * 0.37) - 300 * (i % 5 == 0));
    levels.groups.push_back(i % 3);
    levels.weights.push_back(1 + i % 4);
  }
  cases.emplace_back("few value levels, integer weights", levels);
  return cases;
}

TEST(StatisticThreads, EverySplitGivesTheOneThreadBits) {
  for (const auto& [name, c] : fixtures()) {
    const double exact = exact_of(c, ThreadSplit{});
    const double rounded = rounded_of(c, ThreadSplit{});
    for (const ThreadSplit& split : kSplits) {
      SCOPED_TRACE(name + ", " + std::to_string(split.threads) + " threads, blocks of " +
                   std::to_string(split.rows_per_block));
      EXPECT_TRUE(same_result(exact_of(c, split), exact));
      EXPECT_TRUE(same_result(rounded_of(c, split), rounded));
    }
  }
}

// The sort path's own answer, which says whether it applies: the same
// nullopt or the same bits under every split.
TEST(StatisticThreads, TheSortPathAppliesUnderEverySplitOrUnderNone) {
  std::vector<PairCase> cases;
  PairCase large_total;
  for (int i = 0; i < 600; ++i) {
    large_total.values.push_back(i % 7);
    large_total.groups.push_back(i % 4);
    // One sign, a total past 2^26 only when every block is counted.
    large_total.weights.push_back(std::ldexp(1.0, 18));
  }
  cases.push_back(large_total);
  PairCase mixed_sign_total = large_total;
  mixed_sign_total.weights[5] = -1;
  cases.push_back(mixed_sign_total);
  PairCase exponent_late = large_total;
  exponent_late.weights.assign(600, 3);
  exponent_late.weights[599] = std::ldexp(1.0, -20);
  cases.push_back(exponent_late);
  PairCase infinite = exponent_late;
  infinite.weights[300] = std::numeric_limits<double>::infinity();
  cases.push_back(infinite);
  for (const PairCase& c : cases) {
    const std::optional<double> whole = brismolt::sorted_pair_statistic(
        rows_of(c), c.values.data(), c.groups.data(), c.weights.data());
    for (const ThreadSplit& split : kSplits) {
      const std::optional<double> shared = brismolt::sorted_pair_statistic(
          rows_of(c), c.values.data(), c.groups.data(), c.weights.data(), nullptr, split);
      ASSERT_EQ(shared.has_value(), whole.has_value());
      if (whole) EXPECT_TRUE(same_bits(*shared, *whole));
    }
  }
}

TEST(StatisticThreads, WeightScalingMergesToTheWhole) {
  const std::vector<std::vector<double>> weight_sets = {
      std::vector<double>(500, 1.0),
      {0.0, -0.0, 0.0, 0.0, 0.0, 0.0},
      {6, 0.75, -12, 0, 1024, 0.125, 3, 3, 3, -0.5},
      // Sums of blocks within the bound, the whole past it.
      std::vector<double>(64, std::ldexp(1.0, 21)),
      {1, 2, 3, std::numeric_limits<double>::quiet_NaN(), 4, 5},
  };
  constexpr std::int64_t kLargestSum = std::int64_t{1} << 26;
  for (const std::vector<double>& weights : weight_sets) {
    const auto n = static_cast<std::int32_t>(weights.size());
    const auto whole = brismolt::integer_weight_scaling(n, weights.data(), kLargestSum);
    for (const ThreadSplit& split : {ThreadSplit{2, 1}, ThreadSplit{4, 3}, ThreadSplit{8, 1}}) {
      const auto shared =
          brismolt::integer_weight_scaling(n, weights.data(), kLargestSum, nullptr, split);
      ASSERT_EQ(shared.has_value(), whole.has_value());
      if (!whole) continue;
      EXPECT_EQ(shared->exponent, whole->exponent);
      EXPECT_EQ(shared->absolute_sum, whole->absolute_sum);
      EXPECT_EQ(shared->one_sign, whole->one_sign);
    }
  }
}

// The tie totals the test's moments take from S's sort, and the moments
// themselves, are the one thread's under every split too.
TEST(StatisticThreads, TieTotalsAndMomentsAreTheOneThreads) {
  for (const auto& [name, fixture] : fixtures()) {
    PairCase c = fixture;
    for (double& w : c.weights) w = std::isfinite(w) && w != 0 ? std::fabs(w) : 1;
    const auto totals_of = [&](const ThreadSplit& split, bool sorted) {
      std::vector<double> totals;
      brismolt::TieTotalsVector kept(totals);
      if (sorted) {
        brismolt::sorted_pair_statistic(rows_of(c), c.values.data(), c.groups.data(),
                                        c.weights.data(), nullptr, kept, split);
      } else {
        brismolt::rounded_pair_statistic(rows_of(c), c.values.data(), c.groups.data(),
                                         c.weights.data(), nullptr, kept, split);
      }
      return totals;
    };
    const auto trend_of = [&](const ThreadSplit& split) {
      return brismolt::frequency_trend(rows_of(c), c.values.data(), c.groups.data(),
                                       c.weights.data(), nullptr, split);
    };
    const brismolt::FrequencyTrend whole = trend_of(ThreadSplit{});
    for (const ThreadSplit& split : kSplits) {
      SCOPED_TRACE(name + ", " + std::to_string(split.threads) + " threads, blocks of " +
                   std::to_string(split.rows_per_block));
      for (const bool sorted : {true, false}) {
        EXPECT_EQ(totals_of(split, sorted), totals_of(ThreadSplit{}, sorted));
      }
      const brismolt::FrequencyTrend shared = trend_of(split);
      EXPECT_TRUE(same_bits(shared.statistic, whole.statistic));
      EXPECT_TRUE(same_bits(shared.moments.variance, whole.moments.variance));
      EXPECT_TRUE(same_bits(shared.moments.mean, whole.moments.mean));
    }
  }
}

// Null weights are unit weights on every path, threaded or not, and past
// the sort path's reach (a forced loop) too.
TEST(StatisticThreads, NullWeightsAreUnitWeights) {
  std::mt19937_64 rng(5);
  for (const int n : {0, 1, 20, 700}) {
    PairCase c = brismolt_test::random_case_of_size(rng, n, 4);
    c.weights.assign(static_cast<std::size_t>(n), 1.0);
    for (const brismolt::StatisticPath path :
         {brismolt::StatisticPath::automatic, brismolt::StatisticPath::sort,
          brismolt::StatisticPath::scalar_loop, brismolt::StatisticPath::plain_loop}) {
      const double ones = brismolt::weighted_pair_statistic_within(
          path, rows_of(c), c.values.data(), c.groups.data(), c.weights.data(), nullptr,
          HUGE_VAL);
      for (const ThreadSplit& split : {ThreadSplit{}, ThreadSplit{3, 2}}) {
        EXPECT_TRUE(same_result(brismolt::weighted_pair_statistic_within(
                                    path, rows_of(c), c.values.data(), c.groups.data(),
                                    nullptr, nullptr, HUGE_VAL, split),
                                ones));
      }
    }
  }
}

}  // namespace
