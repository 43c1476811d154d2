#include "common/no_fp_contraction.h"

#include "screen/pair_sweep.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <stdexcept>

#include "common/fenwick_tree.h"
#include "rounded_pair_statistic.h"

namespace brismolt {

GroupColumn group_column(const ScreenColumns& columns, std::int32_t group) {
  const std::size_t n = static_cast<std::size_t>(columns.n);
  const std::int32_t* labels = columns.groups + static_cast<std::size_t>(group) * n;
  GroupColumn column{labels, 0, 0, false};
  std::int32_t highest = 0;
  bool any = false;
  for (std::size_t k = 0; k < n; ++k) {
    const std::int32_t label = labels[k];
    if (label == kMissingGroup) {
      column.has_missing = true;
    } else if (!any) {
      any = true;
      column.lowest = highest = label;
    } else {
      column.lowest = std::min(column.lowest, label);
      highest = std::max(highest, label);
    }
  }
  if (any) {
    const std::int64_t span = std::int64_t{highest} - column.lowest + 1;
    if (span > std::max<std::int64_t>(columns.n, kFewestAllowedGroupSpan)) {
      throw std::invalid_argument("the labels of a group column span more values "
                                  "than there are rows (and more than 64)");
    }
    column.span = static_cast<std::int32_t>(span);
  }
  return column;
}

void check_screen_weights(const ScreenColumns& columns) {
  if (columns.weights == nullptr) return;
  for (std::int32_t k = 0; k < columns.n; ++k) {
    const double weight = columns.weights[k];
    if (!std::isnan(weight) && !(weight >= 0 && std::isfinite(weight))) {
      throw std::invalid_argument("the weights must be finite and non-negative");
    }
  }
}

bool integer_weight_sums(const ScreenColumns& columns) {
  if (columns.weights == nullptr) return columns.n <= (std::int64_t{1} << 31);
  double total = 0;
  for (std::int32_t k = 0; k < columns.n; ++k) {
    const double weight = columns.weights[k];
    if (std::isnan(weight)) continue;
    if (weight != std::floor(weight)) return false;
    total += weight;
  }
  // Whole numbers below 2^53 add exactly; a sum past 2^31 fails either way.
  return total <= static_cast<double>(std::int64_t{1} << 31);
}

namespace {

// The weight of each group so far and of the groups below each: for the few
// groups of genotypes or doses a row of sums below, updated per group above;
// for many a Fenwick tree.
constexpr std::int32_t kMostListedGroups = 8;

class ListedTotals {
 public:
  ListedTotals(std::int32_t span, std::int64_t* totals) : span_(span), totals_(totals) {
    std::fill(below_, below_ + span, 0);
    std::fill(totals_, totals_ + span, 0);
  }
  std::int64_t below(std::int32_t group) const { return below_[group]; }
  void add(std::int32_t group, std::int64_t weight) {
    totals_[group] += weight;
    for (std::int32_t above = group + 1; above < span_; ++above) below_[above] += weight;
  }

 private:
  std::int32_t span_;
  std::int64_t* totals_;
  std::int64_t below_[kMostListedGroups];
};

class TreeTotals {
 public:
  TreeTotals(std::int32_t span, std::int64_t* totals, std::vector<std::int64_t>& tree)
      : span_(span), totals_(totals), tree_(tree) {
    tree_.assign(static_cast<std::size_t>(span) + 1, 0);
    std::fill(totals_, totals_ + span, 0);
  }
  std::int64_t below(std::int32_t group) const {
    std::int64_t sum = 0;
    for_each_node_below(group, [&](std::size_t k) { sum += tree_[k]; });
    return sum;
  }
  void add(std::int32_t group, std::int64_t weight) {
    totals_[group] += weight;
    for_each_node_holding(group, span_, [&](std::size_t k) { tree_[k] += weight; });
  }

 private:
  std::int32_t span_;
  std::int64_t* totals_;
  std::vector<std::int64_t>& tree_;
};

// 2S, adding each row's weight times the weight of the lower groups below
// its response, and again times that at or below it: the pairs with lower
// responses count twice, the tied ones once. With missing labels the tie
// totals of the rows in the test go to `ties`.
template <bool kUnitWeights, bool kMayMiss, typename Totals>
std::int64_t doubled_statistic(const SortedResponse& sorted, const GroupColumn& column,
                               Totals& totals, MarginTerms& ties) {
  const std::int32_t* positions = sorted.positions().data();
  const double* weights = sorted.weights().data();
  const std::int32_t* labels = column.labels;
  const std::int32_t lowest = column.lowest;
  const auto weight_at = [weights](std::int32_t k) {
    return kUnitWeights ? std::int64_t{1} : static_cast<std::int64_t>(weights[k]);
  };
  std::int64_t doubled = 0;
  std::int32_t start = 0;
  for (const std::int32_t end : sorted.tie_ends()) {
    if (end - start == 1) {
      const std::int32_t label = labels[positions[start]];
      if (!kMayMiss || label != kMissingGroup) {
        const std::int32_t group = label - lowest;
        const std::int64_t weight = weight_at(start);
        doubled += 2 * weight * totals.below(group);
        totals.add(group, weight);
        if (kMayMiss) ties.add(static_cast<double>(weight));
      }
      start = end;
      continue;
    }
    std::int64_t tie_total = 0;
    for (std::int32_t k = start; k < end; ++k) {
      const std::int32_t label = labels[positions[k]];
      if (kMayMiss && label == kMissingGroup) continue;
      doubled += weight_at(k) * totals.below(label - lowest);
    }
    for (std::int32_t k = start; k < end; ++k) {
      const std::int32_t label = labels[positions[k]];
      if (kMayMiss && label == kMissingGroup) continue;
      totals.add(label - lowest, weight_at(k));
      tie_total += weight_at(k);
    }
    for (std::int32_t k = start; k < end; ++k) {
      const std::int32_t label = labels[positions[k]];
      if (kMayMiss && label == kMissingGroup) continue;
      doubled += weight_at(k) * totals.below(label - lowest);
    }
    if (kMayMiss && tie_total > 0) ties.add(static_cast<double>(tie_total));
    start = end;
  }
  return doubled;
}

template <typename Totals>
std::int64_t doubled_statistic_of(const SortedResponse& sorted, const GroupColumn& column,
                                  bool unit_weights, Totals& totals, MarginTerms& ties) {
  if (unit_weights) {
    return column.has_missing
               ? doubled_statistic<true, true>(sorted, column, totals, ties)
               : doubled_statistic<true, false>(sorted, column, totals, ties);
  }
  return column.has_missing ? doubled_statistic<false, true>(sorted, column, totals, ties)
                            : doubled_statistic<false, false>(sorted, column, totals, ties);
}

}  // namespace

ScreenTest PairSweep::test(const ScreenColumns& columns, const SortedResponse& sorted,
                           const GroupColumn& column, bool correct) {
  if (column.span == 0) return screen_test(0, 0, MarginTerms{}, MarginTerms{}, correct);
  return integer_weights_ ? integer_test(columns, sorted, column, correct)
                          : rounded_test(columns, sorted, column, correct);
}

ScreenTest PairSweep::integer_test(const ScreenColumns& columns, const SortedResponse& sorted,
                                   const GroupColumn& column, bool correct) {
  group_totals_.resize(static_cast<std::size_t>(column.span));
  MarginTerms missing_ties;
  const bool unit_weights = columns.weights == nullptr;
  std::int64_t doubled;
  if (column.span <= kMostListedGroups) {
    ListedTotals totals(column.span, group_totals_.data());
    doubled = doubled_statistic_of(sorted, column, unit_weights, totals, missing_ties);
  } else {
    TreeTotals totals(column.span, group_totals_.data(), tree_);
    doubled = doubled_statistic_of(sorted, column, unit_weights, totals, missing_ties);
  }
  MarginTerms groups;
  std::int64_t total = 0;
  for (const std::int64_t group_total : group_totals_) {
    groups.add(static_cast<double>(group_total));
    total += group_total;
  }
  // The doubled sum rounded once, then halved exactly.
  const double statistic = static_cast<double>(doubled) / 2;
  return screen_test(statistic, static_cast<double>(total), groups,
                     column.has_missing ? missing_ties : sorted.tie_terms(), correct);
}

// Real weights: the statistic of the rows in the test as brismolt_test()
// computes it, the exact sum rounded once; the totals summed in order of
// position, as it sums them.
ScreenTest PairSweep::rounded_test(const ScreenColumns& columns, const SortedResponse& sorted,
                                   const GroupColumn& column, bool correct) {
  const std::size_t n = static_cast<std::size_t>(columns.n);
  const double* values = columns.responses + static_cast<std::size_t>(sorted.response()) * n;
  kept_values_.clear();
  kept_weights_.clear();
  kept_groups_.clear();
  real_group_totals_.assign(static_cast<std::size_t>(column.span), 0.0);
  RSum total;
  for (std::size_t k = 0; k < n; ++k) {
    const double weight = columns.weights[k];
    const std::int32_t label = column.labels[k];
    if (std::isnan(values[k]) || !(weight > 0) || label == kMissingGroup) continue;
    const std::int32_t group = label - column.lowest;
    kept_values_.push_back(values[k]);
    kept_weights_.push_back(weight);
    kept_groups_.push_back(group);
    real_group_totals_[static_cast<std::size_t>(group)] += weight;
    total.add(weight);
  }
  const double statistic = rounded_pair_statistic(
      static_cast<std::int32_t>(kept_values_.size()), kept_values_.data(),
      kept_groups_.data(), kept_weights_.data(), nullptr);

  MarginTerms groups;
  for (const double group_total : real_group_totals_) groups.add(group_total);
  if (!column.has_missing) {
    return screen_test(statistic, total.value(), groups, sorted.tie_terms(), correct);
  }
  MarginTerms ties;
  const std::vector<std::int32_t>& positions = sorted.positions();
  std::size_t start = 0;
  for (const std::int32_t end : sorted.tie_ends()) {
    double tie_total = 0;
    bool any = false;
    for (std::size_t k = start; k < static_cast<std::size_t>(end); ++k) {
      if (column.labels[positions[k]] == kMissingGroup) continue;
      tie_total += sorted.weights()[k];
      any = true;
    }
    if (any) ties.add(tie_total);
    start = static_cast<std::size_t>(end);
  }
  return screen_test(statistic, total.value(), groups, ties, correct);
}

}  // namespace brismolt
