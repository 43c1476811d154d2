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
  double count = 1;
  double span = 1;
  std::vector<double> mean;
  double theta = 0;
};

LevelStates level_states(const std::vector<double>& groups, const std::vector<double>& level_ends,
                         std::size_t placed_levels, double start) {
  const double placed = level_ends[placed_levels];
  const CompositionSaddle saddle = bounded_compositions(groups, placed, start);
  LevelStates states;
  states.count = std::exp(saddle.log_count);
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
  states.mean = saddle.mean;
  return states;
}

}  // namespace

PredictedWork predicted_level_program_work(const std::vector<double>& level_totals,
                                           const std::vector<double>& group_totals,
                                           ProgramMode mode) {
  std::vector<double> groups, level_ends{0};
  for (double n : group_totals) {
    if (n > 0) groups.push_back(n);
  }
  for (double t : level_totals) {
    if (t > 0) level_ends.push_back(level_ends.back() + t);
  }
  PredictedWork predicted;
  const std::size_t levels = level_ends.size() - 1;
  if (levels == 0 || groups.empty()) return predicted;
  const double group_count = static_cast<double>(groups.size());
  // The program numbers its states by mixed radix over every group but the
  // largest.
  const auto largest = std::max_element(groups.begin(), groups.end());
  double key_bits = 0;
  for (auto k = groups.begin(); k != groups.end(); ++k) {
    if (k != largest) key_bits += std::log2(*k + 1);
  }
  if (key_bits > 62) {
    predicted.work = predicted.held_numbers = HUGE_VAL;
    return predicted;
  }
  double largest_level = 0;
  for (std::size_t l = 0; l < levels; ++l) {
    largest_level = std::max(largest_level, level_ends[l + 1] - level_ends[l]);
  }
  const bool tabled = (*largest + 1) * (largest_level + 1) <= kMostTabledBinomials;
  // For tails, the band a state's partial 2S must stay in after level l is
  // 2 min(pairs left between groups, pairs left at different levels) + 1
  // wide: the ranges are clipped to it.
  std::vector<double> level_pairs_after(levels, 0);
  for (std::size_t l = levels - 1; l-- > 0;) {
    const double later = level_ends[levels] - level_ends[l + 1];
    const double level = level_ends[l + 2] - level_ends[l + 1];
    level_pairs_after[l] = level_pairs_after[l + 1] + level * (later - level);
  }
  double band = HUGE_VAL;
  LevelStates states;
  states.mean.assign(groups.size(), 0);
  for (std::size_t l = 0; l < levels; ++l) {
    const double placed = level_ends[l];
    const double level = level_ends[l + 1] - placed;
    std::vector<double> left(groups.size());
    for (std::size_t k = 0; k < groups.size(); ++k) {
      left[k] = std::fmax(0.0, groups[k] - states.mean[k]);
    }
    const double splits =
        states.count * std::exp(bounded_compositions(left, level).log_count);
    double binomial_steps = 0;
    if (!tabled) {
      const double remaining = level_ends[levels] - placed;
      for (double r : left) {
        const double share = level * r / remaining;
        binomial_steps += std::fmin(share, r - share);
      }
    }
    LevelStates next = level_states(groups, level_ends, l + 1, states.theta);
    double kept = states.span;
    if (mode == ProgramMode::tails) {
      double left = 0, left_pairs = 0;
      for (std::size_t k = 0; k < groups.size(); ++k) {
        const double r = std::fmax(0.0, groups[k] - next.mean[k]);
        left_pairs += r * left;
        left += r;
      }
      const double next_band = 2 * std::fmin(left_pairs, level_pairs_after[l]) + 1;
      kept = std::fmin(states.span, next_band);
      predicted.work += 2 * states.count * states.span;
      band = next_band;
      next.span = std::fmin(next.span, band);
    }
    predicted.work += splits * (kSplitCost + binomial_steps + kept) + kStateCost * next.count;
    predicted.held_numbers =
        std::max(predicted.held_numbers, next.count * (group_count + next.span));
    if (predicted.held_numbers > kMostHeldNumbers) {
      predicted.work = HUGE_VAL;
      return predicted;
    }
    states = std::move(next);
  }
  return predicted;
}

}  // namespace brismolt
