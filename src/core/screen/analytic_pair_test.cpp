#include "common/no_fp_contraction.h"

#include "screen/analytic_pair_test.h"

#include <cmath>
#include <cstddef>
#include <limits>

#include "rounded_pair_statistic.h"
#include "null_moments.h"
#include "screen/screen_moments.h"

namespace brismolt {

namespace {

// The power of two by which the R code divides weights whose lowest,
// highest and second highest are given (analytic_weight_scale() in
// R/test_data.R, which says why), so that the moments neither overflow nor
// underflow.
double weight_scale(double lowest, double highest, double second) {
  const double top = std::floor(std::log2(highest));
  if (highest <= lowest * 0x1p256) return std::exp2(top);
  const double next = std::floor(std::log2(second));
  if (top - next <= 256) return std::exp2(top);
  return std::exp2(std::fmax(std::floor((top + next) / 2), top - 500));
}

// The largest and the second largest of weights, with the largest counted
// as often as it occurs.
struct TopWeights {
  double highest = 0;
  double second = 0;
  void add(double weight) {
    if (weight > highest) {
      second = highest;
      highest = weight;
    } else if (weight > second) {
      second = weight;
    }
  }
};

// S of the weights divided by `scale`, in the units of the weights given:
// S scale^2, or, where that factor overflows or underflows, S times scale
// twice, which does so only where the result itself does.
double in_given_units(double statistic, double scale) {
  const double square = scale * scale;
  if (std::isfinite(square) && square >= std::numeric_limits<double>::min()) {
    return statistic * square;
  }
  return statistic * scale * scale;
}

// The test from S (of the scaled weights), the sums over the weighted pair
// matrix and the row counts of the groups that have rows.
ScreenTest row_permutation_test(double statistic, double scale, const AnalyticMomentSums& b,
                                const std::vector<double>& sizes, double between_group_pairs) {
  const NullMoments moments = analytic_null_moments(b, sizes, between_group_pairs);
  const double z =
      standardised_statistic(statistic, moments, b.levels, false, ScreenOrder::two_sided);
  const bool degenerate = b.levels < 2 || !(moments.variance > 0);
  return {in_given_units(statistic, scale), statistic / between_group_pairs, z,
          degenerate ? ScreenOutcome::no_variance : ScreenOutcome::tested};
}

}  // namespace

bool equal_positive_weights(const ScreenColumns& columns) {
  if (columns.weights == nullptr) return true;
  double first = 0;
  // The negated test skips NaN too. Zero can mark "none taken yet" because accepted weights are
  // positive; with none at all the answer is true.
  for (std::int32_t k = 0; k < columns.n; ++k) {
    const double weight = columns.weights[k];
    if (!(weight > 0)) continue;
    if (first == 0) first = weight;
    if (weight != first) return false;
  }
  return true;
}

const AnalyticPairTest::ResponseTerms& AnalyticPairTest::response_terms(
    const ScreenColumns& columns, const SortedResponse& sorted) {
  ResponseTerms* entry = nullptr;
  for (ResponseTerms& terms : terms_) {
    if (terms.sorted == &sorted) entry = &terms;
  }
  if (entry != nullptr && entry->response == sorted.response()) return *entry;
  if (entry == nullptr) entry = &terms_.emplace_back();
  entry->sorted = &sorted;
  entry->response = SortedResponse::kNone;

  const std::vector<double>& weights = sorted.weights();
  const std::size_t count = weights.size();
  entry->lowest_weight = count > 0 ? weights[0] : 0;
  TopWeights top;
  for (const double weight : weights) {
    entry->lowest_weight = std::fmin(entry->lowest_weight, weight);
    top.add(weight);
  }
  entry->highest_weight = top.highest;
  entry->second_weight = top.second;
  entry->sums = AnalyticMomentSums{};
  if (count > 0 && entry->lowest_weight != entry->highest_weight) {
    // The sums sort the rows stably by value: given them in this order
    // (ties in order of position) they see what they see given the rows in
    // order of position, as the R code gives them.
    const double scale =
        weight_scale(entry->lowest_weight, entry->highest_weight, entry->second_weight);
    const double* values =
        columns.responses + static_cast<std::size_t>(sorted.response()) *
                                static_cast<std::size_t>(columns.n);
    values_.resize(count);
    weights_.resize(count);
    for (std::size_t k = 0; k < count; ++k) {
      values_[k] = values[sorted.positions()[k]];
      weights_[k] = weights[k] / scale;
    }
    entry->sums = analytic_moment_sums(static_cast<std::int32_t>(count), values_.data(),
                                       weights_.data());
  }
  entry->response = sorted.response();
  return *entry;
}

ScreenTest AnalyticPairTest::test(const ScreenColumns& columns, const SortedResponse& sorted,
                                  const GroupColumn& column, bool correct,
                                  ScreenOrder alternative) {
  const ResponseTerms& whole = response_terms(columns, sorted);
  const std::size_t n = static_cast<std::size_t>(columns.n);
  const double* values = columns.responses + static_cast<std::size_t>(sorted.response()) * n;
  values_.clear();
  weights_.clear();
  groups_.clear();
  double lowest = whole.lowest_weight;
  double highest = whole.highest_weight;
  double second = whole.second_weight;
  for (std::size_t k = 0; k < n; ++k) {
    const double weight = columns.weights[k];
    const std::int32_t label = column.labels[k];
    if (std::isnan(values[k]) || !(weight > 0) || label == kMissingGroup) continue;
    values_.push_back(values[k]);
    weights_.push_back(weight);
    groups_.push_back(label - column.lowest);
  }
  if (values_.empty()) {
    return screen_test(0, 0, MarginTerms{}, MarginTerms{}, correct, alternative);
  }
  if (column.has_missing) {
    lowest = weights_[0];
    TopWeights top;
    for (const double weight : weights_) {
      lowest = std::fmin(lowest, weight);
      top.add(weight);
    }
    highest = top.highest;
    second = top.second;
  }
  if (lowest == highest) {
    return equal_weight_test(sorted, column, lowest, correct, alternative);
  }

  const double scale = weight_scale(lowest, highest, second);
  group_totals_.assign(static_cast<std::size_t>(column.span), 0.0);
  group_rows_.assign(static_cast<std::size_t>(column.span), 0.0);
  for (std::size_t k = 0; k < weights_.size(); ++k) {
    weights_[k] /= scale;
    group_totals_[static_cast<std::size_t>(groups_[k])] += weights_[k];
    group_rows_[static_cast<std::size_t>(groups_[k])] += 1;
  }
  const auto count = static_cast<std::int32_t>(values_.size());
  const double statistic =
      rounded_pair_statistic(count, values_.data(), groups_.data(), weights_.data(), nullptr);
  const AnalyticMomentSums sums =
      column.has_missing ? analytic_moment_sums(count, values_.data(), weights_.data())
                         : whole.sums;

  std::size_t groups_present = 0;
  sizes_.clear();
  for (std::size_t g = 0; g < group_totals_.size(); ++g) {
    groups_present += group_totals_[g] > 0;
    if (group_rows_[g] > 0) sizes_.push_back(group_rows_[g]);
  }
  if (groups_present < 2) {
    return screen_test(0, 0, MarginTerms{}, MarginTerms{}, correct, alternative);
  }
  const double between_group_pairs = between_group_weight(group_totals_);
  return row_permutation_test(statistic, scale, sums, sizes_,
                              between_group_pairs);
}

// brismolt_test() makes weights that are all equal unit weights, and
// reports S on the scale of the weights given.
ScreenTest AnalyticPairTest::equal_weight_test(const SortedResponse& sorted,
                                               const GroupColumn& column, double weight,
                                               bool correct, ScreenOrder alternative) {
  const auto count = static_cast<std::int32_t>(values_.size());
  weights_.assign(values_.size(), 1.0);
  const double statistic =
      rounded_pair_statistic(count, values_.data(), groups_.data(), weights_.data(), nullptr);
  group_rows_.assign(static_cast<std::size_t>(column.span), 0.0);
  for (const std::int32_t group : groups_) group_rows_[static_cast<std::size_t>(group)] += 1;
  tie_totals_.clear();
  std::size_t start = 0;
  for (const std::int32_t end : sorted.tie_ends()) {
    double tie_rows = 0;
    for (std::size_t k = start; k < static_cast<std::size_t>(end); ++k) {
      tie_rows += column.labels[sorted.positions()[k]] != kMissingGroup;
    }
    if (tie_rows > 0) tie_totals_.push_back(tie_rows);
    start = static_cast<std::size_t>(end);
  }
  ScreenTest test = screen_test(statistic, static_cast<double>(count), margin_terms(group_rows_),
                                margin_terms(tie_totals_), correct, alternative);
  if (test.outcome != ScreenOutcome::single_group) {
    test.statistic = in_given_units(statistic, weight);
  }
  return test;
}

}  // namespace brismolt
