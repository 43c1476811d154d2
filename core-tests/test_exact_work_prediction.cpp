#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <cstdint>
#include <random>
#include <vector>

#include "exact/bounded_compositions.h"
#include "exact/exact_work_prediction.h"
#include "exact/level_dynamic_program.h"
#include "exact_trend_distribution.h"

namespace {

using brismolt::CountTable;
using brismolt::ProgramMode;

// A table with these margins (the program's work depends on nothing else):
// the groups fill the levels in order.
CountTable table_with_margins(const std::vector<double>& levels, const std::vector<double>& groups) {
  CountTable table;
  table.levels = static_cast<std::int32_t>(levels.size());
  table.groups = static_cast<std::int32_t>(groups.size());
  table.cells.assign(levels.size() * groups.size(), 0);
  std::vector<double> level_left = levels, group_left = groups;
  for (std::size_t l = 0, k = 0; l < levels.size() && k < groups.size();) {
    const double cell = std::min(level_left[l], group_left[k]);
    table.cells[l * groups.size() + k] += static_cast<std::int64_t>(cell);
    level_left[l] -= cell;
    group_left[k] -= cell;
    if (level_left[l] == 0) ++l;
    if (group_left[k] == 0) ++k;
  }
  return table;
}

// `parts` whole totals adding up to `total`, in the ratio 1 : r : r^2 ...
std::vector<double> totals(double total, int parts, double ratio) {
  std::vector<double> shares(static_cast<std::size_t>(parts));
  double sum = 0;
  for (int k = 0; k < parts; ++k) sum += shares[static_cast<std::size_t>(k)] = std::pow(ratio, k);
  double used = 0;
  for (double& share : shares) used += share = std::fmax(1.0, std::floor(total * share / sum));
  shares[0] += total - used;
  return shares;
}

struct Shape {
  std::vector<double> levels;
  std::vector<double> groups;
};

// Balanced and unbalanced groups; a few large levels, many small ones,
// untied, a large tie among untied levels, and levels of 1 to 4.
std::vector<Shape> shapes() {
  std::vector<Shape> result;
  for (int groups : {2, 3, 4, 6, 8}) {
    for (double total : {10.0, 40.0, 160.0, 640.0, 2000.0}) {
      for (double ratio : {1.0, 0.5, 0.2}) {
        const std::vector<double> sizes = totals(total, groups, ratio);
        for (int levels : {2, 3, 5, 20}) {
          if (levels <= total) result.push_back({totals(total, levels, ratio == 1 ? 1 : 0.7), sizes});
        }
        result.push_back({std::vector<double>(static_cast<std::size_t>(total), 1.0), sizes});
        std::vector<double> tie{std::floor(total / 2)};
        tie.resize(static_cast<std::size_t>(total - tie[0]) + 1, 1.0);
        result.push_back({tie, sizes});
        std::vector<double> mixed;
        for (double left = total; left > 0; left -= mixed.back()) {
          mixed.push_back(std::fmin(left, 1 + static_cast<double>(mixed.size() % 4)));
        }
        result.push_back({mixed, sizes});
      }
    }
  }
  // Random level totals and skewed group sizes, many of them 1 or 2.
  std::mt19937_64 rng(7);
  for (int shape = 0; shape < 150; ++shape) {
    const int groups = std::uniform_int_distribution<int>(2, 8)(rng);
    const int levels = std::uniform_int_distribution<int>(2, 40)(rng);
    const int largest = std::uniform_int_distribution<int>(1, 40)(rng);
    std::vector<double> level_totals;
    double total = 0;
    for (int l = 0; l < levels; ++l) {
      level_totals.push_back(std::uniform_int_distribution<int>(1, largest)(rng));
      total += level_totals.back();
    }
    std::vector<double> shares(static_cast<std::size_t>(groups));
    double share_sum = 0;
    for (double& share : shares) {
      share_sum += share = std::pow(std::uniform_real_distribution<double>(0.01, 1)(rng), 3);
    }
    std::vector<double> sizes;
    double used = 0;
    for (double share : shares) {
      used += sizes.emplace_back(std::fmax(1.0, std::floor(total * share / share_sum)));
    }
    *std::max_element(sizes.begin(), sizes.end()) += total - used;
    if (*std::min_element(sizes.begin(), sizes.end()) >= 1) result.push_back({level_totals, sizes});
  }
  return result;
}

std::string described(const Shape& shape) {
  double total = 0;
  for (double n : shape.groups) total += n;
  return std::to_string(shape.levels.size()) + " levels, " + std::to_string(shape.groups.size()) +
         " groups, N = " + std::to_string(static_cast<long>(total)) + ", first group " +
         std::to_string(static_cast<long>(shape.groups[0]));
}

// Below this much predicted work the count is quick enough for a test.
constexpr double kCountedUpTo = 3e8;

// Every shape the test can afford to count, up to a few times 10^8: the
// prediction is never below half the count (what would let a run pass the
// limit by far) and at most the multiple of it past which the exact
// routines refuse on the prediction alone: 4 for the distribution, 16 for
// the tails, whose pruning it bounds.
TEST(ExactWorkPrediction, TracksTheCountedWork) {
  double largest_counted = 0;
  for (const Shape& shape : shapes()) {
    const double predicted =
        brismolt::predicted_level_program_work(shape.levels, shape.groups).distribution.work;
    if (!(predicted <= kCountedUpTo)) continue;
    const CountTable table = table_with_margins(shape.levels, shape.groups);
    const double counted =
        brismolt::level_program_work(table, ProgramMode::distribution, 0, HUGE_VAL, nullptr);
    largest_counted = std::max(largest_counted, counted);
    EXPECT_GE(predicted / counted, 0.5) << described(shape);
    EXPECT_LE(predicted / counted, 4) << described(shape);
    // Tails: the observed value at the middle of the range, where the fewest
    // partial tables leave early.
    double total = 0, squares = 0;
    for (double n : shape.groups) {
      total += n;
      squares += n * n;
    }
    const auto middle = static_cast<std::int64_t>((total * total - squares) / 2);
    const double tails_predicted =
        brismolt::predicted_level_program_work(shape.levels, shape.groups).tails.work;
    const double tails_counted =
        brismolt::level_program_work(table, ProgramMode::tails, middle, HUGE_VAL, nullptr);
    EXPECT_GE(tails_predicted / tails_counted, 0.5) << described(shape);
    EXPECT_LE(tails_predicted / tails_counted, 16) << described(shape);
  }
  EXPECT_GT(largest_counted, 1e8);
}

// Where the count finds the states past the memory, so does the
// prediction, without visiting them; and the refusal of such a problem, or
// one far beyond the limit, comes from the prediction alone.
TEST(ExactWorkPrediction, FindsStatesPastTheMemory) {
  const std::vector<Shape> beyond{
      {{10000, 10000}, {10000, 10000}},
      {std::vector<double>(5, 200), std::vector<double>(4, 250)},
      {std::vector<double>(5, 2000), std::vector<double>(10000, 1)},
  };
  for (const Shape& shape : beyond) {
    EXPECT_EQ(brismolt::predicted_level_program_work(shape.levels, shape.groups).distribution.work,
              HUGE_VAL)
        << described(shape);
    const brismolt::ExactWorkPrediction predicted =
        brismolt::predicted_exact_work(shape.levels, shape.groups);
    EXPECT_EQ(predicted.distribution, HUGE_VAL) << described(shape);
    // The tails' ranges, clipped to their bands, fit in the 2 x 2 table.
    if (shape.groups.size() > 2) EXPECT_EQ(predicted.tails, HUGE_VAL) << described(shape);
  }
  const CountTable two_by_two = table_with_margins(beyond[0].levels, beyond[0].groups);
  EXPECT_EQ(brismolt::level_program_work(two_by_two, ProgramMode::distribution, 0, HUGE_VAL,
                                         nullptr),
            HUGE_VAL);
  EXPECT_LT(brismolt::level_program_work(two_by_two, ProgramMode::tails, 100000000, HUGE_VAL,
                                         nullptr),
            HUGE_VAL);
  // 4 groups of 50 at 5 levels of 40: about 10^13 updates.
  const CountTable ordinal =
      table_with_margins(std::vector<double>(5, 40), std::vector<double>(4, 50));
  const auto never_polled = [] { FAIL() << "the refusal counted the work"; };
  try {
    brismolt::exact_trend_tails(ordinal, 6000, 0x1p31, never_polled);
    FAIL() << "no refusal";
  } catch (const brismolt::ExactWorkTooLarge& refusal) {
    EXPECT_GT(refusal.estimated_work(), 4 * 0x1p31);
  }
  EXPECT_THROW(brismolt::exact_trend_distribution(ordinal, 0x1p31, never_polled),
               brismolt::ExactWorkTooLarge);
}

// The orientation does not change the prediction of the cheaper one, nor do
// empty levels and groups.
TEST(ExactWorkPrediction, TakesTheCheaperOrientation) {
  const std::vector<double> levels{3, 1, 4, 1, 5, 9, 2, 6}, groups{12, 7, 12};
  const std::vector<double> with_zeros{0, 3, 1, 0, 4, 1, 5, 9, 2, 6, 0};
  const brismolt::ExactWorkPrediction predicted = brismolt::predicted_exact_work(levels, groups);
  for (const brismolt::ExactWorkPrediction& same :
       {brismolt::predicted_exact_work(groups, levels),
        brismolt::predicted_exact_work(with_zeros, groups)}) {
    EXPECT_EQ(same.tails, predicted.tails);
    EXPECT_EQ(same.distribution, predicted.distribution);
  }
  EXPECT_GT(predicted.distribution, 0);
  EXPECT_EQ(brismolt::predicted_exact_work({}, {}).distribution, 0);
}

// Small cases against the numbers of compositions counted one by one: the
// saddle point is within a fifth below and two fifths above (a part much
// wider than the others, whose sum is then flat rather than normal, is the
// worst), at the ends, where there are few, within a third below.
TEST(BoundedCompositions, CountsNearTheExactNumbers) {
  const std::vector<std::vector<double>> cases{{5, 5}, {10, 3, 1}, {4, 4, 4, 4}, {20, 1, 1, 1, 1, 1},
                                               {30, 6, 2}, {3, 3, 3, 3, 3, 3, 3, 3}};
  for (const std::vector<double>& bounds : cases) {
    // The exact numbers by convolving the parts' ranges.
    std::vector<double> counts{1};
    for (double b : bounds) {
      std::vector<double> next(counts.size() + static_cast<std::size_t>(b), 0);
      for (std::size_t j = 0; j < counts.size(); ++j) {
        for (std::size_t u = 0; u <= static_cast<std::size_t>(b); ++u) next[j + u] += counts[j];
      }
      counts = next;
    }
    for (std::size_t total = 0; total < counts.size(); ++total) {
      const double predicted =
          std::exp(brismolt::bounded_compositions(bounds, static_cast<double>(total)).log_count);
      const double ratio = predicted / counts[total];
      const bool end = total < 2 || total + 2 >= counts.size();
      EXPECT_GT(ratio, end ? 0.65 : 0.8) << "total " << total << " of " << counts.size() - 1;
      EXPECT_LT(ratio, 1.4) << "total " << total << " of " << counts.size() - 1;
    }
  }
}

}  // namespace
