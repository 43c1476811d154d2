// One test of a screen with analytic weights, as brismolt_test(weight_type =
// "analytic", method = "asymptotic") computes it for the pair: the rows are
// exchangeable and each keeps its weight.
#ifndef BRISMOLT_ANALYTIC_PAIR_TEST_H
#define BRISMOLT_ANALYTIC_PAIR_TEST_H

#include <cstdint>
#include <vector>

#include "analytic_moment_sums.h"
#include "screen/pair_sweep.h"
#include "screen/sorted_response.h"
#include "trend_screen.h"

namespace brismolt {

// Whether the weights present and positive are all one number: then every
// pair's are, and the continuity correction has a meaning.
bool equal_positive_weights(const ScreenColumns& columns);

class AnalyticPairTest {
 public:
  // The pair's rows are those of `sorted` with a label in `column`. When
  // their weights are all equal, the test is the unweighted one with S
  // multiplied by the square of the weight (`correct` applies); otherwise
  // the weights are divided by a power of two (near the largest, or near
  // the geometric mean of the two largest when they are far apart) and the
  // moments are those of row permutations (`correct` must be false). May
  // throw std::bad_alloc.
  ScreenTest test(const ScreenColumns& columns, const SortedResponse& sorted,
                  const GroupColumn& column, bool correct, ScreenOrder alternative);

 private:
  // What depends on the response column only: the rows' extreme weights
  // (and the second largest) and the sums over its weighted pair matrix,
  // for the pairs missing no label.
  struct ResponseTerms {
    const SortedResponse* sorted = nullptr;
    std::int32_t response = SortedResponse::kNone;
    double lowest_weight = 0;
    double highest_weight = 0;
    double second_weight = 0;
    AnalyticMomentSums sums;
  };

  const ResponseTerms& response_terms(const ScreenColumns& columns,
                                      const SortedResponse& sorted);
  ScreenTest equal_weight_test(const SortedResponse& sorted, const GroupColumn& column,
                               double weight, bool correct, ScreenOrder alternative);

  // One entry for each sorted response a worker holds.
  std::vector<ResponseTerms> terms_;
  std::vector<double> values_;
  std::vector<double> weights_;
  std::vector<std::int32_t> groups_;
  std::vector<double> group_totals_;
  std::vector<double> group_rows_;
  // The row counts of the groups that have rows.
  std::vector<double> sizes_;
  std::vector<double> tie_totals_;
};

}  // namespace brismolt

#endif
