#include "common/no_fp_contraction.h"

#include <cstddef>

#include "common/long_double_sum.h"
#include "null_moments.h"

namespace brismolt {

double between_group_weight(const std::vector<double>& group_totals) {
  // Not (W^2 - sum W_k^2) / 2, which cancellation loses when one group
  // holds nearly all the weight: a sum of non-negative terms, the total
  // after each group a running sum from the top kept in long double.
  thread_local std::vector<double> after;
  const std::size_t count = group_totals.size();
  after.resize(count);
  long double running = 0;
  for (std::size_t g = count; g-- > 0;) {
    after[g] = static_cast<double>(running);
    running += group_totals[g];
  }
  LongDoubleSum pairs;
  for (std::size_t g = 0; g < count; ++g) pairs.add(group_totals[g] * after[g]);
  return pairs.value();
}

// S is the sum over ordered pairs of slots a != b of A[a, b] B[p(a), p(b)]
// for a random permutation p, with A[a, b] = [group of a < group of b] and
// B[i, j] = w_i w_j c(x_i, x_j). Its first two moments come from sums over
// each matrix, by the number of indices two pairs of the square of S share.
// Both matrices are first centred (their mean off-diagonal entry
// subtracted), which changes S by a constant only and leaves the variance a
// sum of terms without the cancellation of E[S^2] - E[S]^2. For a matrix M
// with row and column sums r and c (about their means): M2 = sum M^2,
// MT = sum M[i, j] M[j, i], R = sum r^2, C = sum c^2, X = sum r c, and with
// n rows, n_k the falling factorial n (n - 1) ... (n - k + 1),
//   V = (A2 B2 + AT BT) / n_2
//     + ((RA - A2)(RB - B2) + (CA - A2)(CB - B2) + 2 (XA - AT)(XB - BT)) / n_3
//     + DA DB / n_4,   D = A2 + AT - R - C - 2 X,
// the three lines being the pairs of pairs sharing two indices, one, and
// none. The sums over A come from the group sizes.
NullMoments analytic_null_moments(const AnalyticMomentSums& b,
                                  const std::vector<double>& sizes,
                                  double between_group_pairs) {
  const double n = static_cast<double>(b.rows);
  const double n2 = n * (n - 1);
  const double n3 = n2 * (n - 2);
  const double n4 = n3 * (n - 3);

  LongDoubleSum size_squares;
  for (const double size : sizes) size_squares.add(size * size);
  const double slot_pairs = (n * n - size_squares.value()) / 2;
  const double slot_mean = slot_pairs / n;
  // The rows of slots above and below each group's, as running sums kept
  // in long double and stored as doubles, less the group's own.
  const std::size_t count = sizes.size();
  thread_local std::vector<double> higher;
  higher.resize(count);
  long double running = 0;
  for (std::size_t k = count; k-- > 0;) {
    running += sizes[k];
    higher[k] = static_cast<double>(running) - sizes[k];
  }
  LongDoubleSum rows, columns, cross;
  running = 0;
  for (std::size_t k = 0; k < count; ++k) {
    running += sizes[k];
    const double lower = static_cast<double>(running) - sizes[k];
    const double up = higher[k] - slot_mean;
    const double down = lower - slot_mean;
    rows.add(sizes[k] * (up * up));
    columns.add(sizes[k] * (down * down));
    cross.add(sizes[k] * up * down);
  }
  const double a_rows = rows.value();
  const double a_columns = columns.value();
  const double a_cross = cross.value();
  const double a_squares = slot_pairs * (n2 - slot_pairs) / n2;
  const double a_transposed = -(slot_pairs * slot_pairs) / n2;

  const double b_squares = b.squares - b.total * b.total / n2;
  const double b_transposed = b.transposed - b.total * b.total / n2;
  double variance = (a_squares * b_squares + a_transposed * b_transposed) / n2;
  if (n >= 3) {
    variance = variance + ((a_rows - a_squares) * (b.row_squares - b_squares) +
                           (a_columns - a_squares) * (b.column_squares - b_squares) +
                           2 * (a_cross - a_transposed) * (b.row_column_products - b_transposed)) /
                              n3;
  }
  if (n >= 4) {
    const double a_disjoint = a_squares + a_transposed - a_rows - a_columns - 2 * a_cross;
    const double b_disjoint = b_squares + b_transposed - b.row_squares - b.column_squares -
                              2 * b.row_column_products;
    variance = variance + a_disjoint * b_disjoint / n4;
  }
  NullMoments moments;
  moments.mean = slot_pairs * b.total / n2;
  moments.variance = variance;
  moments.between_group_pairs = between_group_pairs;
  return moments;
}

}  // namespace brismolt
