#include "exact/exact_work_prediction.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "exact/bounded_compositions.h"

namespace brismolt {

namespace {

// Pairs of observations in different groups at the same level when groups
// of the given (real) sizes fill the levels before `placed_levels` in order,
// or in reverse order: only a level cut by a group boundary holds any, and
// there are at most groups - 1 cuts, each found by bisection.
double tied_pairs(const std::vector<double>& level_ends, std::size_t placed_levels,
                  const std::vector<double>& sizes, bool reversed) {
  const double placed = level_ends[placed_levels];
  const double margin = 1e-9 * (1 + placed);
  const auto first = level_ends.begin();
  const auto last = level_ends.begin() + static_cast<std::ptrdiff_t>(placed_levels) + 1;
  double ties = 0, cut = 0, squares = 0, boundary = 0;
  std::ptrdiff_t level = -1;
  const auto close_level = [&] {
    if (level < 0) return;
    const double low = level_ends[static_cast<std::size_t>(level)];
    const double high = level_ends[static_cast<std::size_t>(level) + 1];
    squares += (high - cut) * (high - cut);
    ties += ((high - low) * (high - low) - squares) / 2;
  };
  for (std::size_t j = 0; j + 1 < sizes.size(); ++j) {
    boundary += sizes[reversed ? sizes.size() - 1 - j : j];
    if (boundary <= margin || boundary >= placed - margin) continue;
    const std::ptrdiff_t at = std::upper_bound(first, last, boundary) - first - 1;
    if (boundary - level_ends[static_cast<std::size_t>(at)] <= margin ||
        level_ends[static_cast<std::size_t>(at) + 1] - boundary <= margin) {
      continue;
    }
    if (at != level) {
      close_level();
      level = at;
      cut = level_ends[static_cast<std::size_t>(at)];
      squares = 0;
    }
    squares += (boundary - cut) * (boundary - cut);
    cut = boundary;
  }
  close_level();
  return ties;
}

// The states after some levels: how many, the mean length of their ranges
// of partial 2S, and the tilted mean state.
struct LevelStates {
  double log_count = 0;
  double span = 1;
  // What each group has left at the mean state, and the pairs between
  // groups among those observations.
  std::vector<double> left;
  double left_pairs = 0;
  double theta = 0;
};

LevelStates level_states(const std::vector<double>& groups, const std::vector<double>& level_ends,
                         std::size_t placed_levels, double start) {
  const double placed = level_ends[placed_levels];
  const CompositionSaddle saddle = bounded_compositions(groups, placed, start);
  LevelStates states;
  states.log_count = saddle.log_count;
  states.theta = saddle.theta;
  double squares = 0, spread = 0;
  for (std::size_t k = 0; k < groups.size(); ++k) {
    squares += saddle.mean[k] * saddle.mean[k];
    const double v = saddle.variance[k];
    spread += saddle.total_variance > 0 ? v - v * v / saddle.total_variance : 0;
  }
  // 2 e2 at the mean state; over the states its mean is smaller by the
  // parts' variances given their sum, a share that the untied pairs are
  // taken to lose alike.
  const double doubled_pairs = std::fmax(0.0, placed * placed - squares);
  const double untied = doubled_pairs - tied_pairs(level_ends, placed_levels, saddle.mean, false) -
                        tied_pairs(level_ends, placed_levels, saddle.mean, true);
  const double share = doubled_pairs > 0 ? std::fmax(0.0, 1 - spread / doubled_pairs) : 0;
  states.span = 1 + std::fmax(0.0, untied * share);
  states.left.resize(groups.size());
  double left_below = 0;
  for (std::size_t k = 0; k < groups.size(); ++k) {
    states.left[k] = std::fmax(0.0, groups[k] - saddle.mean[k]);
    states.left_pairs += states.left[k] * left_below;
    left_below += states.left[k];
  }
  return states;
}

// Whether the states' number after `placed_levels` levels would exceed the
// memory whatever the span of their ranges: with every group total at
// least 1, the compositions of P include C(G, j) that differ by 0 or 1 in
// each group, for any j within both P and G with P - j within N - G.
bool states_surely_too_many(const std::vector<double>& groups, double placed, double total) {
  const double g = static_cast<double>(groups.size());
  const double lowest = std::fmax(0.0, placed - (total - g));
  const double highest = std::fmin(placed, g);
  const double j = std::floor(std::fmin(highest, std::fmax(lowest, g / 2)));
  const double log_binomial = std::lgamma(g + 1) - std::lgamma(j + 1) - std::lgamma(g - j + 1);
  return log_binomial + std::log(g) > std::log(kMostHeldNumbers);
}

// Levels of at least this share of the observations on one side of a
// boundary are predicted one by one; smaller ones in runs, from the mean
// states at the runs' ends, as their numbers and spans change little
// within one.
constexpr double kRunShare = 1.0 / 32;

}  // namespace

PredictedWorks predicted_level_program_work(const std::vector<double>& level_totals,
                                            const std::vector<double>& group_totals) {
  PredictedWorks predicted;
  std::vector<double> groups;
  // The program numbers its states by mixed radix over every group but the
  // largest: past 62 bits it refuses them, and no prediction need look
  // further.
  double key_bits = 0, largest = 0;
  for (double n : group_totals) {
    if (!(n > 0)) continue;
    key_bits += std::log2(std::fmin(n, largest) + 1);
    largest = std::fmax(largest, n);
    if (key_bits > 62) {
      predicted.distribution.work = predicted.distribution.held_numbers = HUGE_VAL;
      predicted.tails = predicted.distribution;
      return predicted;
    }
    groups.push_back(n);
  }
  std::vector<double> level_ends{0};
  level_ends.reserve(level_totals.size() + 1);
  double largest_level = 0, squares = 0;
  for (double t : level_totals) {
    if (!(t > 0)) continue;
    level_ends.push_back(level_ends.back() + t);
    largest_level = std::fmax(largest_level, t);
    squares += t * t;
  }
  const std::size_t levels = level_ends.size() - 1;
  if (levels == 0 || groups.empty()) return predicted;
  const double group_count = static_cast<double>(groups.size());
  const bool tabled = (largest + 1) * (largest_level + 1) <= kMostTabledBinomials;
  const double total = level_ends[levels];
  const auto middle = std::lower_bound(level_ends.begin(), level_ends.end(), total / 2);
  if (states_surely_too_many(groups, *middle, total) ||
      (middle != level_ends.begin() && states_surely_too_many(groups, *(middle - 1), total))) {
    predicted.distribution.work = predicted.distribution.held_numbers = HUGE_VAL;
    predicted.tails = predicted.distribution;
    return predicted;
  }
  // The boundaries predicted exactly: the first and last, both sides of
  // every large level, and enough between for runs of small ones.
  std::vector<std::size_t> anchors{0};
  for (std::size_t j = 1; j <= levels; ++j) {
    const double placed = level_ends[j];
    const double step = std::fmax(1.0, kRunShare * std::fmin(placed, total - placed));
    const bool large = level_ends[j] - level_ends[j - 1] >= step ||
                       (j < levels && level_ends[j + 1] - level_ends[j] >= step);
    if (j == levels || large || placed - level_ends[anchors.back()] >= step) {
      anchors.push_back(j);
    }
  }
  std::vector<LevelStates> anchored;
  anchored.reserve(anchors.size());
  double theta = 0;
  for (std::size_t j : anchors) {
    anchored.push_back(level_states(groups, level_ends, j, theta));
    theta = anchored.back().theta;
  }
  // Within a run between anchors the number of states is taken to grow
  // geometrically and the spans and pairs left linearly with the
  // observations placed; the splits by level count come from the
  // remainders at the run's first anchor, once per count.
  struct RunLevel {
    double level;
    double splits;
    double binomial_steps;
    double growth;
  };
  std::vector<RunLevel> run_levels;
  std::size_t a = 0;
  double count = 1, span = 1, left_pairs = anchored[0].left_pairs;
  double log_slope = 0, span_slope = 0, pairs_slope = 0;
  const auto start_run = [&](std::size_t anchor) {
    const LevelStates& low = anchored[anchor];
    count = std::exp(low.log_count);
    span = low.span;
    left_pairs = low.left_pairs;
    run_levels.clear();
    if (anchor + 1 == anchors.size()) return;
    const LevelStates& high = anchored[anchor + 1];
    const double width = level_ends[anchors[anchor + 1]] - level_ends[anchors[anchor]];
    log_slope = (high.log_count - low.log_count) / width;
    span_slope = (high.span - low.span) / width;
    pairs_slope = (high.left_pairs - low.left_pairs) / width;
  };
  start_run(0);
  // For tails, the band a state's partial 2S must stay in after level l is
  // 2 min(pairs left between groups, pairs left at different levels) + 1
  // wide: the ranges are clipped to it.
  double band = HUGE_VAL, tails_span = 1, squares_after = squares;
  PredictedWork& distribution = predicted.distribution;
  PredictedWork& tails = predicted.tails;
  for (std::size_t l = 0; l < levels; ++l) {
    const double placed = level_ends[l];
    const double level = level_ends[l + 1] - placed;
    RunLevel* run_level = nullptr;
    for (RunLevel& known : run_levels) {
      if (known.level == level) {
        run_level = &known;
        break;
      }
    }
    if (run_level == nullptr) {
      const std::vector<double>& left = anchored[a].left;
      double binomial_steps = 0;
      if (!tabled) {
        const double remaining = total - level_ends[anchors[a]];
        for (double r : left) {
          const double share = level * r / remaining;
          binomial_steps += std::min(share, r - share);
        }
      }
      run_levels.push_back({level, std::exp(bounded_compositions(left, level).log_count),
                            binomial_steps, std::exp(log_slope * level)});
      run_level = &run_levels.back();
    }
    const double splits = count * run_level->splits;
    const double split_cost = kSplitCost + run_level->binomial_steps;
    double next_count, next_span, next_pairs;
    const bool anchor_next = a + 1 < anchors.size() && anchors[a + 1] == l + 1;
    if (anchor_next) {
      const LevelStates& high = anchored[a + 1];
      next_count = std::exp(high.log_count);
      next_span = high.span;
      next_pairs = high.left_pairs;
    } else {
      next_count = count * run_level->growth;
      next_span = span + span_slope * level;
      next_pairs = left_pairs + pairs_slope * level;
    }
    distribution.work += splits * (split_cost + span) + kStateCost * next_count;
    distribution.held_numbers =
        std::max(distribution.held_numbers, next_count * (group_count + next_span));
    squares_after -= level * level;
    const double later = total - level_ends[l + 1];
    const double level_pairs_after = (later * later - squares_after) / 2;
    const double kept = std::min(tails_span, band);
    band = 2 * std::min(next_pairs, level_pairs_after) + 1;
    tails.work += splits * (split_cost + std::min(kept, band)) + kStateCost * next_count +
                  2 * count * kept;
    tails_span = std::min(next_span, band);
    tails.held_numbers = std::max(tails.held_numbers, next_count * (group_count + tails_span));
    if (tails.held_numbers > kMostHeldNumbers) tails.work = HUGE_VAL;
    if (distribution.held_numbers > kMostHeldNumbers) {
      distribution.work = HUGE_VAL;
      if (tails.work == HUGE_VAL) return predicted;
    }
    count = next_count;
    span = next_span;
    left_pairs = next_pairs;
    if (anchor_next) start_run(++a);
  }
  return predicted;
}

}  // namespace brismolt
