#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <random>
#include <vector>

#include "frequency_table_replicates.h"
#include "random_bits.h"

namespace {

using brismolt::FrequencyMargins;
using brismolt::RandomSource;

// S of expanded data: observation i has level levels[i] and group labels[i].
double expanded_statistic(const std::vector<int>& levels, const std::vector<int>& labels) {
  double s = 0;
  for (std::size_t i = 0; i < levels.size(); ++i) {
    for (std::size_t j = 0; j < levels.size(); ++j) {
      if (labels[i] >= labels[j]) continue;
      if (levels[i] < levels[j]) s += 1;
      if (levels[i] == levels[j]) s += 0.5;
    }
  }
  return s;
}

std::vector<int> expanded(const std::vector<std::int32_t>& totals) {
  std::vector<int> items;
  for (std::size_t k = 0; k < totals.size(); ++k) items.insert(items.end(), totals[k], int(k));
  return items;
}

std::vector<double> simulate(const FrequencyMargins& margins, std::int32_t replicates,
                             const RandomSource& random) {
  std::vector<double> s(static_cast<std::size_t>(replicates));
  brismolt::simulate_table_statistics(margins, replicates, random, nullptr, s.data());
  return s;
}

// A source of zero bits, which always picks the lowest group with
// observations left, by single draws and by hypergeometric ones alike: the
// labels then come out sorted ascending over the responses.
const RandomSource lowest_first = {
    [] { return 0.0; }, 32,
    [](double white, double, double draws) { return std::min(white, draws); }};

const std::vector<FrequencyMargins> margin_cases = {
    {{1, 1, 1, 1, 1, 1}, {2, 3, 1}},           // single observations
    {{2, 3, 1, 2}, {4, 4}},                    // dealt one at a time
    {{12, 1, 9, 0, 14}, {10, 0, 16, 10}},      // split by hypergeometric draws
    {{1, 40, 3, 1, 25, 2}, {7, 30, 1, 2, 20, 12}},
    {{5}, {2, 3}},                             // one level: all tied
    {{0, 0}, {0, 0}},                          // nothing at all
};

TEST(FrequencyTableReplicates, SortedLabelsGiveTheDirectStatistic) {
  for (const auto& margins : margin_cases) {
    const std::vector<int> levels = expanded(margins.level_totals);
    const std::vector<int> labels = expanded(margins.group_totals);
    EXPECT_EQ(simulate(margins, 3, lowest_first),
              std::vector<double>(3, expanded_statistic(levels, labels)));
  }
}

// A genuine source: exact uniform indices, and hypergeometric draws made
// one ball at a time.
std::mt19937_64 engine;
const RandomSource genuine = {
    [] { return static_cast<double>(engine() >> 32) * 0x1p-32; }, 32,
    [](double white, double black, double draws) {
      double drawn = 0;
      for (; draws > 0; --draws) {
        const bool is_white = std::uniform_real_distribution<double>(0, white + black)(engine) < white;
        drawn += is_white;
        (is_white ? white : black) -= 1;
      }
      return drawn;
    }};

TEST(FrequencyTableReplicates, ReplicatesFollowThePermutationDistribution) {
  // Every distinct shuffle of the expanded labels, against the simulation:
  // by the DKW inequality the empirical CDF strays by 0.01 with probability
  // below 2 exp(-40). The cases take every way of placing a level.
  const std::vector<FrequencyMargins> cases = {
      {{1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, {3, 4, 3}},
      {{3, 1, 2, 1, 3, 1}, {4, 3, 4}},
      {{9, 1, 4}, {5, 5, 4}},
  };
  engine.seed(7);
  for (const auto& margins : cases) {
    const std::vector<int> levels = expanded(margins.level_totals);
    std::vector<int> labels = expanded(margins.group_totals);
    std::map<double, double> exact;
    double shuffles = 0;
    do {
      exact[expanded_statistic(levels, labels)] += 1;
      shuffles += 1;
    } while (std::next_permutation(labels.begin(), labels.end()));
    const std::int32_t replicates = 200000;
    std::map<double, double> simulated;
    for (double s : simulate(margins, replicates, genuine)) {
      ASSERT_TRUE(exact.count(s)) << s;
      simulated[s] += 1;
    }
    double exact_cdf = 0, simulated_cdf = 0, largest_gap = 0;
    for (const auto& [s, count] : exact) {
      exact_cdf += count / shuffles;
      simulated_cdf += simulated[s] / replicates;
      largest_gap = std::max(largest_gap, std::abs(exact_cdf - simulated_cdf));
    }
    EXPECT_LT(largest_gap, 0.01);
  }
}

TEST(FrequencyTableReplicates, LargeMarginsStayExact) {
  // Two groups of 2^30 - 1 and 2^30 at two levels: S reaches about 2^60,
  // far past doubles' whole numbers, and must still be the exact value
  // rounded once.
  const FrequencyMargins margins = {{1073741823, 1073741824}, {1073741823, 1073741824}};
  // Lowest first: group 0 fills level 0, group 1 fills level 1, so every
  // pair across groups is a full concordance.
  const double expected = 1073741823.0 * 1073741824.0;
  EXPECT_EQ(simulate(margins, 1, lowest_first), std::vector<double>(1, expected));
}

TEST(RandomBits, NumbersAreUniformWhateverBitsEachDrawGives) {
  // Each count of 200000 numbers within five standard deviations of its
  // expectation; n just above a power of two rejects most candidates, and
  // n wider than a draw needs several.
  struct Case {
    int bits_per_draw;
    std::int64_t n;
  };
  static int bits_per_draw;
  engine.seed(11);
  for (const Case c : {Case{16, 5}, Case{16, 1000}, Case{3, 6}, Case{32, 3}, Case{1, 2},
                       Case{32, 1025}, Case{5, 33}}) {
    bits_per_draw = c.bits_per_draw;
    brismolt::RandomBits bits(
        [] { return static_cast<double>(engine() >> (64 - bits_per_draw)) /
                    static_cast<double>(std::uint64_t{1} << bits_per_draw); },
        c.bits_per_draw);
    const std::int64_t draws = 200000;
    std::vector<double> seen(static_cast<std::size_t>(c.n), 0);
    for (std::int64_t k = 0; k < draws; ++k) {
      const std::int64_t x = bits.below(c.n);
      ASSERT_GE(x, 0);
      ASSERT_LT(x, c.n);
      ++seen[static_cast<std::size_t>(x)];
    }
    const double p = 1.0 / static_cast<double>(c.n);
    const double expected = draws * p, sd = std::sqrt(draws * p * (1 - p));
    const auto [fewest, most] = std::minmax_element(seen.begin(), seen.end());
    EXPECT_LT(*most - expected, 5 * sd) << c.n;
    EXPECT_LT(expected - *fewest, 5 * sd) << c.n;
  }
  brismolt::RandomBits bits([] { return 0.5; }, 16);
  EXPECT_EQ(bits.below(1), 0);
}

TEST(FrequencyTableReplicates, MarginsAreChecked) {
  EXPECT_TRUE(brismolt::valid_frequency_margins({{1, 2}, {3}}));
  EXPECT_TRUE(brismolt::valid_frequency_margins({{}, {}}));
  EXPECT_FALSE(brismolt::valid_frequency_margins({{1, 2}, {4}}));
  EXPECT_FALSE(brismolt::valid_frequency_margins({{-1, 2}, {1}}));
  EXPECT_FALSE(brismolt::valid_frequency_margins({{2147483647, 1}, {2147483647, 1}}));
}

}  // namespace
