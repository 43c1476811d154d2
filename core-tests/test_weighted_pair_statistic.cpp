/*
 * Holds weighted_pair_statistic to one result whichever path computes it. A pair of rows from
 * different groups adds the product of its weights when the row with the lower label also has the
 * lower value, half of that on a tie, and nothing otherwise. Hand-worked and random cases go
 * through statistic_of on each entry of all_paths and are compared by bits, with NaN matching any
 * NaN. The remaining tests cover path names, interrupt polls and the time limit on loops.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "naive_pair_statistic.h"
#include "random_cases.h"
#include "weighted_pair_statistic.h"

namespace {

using brismolt_test::PairCase;
using brismolt_test::same_bits;

constexpr double inf = std::numeric_limits<double>::infinity();
const double nan = std::numeric_limits<double>::quiet_NaN();
constexpr std::int32_t lowest_label = std::numeric_limits<std::int32_t>::min();

// A path missing from this list is skipped by both the edge cases and the random comparison.
const brismolt::StatisticPath all_paths[] = {
    brismolt::StatisticPath::automatic, brismolt::StatisticPath::sort,
    brismolt::StatisticPath::vector_loop, brismolt::StatisticPath::scalar_loop,
    brismolt::StatisticPath::plain_loop};

// The row count comes from values alone, so groups and weights may be longer but must not be
// shorter.
double statistic_of(const PairCase& c, brismolt::StatisticPath path) {
  return brismolt::weighted_pair_statistic_with(
      path, static_cast<std::int32_t>(c.values.size()), c.values.data(),
      c.groups.data(), c.weights.data(), nullptr);
}

struct EdgeCase {
  std::string name;
  PairCase input;
  double expected;  // compared by bits: NaN is any NaN, and +0 is not -0
};

TEST(WeightedPairStatistic, EdgeCases) {
  // In "one tie", rows 1-2 and 1-3 add 1 each and the tied rows 2-3 add 0.5, giving 2.5. In the +0
  // case the only product is -0, and a sum starting at +0 stays +0. A NaN weight counts only
  // through a contributing pair: with values 2, 1, 3 its row is discordant with the first and
  // shares a group with the third, which leaves 1.
  const std::vector<EdgeCase> cases = {
      {"no observations", {{}, {}, {}}, 0.0},
      {"one observation", {{1}, {1}, {1}}, 0.0},
      {"one group", {{3, 1, 2}, {4, 4, 4}, {1, 2, 3}}, 0.0},
      {"increasing", {{1, 2, 3}, {1, 2, 3}, {1, 1, 1}}, 3.0},
      {"decreasing", {{3, 2, 1}, {1, 2, 3}, {1, 1, 1}}, 0.0},
      {"all tied", {{5, 5, 5}, {1, 2, 3}, {1, 1, 1}}, 1.5},
      {"one tie", {{1, 2, 2}, {1, 2, 3}, {1, 1, 1}}, 2.5},
      {"two groups, separated", {{1, 2, 3, 4}, {1, 1, 2, 2}, {1, 1, 1, 1}}, 4.0},
      {"concordant pair, weights 2 and 3", {{1, 2}, {1, 2}, {2, 3}}, 6.0},
      {"tied pair, weights 2 and 3", {{1, 1}, {1, 2}, {2, 3}}, 3.0},
      {"labels need not be consecutive", {{1, 2, 3}, {-50, 7, 1000}, {1, 1, 1}}, 3.0},
      {"negative and zero weights", {{1, 2, 3}, {1, 2, 3}, {-1, 0, 2}}, -2.0},
      {"all contributions cancel to +0", {{1, 2}, {1, 2}, {-0.0, 1}}, 0.0},
      {"NaN response is in no pair", {{1, nan, 3}, {1, 2, 3}, {1, 1, 1}}, 1.0},
      {"NaN weight reaches a concordant pair", {{1, 2}, {1, 2}, {nan, 1}}, nan},
      {"NaN weight in no contributing pair", {{2, 1, 3}, {1, 2, 2}, {1, nan, 1}}, 1.0},
      {"smallest label is the lowest group", {{1, 2}, {2, lowest_label}, {1, 1}}, 0.0},
      {"smallest label below the others", {{1, 2, 3}, {lowest_label, 0, 1}, {1, 1, 1}}, 3.0},
      {"infinities order and tie", {{-inf, 0, inf, inf}, {1, 2, 3, 4}, {1, 1, 1, 1}}, 5.5},
      {"signed zeros tie", {{0.0, -0.0}, {1, 2}, {1, 1}}, 0.5},
      {"infinite weight times zero weight", {{1, 2}, {1, 2}, {inf, 0}}, nan},
      {"infinite weight on a discordant pair", {{2, 1}, {1, 2}, {inf, 0}}, 0.0},
      {"groups and weights longer than values", {{1, 2}, {1, 2, 0}, {1, 1, 99}}, 1.0},
  };
  for (const auto& c : cases) {
    for (const auto path : all_paths) {
      const double got = statistic_of(c.input, path);
      // A bit comparison would reject a NaN with another sign or payload.
      if (std::isnan(c.expected)) {
        EXPECT_TRUE(std::isnan(got)) << c.name;
      } else {
        EXPECT_TRUE(same_bits(got, c.expected))
            << c.name << ": got " << got << ", expected " << c.expected;
      }
    }
  }
}

TEST(WeightedPairStatistic, EntryPointIsTheAutomaticPath) {
  const PairCase c = {{1, 2, 2, 0.5}, {1, 2, 3, 1}, {0.3, 1.7, 2.1, 4}};
  EXPECT_TRUE(same_bits(
      brismolt::weighted_pair_statistic(4, c.values.data(), c.groups.data(),
                                        c.weights.data()),
      statistic_of(c, brismolt::StatisticPath::automatic)));
}

TEST(WeightedPairStatistic, MatchesNaiveReferenceBitForBit) {
  // The fixed seed repeats the same engine output, so the trial number in a failure message leads
  // back to its input.
  std::mt19937_64 rng(20261222);
  for (int trial = 0; trial < 20000; ++trial) {
    const PairCase c = brismolt_test::random_case(rng, 40);
    // The reference takes whole vectors and no row count, so elements past values.size() are cut
    // off for it, while statistic_of passes the uncut arrays.
    const std::vector<std::int32_t> groups(c.groups.begin(),
                                           c.groups.begin() + c.values.size());
    const std::vector<double> weights(c.weights.begin(),
                                      c.weights.begin() + c.values.size());
    const double expected = brismolt_test::naive_pair_statistic(c.values, groups, weights);
    for (const auto path : all_paths) {
      const double got = statistic_of(c, path);
      // ASSERT ends the test at the first mismatch instead of reporting up to 100,000 of them.
      ASSERT_TRUE(same_bits(got, expected) || (std::isnan(got) && std::isnan(expected)))
          << "trial " << trial << ", n " << c.values.size() << ": got " << got
          << ", expected " << expected;
    }
  }
}

TEST(WeightedPairStatistic, PathNames) {
  brismolt::StatisticPath path = brismolt::StatisticPath::plain_loop;
  EXPECT_TRUE(brismolt::parse_statistic_path("sort", &path));
  EXPECT_EQ(path, brismolt::StatisticPath::sort);
  EXPECT_TRUE(brismolt::parse_statistic_path("auto", &path));
  EXPECT_EQ(path, brismolt::StatisticPath::automatic);
  EXPECT_FALSE(brismolt::parse_statistic_path("Sort", &path));
  EXPECT_FALSE(brismolt::parse_statistic_path("", &path));
  // The two failed parses must leave the earlier result in place.
  EXPECT_EQ(path, brismolt::StatisticPath::automatic);
}

TEST(WeightedPairStatistic, PollIsCalledDuringLongLoops) {
  // Static, so the lambda below can use it without a capture and still convert to a plain function
  // pointer.
  static int polls;
  // The static outlives the test body, so a repeated run in one process needs this reset.
  polls = 0;
  const int n = 2000;
  std::vector<double> values(n, 1.0);
  std::vector<std::int32_t> groups(n, 1);
  std::vector<double> weights(n, 1.0);
  brismolt::weighted_pair_statistic_with(brismolt::StatisticPath::plain_loop, n,
                                         values.data(), groups.data(), weights.data(),
                                         [] { ++polls; });
  EXPECT_GE(polls, 1);
}

// A loop over the limit is refused, with its estimate, before it starts;
// the sort path and small loops never are, and no limit refuses nothing.
TEST(WeightedPairStatistic, RefusesOnlyLoopsPastTheLimit) {
  // One row past the largest count that runs whatever the limit.
  const std::int32_t large = brismolt::kRowsAlwaysLooped + 1;
  std::mt19937_64 rng(1306);
  std::uniform_real_distribution<double> uniform(0.5, 1.5);
  std::vector<double> values(large), real_weights(large), unit_weights(large, 1.0);
  std::vector<std::int32_t> groups(large);
  for (std::int32_t i = 0; i < large; ++i) {
    values[i] = uniform(rng);
    real_weights[i] = uniform(rng);
    groups[i] = i % 3;
  }
  const auto within = [&](std::int32_t n, const std::vector<double>& weights,
                          brismolt::StatisticPath path, double seconds) {
    return brismolt::weighted_pair_statistic_within(path, n, values.data(), groups.data(),
                                                    weights.data(), nullptr, seconds);
  };
  // Zero seconds is below any positive estimate. Sort is listed too: with these fractional
  // weights, asking for it must be refused like a loop.
  for (const auto path : {brismolt::StatisticPath::automatic, brismolt::StatisticPath::sort,
                          brismolt::StatisticPath::scalar_loop}) {
    try {
      within(large, real_weights, path, 0.0);
      ADD_FAILURE() << "a loop over the limit ran";
    } catch (const brismolt::PairLoopTooSlow& too_slow) {
      EXPECT_GT(too_slow.estimated_seconds(), 0.0);
    }
  }
  // Same rows and same zero limit, but unit weights: the call must now return what the entry point
  // without a limit returns.
  EXPECT_EQ(within(large, unit_weights, brismolt::StatisticPath::automatic, 0.0),
            brismolt::weighted_pair_statistic(large, values.data(), groups.data(),
                                              unit_weights.data()));
  // The boundary itself: with exactly this many rows, fractional weights run despite the zero
  // limit.
  const std::int32_t small = brismolt::kRowsAlwaysLooped;
  EXPECT_EQ(within(small, real_weights, brismolt::StatisticPath::automatic, 0.0),
            brismolt::weighted_pair_statistic(small, values.data(), groups.data(),
                                              real_weights.data()));
}

}  // namespace
