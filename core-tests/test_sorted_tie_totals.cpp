#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <random>
#include <vector>

#include "null_moments.h"
#include "rounded_pair_statistic.h"
#include "sort/sorted_pair_statistic.h"
#include "tie_weight_totals.h"

namespace {

// The tie totals that S's sort finds are those of a sort of their own, bit
// for bit, with S unchanged, on every path of the rounded statistic (packed
// items for few groups and narrow weights, slotted items for many groups or
// wide weights, no sort at all) and of the exact sort path (few values
// summed per level, many swept in buckets). Weights whose sums round, in an
// order that would show a total summed out of order of position.
TEST(SortedTieTotals, TheTieWeightTotalsWithTheSameStatistic) {
  std::mt19937_64 random(11);
  struct Shape {
    const char* name;
    int n;
    int groups;
    int distinct;
    std::vector<double> weights;
    // Whether the exact sort path applies.
    bool sort_path = false;
  };
  const std::vector<Shape> shapes = {
      {"packed, unit weights", 5000, 3, 50, {1}, true},
      {"packed, rounding sums", 5000, 4, 30, {1, 3, 1e17, 0.1}},
      {"slotted, many groups", 5000, 40, 200, {1, 2, 0.3}},
      {"slotted, wide weights", 3000, 3, 20, {1e-200, 1e200, 7, 0.5}},
      {"untied", 4000, 5, 1 << 30, {1, 2}, true},
      {"one group", 100, 1, 10, {1, 0.1}},
      {"whole weights, few values", 20000, 3, 40, {1, 2, 5}, true},
      {"whole weights, many values", 20000, 6, 1 << 30, {1, 3}, true},
      {"halves, few values, many groups", 20000, 40, 30, {0.5, 1.5}, true},
  };
  for (const Shape& shape : shapes) {
    std::vector<double> values(shape.n), weights(shape.n);
    std::vector<std::int32_t> groups(shape.n);
    for (int i = 0; i < shape.n; ++i) {
      values[i] = static_cast<double>(random() % shape.distinct) - shape.distinct / 2;
      if (values[i] == 0 && i % 2 == 0) values[i] = -0.0;
      groups[i] = static_cast<std::int32_t>(random() % shape.groups);
      weights[i] = shape.weights[random() % shape.weights.size()];
    }
    std::vector<double> ties;
    brismolt::TieTotalsVector kept(ties);
    const double statistic = brismolt::rounded_pair_statistic(
        shape.n, values.data(), groups.data(), weights.data(), nullptr, kept);
    EXPECT_EQ(statistic, brismolt::rounded_pair_statistic(shape.n, values.data(), groups.data(),
                                                          weights.data(), nullptr))
        << shape.name;
    const std::vector<double> expected =
        brismolt::tie_weight_totals(shape.n, values.data(), weights.data());
    EXPECT_EQ(ties, expected) << shape.name;
    std::vector<double> sorted_ties;
    brismolt::TieTotalsVector sorted_kept(sorted_ties);
    const std::optional<double> sorted = brismolt::sorted_pair_statistic(
        shape.n, values.data(), groups.data(), weights.data(), nullptr, sorted_kept);
    EXPECT_EQ(sorted.has_value(), shape.sort_path) << shape.name;
    if (sorted) {
      EXPECT_EQ(*sorted, statistic) << shape.name;
      EXPECT_EQ(sorted_ties, expected) << shape.name;
    }
  }
}

// The normal approximation's one pass gives the moments of the totals found
// by a sort of their own, on the sort path (streamed terms) and off it.
TEST(FrequencyTrend, TheMomentsOfTheTotals) {
  std::mt19937_64 random(5);
  for (const std::vector<double>& choices :
       std::vector<std::vector<double>>{{1}, {1, 2, 7}, {1, 1e17, 3}}) {
    for (const int distinct : {5, 1 << 30}) {
      const int n = 30000;
      std::vector<double> values(n), weights(n);
      std::vector<std::int32_t> groups(n);
      for (int i = 0; i < n; ++i) {
        values[i] = static_cast<double>(random() % distinct);
        groups[i] = static_cast<std::int32_t>(random() % 4);
        weights[i] = choices[random() % choices.size()];
      }
      const brismolt::FrequencyTrend trend =
          brismolt::frequency_trend(n, values.data(), groups.data(), weights.data(), nullptr);
      const brismolt::TestMargins margins =
          brismolt::test_margins(n, values.data(), groups.data(), weights.data(), nullptr);
      const brismolt::NullMoments expected = brismolt::frequency_null_moments(margins);
      EXPECT_EQ(trend.statistic, brismolt::rounded_pair_statistic(n, values.data(), groups.data(),
                                                                  weights.data(), nullptr));
      EXPECT_EQ(trend.moments.mean, expected.mean);
      EXPECT_EQ(trend.moments.variance, expected.variance);
      EXPECT_EQ(trend.moments.between_group_pairs, expected.between_group_pairs);
      EXPECT_EQ(trend.group_totals, margins.group_totals);
      EXPECT_EQ(trend.distinct_values, static_cast<std::int64_t>(margins.tie_totals.size()));
    }
  }
}

}  // namespace
