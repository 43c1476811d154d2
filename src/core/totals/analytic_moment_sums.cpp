#include "analytic_moment_sums.h"

#include <cmath>
#include <cstddef>
#include <vector>

#include "common/compensated_sum.h"
#include "common/tie_block_sweep.h"
#include "totals/sorted_keyed_weights.h"

namespace brismolt {

// Row i of B sums w_i times the weight above x_i plus half the weight tied
// with it (itself excluded); column i sums w_i times the weight below plus
// the same half. Both come from the running weight below each level and the
// level's total. Squared entries are w_i^2 w_j^2 for ordered untied pairs
// and a quarter of that for tied ones, which are also the only pairs with
// B[i][j] B[j][i] nonzero, so they come from running sums of squared weights.
AnalyticMomentSums analytic_moment_sums(std::int32_t n, const double* values,
                                        const double* weights, InterruptPoll poll) {
  AnalyticMomentSums sums;
  if (n <= 0) return sums;
  const std::size_t size = static_cast<std::size_t>(n);
  const SortedKeyedWeights keyed = sorted_keyed_weights(size, values, weights, poll);
  const KeyedWeight* const sorted = keyed.items.get();
  const std::size_t count = keyed.count;
  sums.rows = static_cast<std::int32_t>(count);
  sums.levels = sums.rows;
  if (count < 2) return sums;

  // Every pair once, as w_j times the weight before j: the total of B,
  // since c(x_i, x_j) + c(x_j, x_i) = 1.
  CompensatedSum weight_total;
  CompensatedSum pair_total;
  double largest_weight = 0;
  for_each_row(std::size_t{0}, count, poll, [&](std::size_t k) {
    pair_total.add(sorted[k].weight * weight_total.value());
    weight_total.add(sorted[k].weight);
    largest_weight = std::fmax(largest_weight, sorted[k].weight);
  });
  const double total_weight = weight_total.value();
  sums.total = pair_total.value();
  const double mean_sum = sums.total / static_cast<double>(count);

  // The weight above a level is the total less the weight up to it, and
  // the weight tied with a row its level's less its own: each off by a
  // few units in the last place of the total, which a row's own weight
  // multiplies. Against the largest row and column sums, at least
  // w (total - w) / 2 for the heaviest row's w, that error stays within a
  // few dozen units in their last place unless one row holds nearly all
  // the weight. Then, and only then, both come from sums of their own
  // terms, run from the top (`above`, `tied_after`) and within the level.
  const bool dominated = largest_weight > total_weight * (1 - 0x1p-4);
  std::vector<double> above, tied_after;
  if (dominated) {
    above.resize(count);
    tied_after.resize(count);
    CompensatedSum higher, tied;
    for_each_row(std::size_t{0}, count, poll, [&](std::size_t step) {
      const std::size_t k = count - 1 - step;
      if (k + 1 < count && sorted[k + 1].key != sorted[k].key) {
        higher.add(tied.value());
        tied = CompensatedSum{};
      }
      above[k] = higher.value();
      tied_after[k] = tied.value();
      tied.add(sorted[k].weight);
    });
  }

  CompensatedSum below;          // weight at values below the level
  CompensatedSum squares_below;  // squared weight there
  CompensatedSum untied_squares, tied_squares, row_squares, column_squares, products;
  sums.levels = 0;
  for_each_tie_block(sorted, count, poll, [&](std::size_t start, std::size_t end) {
    ++sums.levels;
    CompensatedSum level;
    for (std::size_t k = start; k < end; ++k) level.add(sorted[k].weight);
    const double level_total = level.value();
    const double weight_below = below.value();
    const double weight_above = total_weight - (weight_below + level_total);
    const double square_below = squares_below.value();
    CompensatedSum squares_before;  // within the level
    CompensatedSum tied_before;     // within the level, when `dominated`
    query_insert_query(
        start, end,
        [&](std::size_t k) {
          const double w = sorted[k].weight;
          double half_tied = (level_total - w) / 2;
          double higher = weight_above;
          if (dominated) {
            half_tied = (tied_before.value() + tied_after[k]) / 2;
            higher = above[k];
            tied_before.add(w);
          }
          const double row = w * (higher + half_tied) - mean_sum;
          const double column = w * (weight_below + half_tied) - mean_sum;
          row_squares.add(row * row);
          column_squares.add(column * column);
          products.add(row * column);
          const double square = w * w;
          untied_squares.add(square * square_below);
          tied_squares.add(square * squares_before.value());
          squares_before.add(square);
        },
        [&](std::size_t k) {
          below.add(sorted[k].weight);
          squares_below.add(sorted[k].weight * sorted[k].weight);
        },
        [](std::size_t) {});
  });
  // Each tied unordered pair is two entries of (w_i w_j / 2)^2.
  sums.transposed = tied_squares.value() / 2;
  sums.squares = untied_squares.value() + sums.transposed;
  sums.row_squares = row_squares.value();
  sums.column_squares = column_squares.value();
  sums.row_column_products = products.value();
  return sums;
}

}  // namespace brismolt
