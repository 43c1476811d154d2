#include "common/no_fp_contraction.h"

#include "screen/pair_sweep.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <stdexcept>

#include "common/long_double_sum.h"
#include "common/small_rank_sums.h"
#include "common/tie_block_sweep.h"
#include "rounded_pair_statistic.h"

namespace brismolt {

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

// The weight of each group so far, and the weight of the groups below one:
// for the few groups of genotypes or doses a SmallRankSums, for many a
// Fenwick tree beside the groups' totals.
template <int kLanes>
class ListedTotals {
 public:
  ListedTotals(std::int32_t span, std::int64_t* totals) : span_(span), totals_(totals) {}
  ~ListedTotals() {
    for (std::int32_t group = 0; group < span_; ++group) totals_[group] = sums_.at(group);
  }
  ListedTotals(const ListedTotals&) = delete;
  ListedTotals& operator=(const ListedTotals&) = delete;

  std::int64_t below(std::int32_t group) const { return sums_.below(group); }
  void add(std::int32_t group, std::int64_t weight) { sums_.insert(group, weight); }

 private:
  std::int32_t span_;
  std::int64_t* totals_;
  SmallRankSums<std::int64_t, kLanes> sums_;
};

class TreeTotals {
 public:
  TreeTotals(std::int32_t span, std::int64_t* totals, FenwickTree<std::int64_t>& tree)
      : totals_(totals), tree_(tree) {
    tree_.reset(span);
    std::fill(totals_, totals_ + span, 0);
  }
  std::int64_t below(std::int32_t group) const { return tree_.below(group); }
  void add(std::int32_t group, std::int64_t weight) {
    totals_[group] += weight;
    tree_.insert(group, weight);
  }

 private:
  std::int64_t* totals_;
  FenwickTree<std::int64_t>& tree_;
};

// 2S, adding each row's weight times the weight of the lower groups below
// its response, and again times that at or below it: the pairs with lower
// responses count twice, the tied ones once (common/tie_block_sweep.h). With
// missing labels the tie totals of the rows in the test go to `ties`, in
// increasing order.
template <bool kUnitWeights, bool kMayMiss, typename Totals>
std::int64_t doubled_statistic(const SortedResponse& sorted, const GroupColumn& column,
                               Totals& totals, std::vector<double>& ties) {
  const std::int32_t* positions = sorted.positions().data();
  const double* weights = sorted.weights().data();
  const std::int32_t* labels = column.labels;
  const std::int32_t lowest = column.lowest;
  const auto weight_at = [weights](std::int32_t k) {
    return kUnitWeights ? std::int64_t{1} : static_cast<std::int64_t>(weights[k]);
  };
  std::int64_t doubled = 0;
  std::int64_t tie_total = 0;
  const auto meet = [&](std::int32_t k, bool twice) {
    const std::int32_t label = labels[positions[k]];
    if (kMayMiss && label == kMissingGroup) return;
    doubled += (twice ? 2 : 1) * weight_at(k) * totals.below(label - lowest);
  };
  const auto insert = [&](std::int32_t k) {
    const std::int32_t label = labels[positions[k]];
    if (kMayMiss && label == kMissingGroup) return;
    totals.add(label - lowest, weight_at(k));
    if (kMayMiss) tie_total += weight_at(k);
  };
  // The weights are positive: a tie of rows in the test has a total.
  const auto end_tie = [&] {
    if (kMayMiss && tie_total > 0) ties.push_back(static_cast<double>(tie_total));
    tie_total = 0;
  };
  if (sorted.untied()) {
    const std::int32_t count = static_cast<std::int32_t>(sorted.positions().size());
    for (std::int32_t k = 0; k < count; ++k) {
      meet(k, true);
      insert(k);
      end_tie();
    }
    return doubled;
  }
  std::int32_t start = 0;
  for (const std::int32_t end : sorted.tie_ends()) {
    sweep_tie_block(start, end, meet, insert);
    end_tie();
    start = end;
  }
  return doubled;
}

// Unit weights and untied responses, the usual screen of markers against
// continuous traits, with at most 8 groups: each group's count in the rows
// so far is a lane of one 64-bit word (16 bits for up to 4 groups, 8 for up
// to 8), a row adds one to its lane, and the count below its group is the
// lanes below it summed by one multiplication. Chunks of rows short enough
// that no lane overflows are folded into 64-bit totals. Missing labels take
// the extra entry of the tables, which adds and counts nothing.
template <int kLaneBits>
std::int64_t packed_doubled_statistic(const SortedResponse& sorted, const GroupColumn& column,
                                      std::int64_t* group_totals) {
  constexpr int kLanes = 64 / kLaneBits;
  constexpr std::uint64_t kLaneMask = (std::uint64_t{1} << kLaneBits) - 1;
  // Every lane's sum of the lanes at and below it lands in the top lane.
  constexpr std::uint64_t kLaneOnes = ~std::uint64_t{0} / kLaneMask;
  constexpr std::int32_t kRowsPerChunk = static_cast<std::int32_t>(kLaneMask);
  std::uint64_t increment[kLanes + 1];
  std::uint64_t lanes_below[kLanes + 1];
  for (int lane = 0; lane < kLanes; ++lane) {
    increment[lane] = std::uint64_t{1} << (kLaneBits * lane);
    lanes_below[lane] = increment[lane] - 1;
  }
  increment[kLanes] = 0;
  lanes_below[kLanes] = 0;

  const std::int32_t* positions = sorted.positions().data();
  const std::int32_t* labels = column.labels;
  const std::int32_t lowest = column.lowest;
  const std::int32_t count = static_cast<std::int32_t>(sorted.positions().size());
  std::fill(group_totals, group_totals + column.span, 0);
  std::int64_t before_chunks[kLanes] = {};
  std::int64_t statistic = 0;
  for (std::int32_t start = 0; start < count; start += kRowsPerChunk) {
    const std::int32_t end = std::min(count, start + kRowsPerChunk);
    std::uint64_t lanes = 0;
    std::uint64_t in_chunk = 0;
    for (std::int32_t k = start; k < end; ++k) {
      const std::int32_t label = labels[positions[k]];
      const std::int32_t slot = label == kMissingGroup ? kLanes : label - lowest;
      in_chunk += ((lanes & lanes_below[slot]) * kLaneOnes) >> (64 - kLaneBits);
      lanes += increment[slot];
    }
    // Each row of the chunk also has every earlier chunk's rows of the
    // groups below its own.
    std::int64_t below = 0;
    for (int lane = 0; lane < kLanes; ++lane) {
      const auto rows = static_cast<std::int64_t>((lanes >> (kLaneBits * lane)) & kLaneMask);
      statistic += rows * below;
      below += before_chunks[lane];
      before_chunks[lane] += rows;
    }
    statistic += static_cast<std::int64_t>(in_chunk);
  }
  std::copy(before_chunks, before_chunks + column.span, group_totals);
  return 2 * statistic;
}

template <typename Totals>
std::int64_t doubled_statistic_of(const SortedResponse& sorted, const GroupColumn& column,
                                  bool unit_weights, Totals& totals,
                                  std::vector<double>& ties) {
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
                           const GroupColumn& column, bool correct, ScreenOrder alternative) {
  if (column.span == 0) {
    return screen_test(0, 0, MarginTerms{}, MarginTerms{}, correct, alternative);
  }
  return integer_weights_ ? integer_test(columns, sorted, column, correct, alternative)
                          : rounded_test(columns, sorted, column, correct, alternative);
}

ScreenTest PairSweep::integer_test(const ScreenColumns& columns, const SortedResponse& sorted,
                                   const GroupColumn& column, bool correct,
                                   ScreenOrder alternative) {
  group_totals_.resize(static_cast<std::size_t>(column.span));
  tie_totals_.clear();
  const bool unit_weights = columns.weights == nullptr;
  const bool packed = unit_weights && sorted.untied() && column.span <= 8;
  std::int64_t doubled;
  if (packed) {
    doubled = column.span <= 4
                  ? packed_doubled_statistic<16>(sorted, column, group_totals_.data())
                  : packed_doubled_statistic<8>(sorted, column, group_totals_.data());
  } else if (column.span <= 4) {
    ListedTotals<4> totals(column.span, group_totals_.data());
    doubled = doubled_statistic_of(sorted, column, unit_weights, totals, tie_totals_);
  } else if (column.span <= 8) {
    ListedTotals<8> totals(column.span, group_totals_.data());
    doubled = doubled_statistic_of(sorted, column, unit_weights, totals, tie_totals_);
  } else {
    TreeTotals totals(column.span, group_totals_.data(), tree_);
    doubled = doubled_statistic_of(sorted, column, unit_weights, totals, tie_totals_);
  }
  real_group_totals_.clear();
  std::int64_t total = 0;
  for (const std::int64_t group_total : group_totals_) {
    real_group_totals_.push_back(static_cast<double>(group_total));
    total += group_total;
  }
  // The doubled sum rounded once, then halved exactly.
  const double statistic = static_cast<double>(doubled) / 2;
  MarginTerms ties = sorted.tie_terms();
  if (column.has_missing) {
    // Untied rows of unit weight are each their own tie of one.
    ties = packed ? unit_margin_terms(total) : margin_terms(tie_totals_);
  }
  return screen_test(statistic, static_cast<double>(total), margin_terms(real_group_totals_),
                     ties, correct, alternative);
}

// Real weights: the statistic of the rows in the test as brismolt_test()
// computes it, the exact sum rounded once; the totals summed in order of
// position, as it sums them.
ScreenTest PairSweep::rounded_test(const ScreenColumns& columns, const SortedResponse& sorted,
                                   const GroupColumn& column, bool correct,
                                   ScreenOrder alternative) {
  const std::size_t n = static_cast<std::size_t>(columns.n);
  const double* values = columns.responses + static_cast<std::size_t>(sorted.response()) * n;
  kept_values_.clear();
  kept_weights_.clear();
  kept_groups_.clear();
  real_group_totals_.assign(static_cast<std::size_t>(column.span), 0.0);
  LongDoubleSum total;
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

  const MarginTerms groups = margin_terms(real_group_totals_);
  if (!column.has_missing) {
    return screen_test(statistic, total.value(), groups, sorted.tie_terms(), correct,
                       alternative);
  }
  tie_totals_.clear();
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
    if (any) tie_totals_.push_back(tie_total);
    start = static_cast<std::size_t>(end);
  }
  return screen_test(statistic, total.value(), groups, margin_terms(tie_totals_), correct,
                     alternative);
}

}  // namespace brismolt
