// The trend test's null moments, its standardised statistic and its normal
// p-value: one implementation for brismolt_test() and for every test of a
// screen, so that a screen's row is the single test to the bit.
#ifndef BRISMOLT_NULL_MOMENTS_H
#define BRISMOLT_NULL_MOMENTS_H

#include <cstdint>
#include <vector>

#include "analytic_moment_sums.h"
#include "common/interrupt_poll.h"
#include "common/thread_split.h"

namespace brismolt {

// The direction of the trend that the test looks for.
enum class TrendAlternative { two_sided, increasing, decreasing };

// What the moments need of the totals of one margin (the groups in their
// order, or the distinct responses in increasing order), with t_k a total
// and a_k, b_k the weight of the classes above and below it: the weight of
// the pairs in different classes, the sum of t_k a_k, and the spread, the
// sum of t_k (a_k - b_k)^2. Each sum is kept in long double and rounded
// once, the running totals above and below stored as doubles.
struct MarginTerms {
  double pairs = 0;
  double spread = 0;
  // Totals above zero.
  std::int64_t positive = 0;
};

MarginTerms margin_terms(const std::vector<double>& totals);

// The terms of `count` totals of one each: untied rows of unit weight.
MarginTerms unit_margin_terms(std::int64_t count);

struct NullMoments {
  double mean = 0;
  double variance = 0;
  // The weight of the pairs of observations in different groups, by which
  // S is divided for the concordance probability.
  double between_group_pairs = 0;
};

// The moments when each weight is a frequency: an observation of weight w
// stands for w identical observations, and every assignment of the
// expanded observations to groups of the observed sizes is equally likely.
// `total` is the total weight N. The variance is the tie-corrected one,
// written so that no term cancels another:
//   V = P Q / (2 N (N - 1)) + (G - 2 P) (T / 4 - Q / 2) / (N (N - 1) (N - 2)),
// P and G the pairs and spread of the groups, Q and T those of the ties.
NullMoments frequency_null_moments(double total, const MarginTerms& groups,
                                   const MarginTerms& ties);

// The weight of the pairs of rows in different groups from the groups'
// totals: each total times the total of the groups after it.
double between_group_weight(const std::vector<double>& group_totals);

// The moments when the rows are exchangeable and each keeps its weight
// (analytic weights): S is a quadratic assignment statistic, and its mean
// and variance follow from the sums over the weighted pair matrix (`sums`)
// and the same sums over the matrix of group slots, from `sizes`, the row
// counts of the groups that have rows. Rows of weight zero must have been
// left out.
NullMoments analytic_null_moments(const AnalyticMomentSums& sums,
                                  const std::vector<double>& sizes,
                                  double between_group_pairs);

// The margins of a test's observations: the first n of `values` (NaN left
// out), `groups` and `weights`, every weight positive.
struct TestMargins {
  // The weights' sum, in order of position.
  double total = 0;
  // The total weight of each group, in increasing order of the label.
  std::vector<double> group_totals;
  // The total weight at each distinct value, in increasing order of the
  // value (+0 and -0 one value).
  std::vector<double> tie_totals;
};

// Each total summed in order of position. Polls between blocks of
// observations; may throw std::bad_alloc, and whatever `poll` throws.
TestMargins test_margins(std::int32_t n, const double* values, const std::int32_t* groups,
                         const double* weights, InterruptPoll poll);

NullMoments frequency_null_moments(const TestMargins& margins);

// The normal approximation's needs for frequency weights in one pass: S as
// rounded_pair_statistic() gives it, its moments from the tie totals that
// S's sort finds (no second sort), the groups' totals and row counts, and
// the number of distinct values.
struct FrequencyTrend {
  double statistic = 0;
  NullMoments moments;
  std::vector<double> group_totals;
  std::vector<double> group_rows;
  std::int64_t distinct_values = 0;
};

// The first n observations, every weight positive and finite (NaN values
// left out). Polls; may throw std::bad_alloc and what `poll` throws. S's
// sort shares the split's threads, with the same results.
FrequencyTrend frequency_trend(std::int32_t n, const double* values, const std::int32_t* groups,
                               const double* weights, InterruptPoll poll,
                               const ThreadSplit& split = ThreadSplit{});

// The moments of the first n observations when each row keeps its analytic
// weight, as analytic_null_moments() above; the number of distinct values
// in `distinct_values`. Polls; may throw std::bad_alloc and what `poll`
// throws.
NullMoments analytic_null_moments(std::int32_t n, const double* values,
                                  const std::int32_t* groups, const double* weights,
                                  std::vector<double>& group_totals,
                                  std::int64_t& distinct_values, InterruptPoll poll);

// (S - mean) / sqrt(variance), or NaN when the variance is not positive or
// fewer than two distinct responses have weight; with `correct`, S - mean is
// first moved half a unit towards the null in the direction that makes the
// alternative's p-value larger (two-sided: |S - mean| less 1/2, not below 0).
double standardised_statistic(double statistic, const NullMoments& moments,
                              std::int64_t distinct_values, bool correct,
                              TrendAlternative alternative);

// min(1, 2 P(Z <= -|z|)) (two-sided), P(Z >= z) (increasing) or P(Z <= z)
// (decreasing), with the bits of R's pnorm(): 0 beyond |z| = 37.5193, where
// pnorm() gives 0; NaN for a NaN z.
double normal_p_value(double z, TrendAlternative alternative);

}  // namespace brismolt

#endif
