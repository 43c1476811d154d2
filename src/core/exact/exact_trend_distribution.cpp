#include "exact_trend_distribution.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "exact/exact_work_prediction.h"
#include "exact/level_dynamic_program.h"

namespace brismolt {

namespace {

// The table without its empty rows and columns, in one of its two
// orientations. Transposing swaps the roles of levels and groups: pairs
// concordant in one are concordant in the other, while pairs tied in the
// level and split between groups become pairs in one group at different
// levels. So 2S = 2S' + (sum of squared level totals - sum of squared group
// totals) / 2, an even difference, whatever the cells.
struct OrientedTable {
  CountTable table;  // no row or column of zeros, as the program needs
  std::int64_t doubled_shift = 0;
};

OrientedTable without_empty_lines(const CountTable& table) {
  std::vector<std::int64_t> level_totals(static_cast<std::size_t>(table.levels), 0);
  std::vector<std::int64_t> group_totals(static_cast<std::size_t>(table.groups), 0);
  for (std::int32_t l = 0; l < table.levels; ++l) {
    for (std::int32_t k = 0; k < table.groups; ++k) {
      const std::int64_t count =
          table.cells[static_cast<std::size_t>(l) * static_cast<std::size_t>(table.groups) +
                      static_cast<std::size_t>(k)];
      level_totals[static_cast<std::size_t>(l)] += count;
      group_totals[static_cast<std::size_t>(k)] += count;
    }
  }
  OrientedTable oriented;
  std::vector<std::int32_t> kept_groups;
  for (std::int32_t k = 0; k < table.groups; ++k) {
    if (group_totals[static_cast<std::size_t>(k)] > 0) kept_groups.push_back(k);
  }
  oriented.table.groups = static_cast<std::int32_t>(kept_groups.size());
  for (std::int32_t l = 0; l < table.levels; ++l) {
    if (level_totals[static_cast<std::size_t>(l)] == 0) continue;
    ++oriented.table.levels;
    for (std::int32_t k : kept_groups) {
      oriented.table.cells.push_back(
          table.cells[static_cast<std::size_t>(l) * static_cast<std::size_t>(table.groups) +
                      static_cast<std::size_t>(k)]);
    }
  }
  return oriented;
}

OrientedTable transposed(const OrientedTable& original) {
  const CountTable& table = original.table;
  OrientedTable result;
  result.table.levels = table.groups;
  result.table.groups = table.levels;
  result.table.cells.resize(table.cells.size());
  std::int64_t level_squares = 0, group_squares = 0;
  std::vector<std::int64_t> group_totals(static_cast<std::size_t>(table.groups), 0);
  for (std::int32_t l = 0; l < table.levels; ++l) {
    std::int64_t level_total = 0;
    for (std::int32_t k = 0; k < table.groups; ++k) {
      const std::int64_t count =
          table.cells[static_cast<std::size_t>(l) * static_cast<std::size_t>(table.groups) +
                      static_cast<std::size_t>(k)];
      result.table.cells[static_cast<std::size_t>(k) * static_cast<std::size_t>(table.levels) +
                         static_cast<std::size_t>(l)] = count;
      level_total += count;
      group_totals[static_cast<std::size_t>(k)] += count;
    }
    level_squares += level_total * level_total;
  }
  for (std::int64_t n : group_totals) group_squares += n * n;
  result.doubled_shift = original.doubled_shift + (level_squares - group_squares) / 2;
  return result;
}

// The level and group totals of a table.
std::pair<std::vector<double>, std::vector<double>> margins(const CountTable& table) {
  std::vector<double> level_totals(static_cast<std::size_t>(table.levels), 0);
  std::vector<double> group_totals(static_cast<std::size_t>(table.groups), 0);
  for (std::int32_t l = 0; l < table.levels; ++l) {
    for (std::int32_t k = 0; k < table.groups; ++k) {
      const double count = static_cast<double>(
          table.cells[static_cast<std::size_t>(l) * static_cast<std::size_t>(table.groups) +
                      static_cast<std::size_t>(k)]);
      level_totals[static_cast<std::size_t>(l)] += count;
      group_totals[static_cast<std::size_t>(k)] += count;
    }
  }
  return {std::move(level_totals), std::move(group_totals)};
}

// The predictions run from half the counted work (rarely below it) to
// about three times it for the distribution; for tails, whose partial
// tables leave the program sooner the farther the observed value is from
// the middle, to a larger factor. Past these multiples of the limit the
// problem is refused on the prediction alone; at most the limit, it runs
// without counting.
constexpr double kDistributionOverestimate = 4;
constexpr double kTailsOverestimate = 16;

// The orientation to run and its predicted work: the one with more groups
// only when predicted at least twice cheaper (the predictions are within a
// small factor of the work, and the program with fewer groups is usually
// the faster per unit of it).
std::pair<OrientedTable, double> predicted_orientation(const CountTable& table,
                                                       ProgramMode mode) {
  OrientedTable first = without_empty_lines(table);
  OrientedTable second = transposed(first);
  if (second.table.groups < first.table.groups) std::swap(first, second);
  const auto [levels, groups] = margins(first.table);
  const auto work_of = [mode](const PredictedWorks& works) {
    return mode == ProgramMode::tails ? works.tails.work : works.distribution.work;
  };
  const double first_work = work_of(predicted_level_program_work(levels, groups));
  const double second_work = work_of(predicted_level_program_work(groups, levels));
  if (2 * second_work < first_work) return {std::move(second), second_work};
  return {std::move(first), first_work};
}

// The orientation to run and its work. The prediction decides unless it
// lies between the limit and its largest overestimate of it; there the
// work is counted, up to the limit.
std::pair<OrientedTable, double> cheaper_orientation(const CountTable& table,
                                                     ProgramMode mode,
                                                     std::int64_t doubled_observed,
                                                     double limit, InterruptPoll poll) {
  auto chosen = predicted_orientation(table, mode);
  const double overestimate =
      mode == ProgramMode::tails ? kTailsOverestimate : kDistributionOverestimate;
  if (chosen.second <= limit || chosen.second > overestimate * limit) return chosen;
  chosen.second = level_program_work(chosen.first.table, mode,
                                     doubled_observed - chosen.first.doubled_shift, limit, poll);
  return chosen;
}

bool trivial(const OrientedTable& oriented) {
  return oriented.table.levels == 0 || oriented.table.groups == 0;
}

}  // namespace

bool valid_count_table(const CountTable& table) {
  if (table.levels < 0 || table.groups < 0) return false;
  if (table.cells.size() !=
      static_cast<std::size_t>(table.levels) * static_cast<std::size_t>(table.groups)) {
    return false;
  }
  std::int64_t total = 0;
  for (std::int64_t count : table.cells) {
    if (count < 0) return false;
    total += count;
    if (total > std::numeric_limits<std::int32_t>::max()) return false;
  }
  return true;
}

double exact_work_estimate(const CountTable& table, double limit) {
  if (trivial(without_empty_lines(table))) return 0;
  const auto chosen = predicted_orientation(table, ProgramMode::distribution);
  return level_program_work(chosen.first.table, ProgramMode::distribution, 0, limit, nullptr);
}

double exact_tails_work_estimate(const CountTable& table, std::int64_t doubled_observed,
                                 double limit) {
  if (trivial(without_empty_lines(table))) return 0;
  const auto chosen = predicted_orientation(table, ProgramMode::tails);
  return level_program_work(chosen.first.table, ProgramMode::tails,
                            doubled_observed - chosen.first.doubled_shift, limit, nullptr);
}

ExactWorkPrediction predicted_exact_work(const std::vector<double>& level_totals,
                                         const std::vector<double>& group_totals) {
  const PredictedWorks by_levels = predicted_level_program_work(level_totals, group_totals);
  const PredictedWorks by_groups = predicted_level_program_work(group_totals, level_totals);
  ExactWorkPrediction predicted;
  predicted.tails = std::min(by_levels.tails.work, by_groups.tails.work);
  predicted.distribution = std::min(by_levels.distribution.work, by_groups.distribution.work);
  return predicted;
}

DoubledDistribution exact_trend_distribution(const CountTable& table, double work_limit,
                                             InterruptPoll poll) {
  DoubledDistribution distribution;
  if (trivial(without_empty_lines(table))) {
    distribution.doubled_statistic.push_back(0);
    distribution.probability.push_back(1);
    return distribution;
  }
  const auto chosen =
      cheaper_orientation(table, ProgramMode::distribution, 0, work_limit, poll);
  if (chosen.second > work_limit) throw ExactWorkTooLarge(chosen.second);
  const ProgramOutcome outcome =
      run_level_program(chosen.first.table, ProgramMode::distribution, 0, poll);
  for (std::size_t j = 0; j < outcome.probability.size(); ++j) {
    if (outcome.probability[j] > 0) {
      distribution.doubled_statistic.push_back(outcome.lowest + static_cast<std::int64_t>(j) +
                                               chosen.first.doubled_shift);
      distribution.probability.push_back(outcome.probability[j]);
    }
  }
  return distribution;
}

ExactTails exact_trend_tails(const CountTable& table, std::int64_t doubled_observed,
                             double work_limit, InterruptPoll poll) {
  ExactTails tails;
  if (trivial(without_empty_lines(table))) {
    tails.lower = doubled_observed >= 0 ? 1 : 0;
    tails.upper = doubled_observed <= 0 ? 1 : 0;
    return tails;
  }
  const auto chosen =
      cheaper_orientation(table, ProgramMode::tails, doubled_observed, work_limit, poll);
  if (chosen.second > work_limit) throw ExactWorkTooLarge(chosen.second);
  const ProgramOutcome outcome =
      run_level_program(chosen.first.table, ProgramMode::tails,
                        doubled_observed - chosen.first.doubled_shift, poll);
  tails.lower = outcome.lower;
  tails.upper = outcome.upper;
  return tails;
}

}  // namespace brismolt
