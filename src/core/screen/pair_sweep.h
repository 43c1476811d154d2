// One test of a screen: a sorted response column swept with one group
// column.
#ifndef BRISMOLT_PAIR_SWEEP_H
#define BRISMOLT_PAIR_SWEEP_H

#include <cstdint>
#include <vector>

#include "common/fenwick_tree.h"
#include "screen/screen_moments.h"
#include "screen/sorted_response.h"
#include "trend_screen.h"

namespace brismolt {

// A group column's labels with their range: label - lowest is the index of
// the label's group, 0 .. span - 1.
struct GroupColumn {
  const std::int32_t* labels;
  std::int32_t lowest;
  std::int32_t span;
  bool has_missing;
};

// Throws std::invalid_argument unless every weight present is finite and
// non-negative.
void check_screen_weights(const ScreenColumns& columns);

// Whether every weight present is a whole number and their total at most
// 2^31: then every S is an integer multiple of 1/2 whose double, 2S, fits a
// 64-bit integer, and is summed exactly in one.
bool integer_weight_sums(const ScreenColumns& columns);

class PairSweep {
 public:
  explicit PairSweep(bool integer_weights) : integer_weights_(integer_weights) {}

  // May throw std::bad_alloc.
  ScreenTest test(const ScreenColumns& columns, const SortedResponse& sorted,
                  const GroupColumn& column, bool correct, ScreenOrder alternative);

 private:
  ScreenTest integer_test(const ScreenColumns& columns, const SortedResponse& sorted,
                          const GroupColumn& column, bool correct, ScreenOrder alternative);
  ScreenTest rounded_test(const ScreenColumns& columns, const SortedResponse& sorted,
                          const GroupColumn& column, bool correct, ScreenOrder alternative);

  bool integer_weights_;
  FenwickTree<std::int64_t> tree_{0};
  std::vector<std::int64_t> group_totals_;
  std::vector<double> real_group_totals_;
  // The tie totals of the rows in a test that misses some labels.
  std::vector<double> tie_totals_;
  std::vector<double> kept_values_;
  std::vector<double> kept_weights_;
  std::vector<std::int32_t> kept_groups_;
};

}  // namespace brismolt

#endif
