#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "frequency_table_replicates.h"
#include "replicates/random_stream.h"

namespace {

using brismolt::FrequencyMargins;
using brismolt::RandomStream;

std::vector<double> simulate(const FrequencyMargins& margins, std::int32_t replicates,
                             std::uint64_t seed) {
  RandomStream random({seed, 0});
  std::vector<double> s(static_cast<std::size_t>(replicates));
  brismolt::simulate_table_statistics(margins, replicates, random, nullptr, s.data());
  return s;
}

// The exact null distribution of S: every table with the margins, each with
// the probability that shuffling the expanded labels gives it,
//   prod(level totals!) prod(group totals!) / (N! prod(cells!)).
std::map<double, long double> exact_distribution(const FrequencyMargins& margins) {
  const auto& levels = margins.level_totals;
  const std::size_t k = margins.group_totals.size();
  std::vector<std::int64_t> left(margins.group_totals.begin(), margins.group_totals.end());
  std::vector<std::int64_t> placed(k, 0);
  std::vector<std::int64_t> cell(k, 0);
  std::int64_t total = 0;
  long double log_margins = 0;
  for (std::int32_t t : levels) log_margins += std::lgamma(static_cast<long double>(t) + 1);
  for (std::int64_t n : left) {
    log_margins += std::lgamma(static_cast<long double>(n) + 1);
    total += n;
  }
  log_margins -= std::lgamma(static_cast<long double>(total) + 1);
  std::map<double, long double> distribution;
  // Fills the level's cells group by group, then moves on to the next level.
  std::function<void(std::size_t, std::size_t, std::int64_t, double, long double)> fill =
      [&](std::size_t level, std::size_t group, std::int64_t rest, double s,
          long double log_cells) {
        if (level == levels.size()) {
          distribution[s] += std::exp(log_margins - log_cells);
          return;
        }
        if (group == k) {
          if (rest != 0) return;
          double gain = 0, level_below = 0, placed_below = 0;
          for (std::size_t g = 0; g < k; ++g) {
            gain += static_cast<double>(cell[g]) * (placed_below + level_below / 2);
            level_below += static_cast<double>(cell[g]);
            placed_below += static_cast<double>(placed[g]);
          }
          const std::vector<std::int64_t> level_cells = cell;
          for (std::size_t g = 0; g < k; ++g) placed[g] += level_cells[g];
          fill(level + 1, 0, level + 1 < levels.size() ? levels[level + 1] : 0, s + gain,
               log_cells);
          for (std::size_t g = 0; g < k; ++g) placed[g] -= level_cells[g];
          cell = level_cells;
          return;
        }
        // What the later groups cannot take, this one must.
        std::int64_t left_after = 0;
        for (std::size_t g = group + 1; g < k; ++g) left_after += left[g];
        for (std::int64_t c = std::max<std::int64_t>(0, rest - left_after);
             c <= std::min(rest, left[group]); ++c) {
          cell[group] = c;
          left[group] -= c;
          fill(level, group + 1, rest - c, s,
               log_cells + std::lgamma(static_cast<long double>(c) + 1));
          left[group] += c;
        }
        cell[group] = 0;
      };
  fill(0, 0, levels.empty() ? 0 : levels[0], 0, 0);
  return distribution;
}

std::vector<std::int32_t> with_empty_groups(std::vector<std::int32_t> totals, std::size_t groups) {
  // Spreads the totals over `groups` groups, the others empty, so that the
  // totals sit at scattered ranks.
  std::vector<std::int32_t> spread(groups, 0);
  for (std::size_t g = 0; g < totals.size(); ++g) spread[(g * 7 + 2) % groups] = totals[g];
  return spread;
}

TEST(FrequencyTableReplicates, ReplicatesFollowThePermutationDistribution) {
  // The simulated CDF against the exact one: by the DKW inequality it strays
  // by 0.01 with probability below 2 exp(-40). The cases take every way of
  // placing a level, with few groups and with many.
  const std::vector<FrequencyMargins> cases = {
      {{1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, {3, 4, 3}},   // single observations
      {{3, 1, 2, 1, 3, 1}, {4, 3, 4}},               // dealt one at a time
      {{9, 1, 4}, {5, 5, 4}},
      {{3, 2, 30, 5}, {13, 15, 12}},                 // drawn with replacement, then kept
      {{4, 3, 2, 55}, {2, 50, 12}},                  // ... or not, often
      {{18, 2, 1, 0, 5}, {12, 14}},
      {{35, 3, 1, 4}, {12, 14, 17}},
      {{50, 3, 2}, {30, 25}},                        // split by hypergeometric draws
      {{100, 2, 3}, {35, 40, 30}},
      {{5, 2}, {0, 7, 0}},                           // one group holds everything
      {{1, 2, 1, 3, 1}, with_empty_groups({3, 2, 3}, 20)},   // many groups
      {{20, 1, 2}, with_empty_groups({9, 8, 6}, 19)},
      {{3, 2, 35}, with_empty_groups({12, 13, 15}, 20)},
      {{920, 3}, with_empty_groups({300, 320, 303}, 20)},
  };
  std::uint64_t seed = 1;
  for (const auto& margins : cases) {
    const std::map<double, long double> exact = exact_distribution(margins);
    const std::int32_t replicates = 200000;
    std::map<double, double> simulated;
    for (double s : simulate(margins, replicates, seed++)) {
      ASSERT_TRUE(exact.count(s)) << s;
      simulated[s] += 1;
    }
    long double exact_cdf = 0;
    double simulated_cdf = 0, largest_gap = 0;
    for (const auto& [s, p] : exact) {
      exact_cdf += p;
      simulated_cdf += simulated[s] / replicates;
      largest_gap = std::max(largest_gap, std::abs(static_cast<double>(exact_cdf) - simulated_cdf));
    }
    EXPECT_NEAR(static_cast<double>(exact_cdf), 1, 1e-12);
    EXPECT_LT(largest_gap, 0.01) << "case " << seed - 1;
  }
}

TEST(FrequencyTableReplicates, LargeMarginsStayExact) {
  // One level: every table is the same, S is half the pairs across groups,
  // about 2^60, far past doubles' whole numbers, and must be the exact value
  // rounded once. Few groups and many take different code.
  const std::int64_t a = 715827881, b = 715827883, c = 715827883;
  const auto doubled = static_cast<std::uint64_t>(a * b + a * c + b * c);
  const double expected = static_cast<double>(doubled) / 2;
  // A sum rounded along the way would be off: the exact value is odd.
  ASSERT_EQ(doubled % 2, 1u);
  for (std::size_t groups : {3, 30}) {
    const FrequencyMargins margins = {{static_cast<std::int32_t>(a + b + c)},
                                      with_empty_groups({std::int32_t(a), std::int32_t(b),
                                                         std::int32_t(c)}, groups)};
    EXPECT_EQ(simulate(margins, 2, 5), std::vector<double>(2, expected)) << groups;
  }
}

TEST(FrequencyTableReplicates, TheSeedDecidesTheReplicates) {
  const FrequencyMargins margins = {{1, 3, 40, 2, 1, 1, 90, 1}, {50, 40, 49}};
  EXPECT_EQ(simulate(margins, 50, 3), simulate(margins, 50, 3));
  EXPECT_NE(simulate(margins, 50, 3), simulate(margins, 50, 4));
}

TEST(FrequencyTableReplicates, MarginsAreChecked) {
  EXPECT_TRUE(brismolt::valid_frequency_margins({{1, 2}, {3}}));
  EXPECT_TRUE(brismolt::valid_frequency_margins({{}, {}}));
  EXPECT_FALSE(brismolt::valid_frequency_margins({{1, 2}, {4}}));
  EXPECT_FALSE(brismolt::valid_frequency_margins({{-1, 2}, {1}}));
  EXPECT_FALSE(brismolt::valid_frequency_margins({{2147483647, 1}, {2147483647, 1}}));
}

TEST(RandomStream, BoundedNumbersAreUniform) {
  // 200000 numbers below n, counted in (at most) 64 equal bins, each count
  // within five standard deviations of its expectation. n just above 2^31
  // rejects almost half of the candidates; 2^32 rejects none.
  RandomStream random({11, 12});
  for (const std::uint64_t n : {std::uint64_t{1}, std::uint64_t{3}, std::uint64_t{64},
                                std::uint64_t{1000}, (std::uint64_t{1} << 31) + 64,
                                std::uint64_t{1} << 32}) {
    const std::uint64_t bins = std::min<std::uint64_t>(n, 64);
    const std::int64_t draws = 200000;
    std::vector<double> seen(bins, 0);
    for (std::int64_t k = 0; k < draws; ++k) {
      const std::uint64_t x = random.below(n);
      ASSERT_LT(x, n);
      ++seen[x * bins / n];
    }
    const double p = 1.0 / static_cast<double>(bins);
    const double expected = draws * p, sd = std::sqrt(draws * p * (1 - p));
    const auto [fewest, most] = std::minmax_element(seen.begin(), seen.end());
    EXPECT_LE(*most - expected, 5 * sd) << n;
    EXPECT_LE(expected - *fewest, 5 * sd) << n;
  }
}

TEST(RandomStream, UniformDoublesStayInsideTheUnitInterval) {
  RandomStream random({0, 0});
  double sum = 0;
  for (int k = 0; k < 100000; ++k) {
    const double u = random.open_uniform();
    ASSERT_GT(u, 0);
    ASSERT_LT(u, 1);
    sum += u;
  }
  EXPECT_NEAR(sum / 100000, 0.5, 5 * std::sqrt(1.0 / 12 / 100000));
  // The ends of the 53-bit range, which no stream reaches in a test's time.
  const std::uint64_t largest = (std::uint64_t{1} << 53) - 1;
  EXPECT_EQ(RandomStream::open_unit_interval(0), 0x1p-54);
  EXPECT_EQ(RandomStream::open_unit_interval(largest - 1), 1 - 0x1p-52);
  EXPECT_LT(RandomStream::open_unit_interval(largest), 1);
  EXPECT_GT(RandomStream::open_unit_interval(largest), 1 - 0x1p-52);
}

}  // namespace
