# Null mean and variance of the weighted statistic S when each weight is a
# frequency: an observation of weight w stands for w identical observations,
# and every assignment of the expanded observations to groups of the observed
# sizes is equally likely.
#
# The variance is the classical tie-corrected one, written so that no term
# cancels another: its textbook form subtracts cubes of the group and tie
# totals from the cube of the total, which loses every digit when one group
# or one response holds nearly all the weight. As a quadratic assignment
# statistic over the expanded observations (see analytic_null_moments) the
# pairs of pairs sharing no index drop out, and what is left is
#   V = P Q / (2 N (N - 1)) + (G - 2 P) (T / 4 - Q / 2) / (N (N - 1) (N - 2)),
# with N the total weight, P the weight of pairs in different groups and Q
# of pairs at different responses, G the sum over groups of the group's
# weight times the square of (weight above it - weight below it), and T the
# same over the response levels. Differences of whole-number totals below
# 2^53 are exact, and the rest are sums of positive terms.
null_moments <- function(values, group_ranks, weights) {
  total <- sum(weights)
  group_totals <- group_weight_totals(group_ranks, weights)
  tie_totals <- tie_weight_totals(values, weights)

  between_group_pairs <- between_pairs(group_totals)
  between_level_pairs <- between_pairs(tie_totals)
  variance <- between_group_pairs * between_level_pairs / (2 * total * (total - 1))
  if (total > 2) {
    spread <- function(totals) {
      above <- rev(cumsum(rev(totals))) - totals
      below <- cumsum(totals) - totals
      sum(totals * (above - below)^2)
    }
    variance <- variance +
      (spread(group_totals) - 2 * between_group_pairs) *
      (spread(tie_totals) / 4 - between_level_pairs / 2) /
      (total * (total - 1) * (total - 2))
  }
  list(mean = between_group_pairs / 2, variance = variance,
       between_group_pairs = between_group_pairs,
       group_sizes = group_totals[group_totals > 0],
       level_totals = tie_totals[tie_totals > 0],
       distinct_values = sum(tie_totals > 0))
}

# The weight of the pairs of observations in different classes, from the
# classes' totals: each total times the weight of the classes after it.
between_pairs <- function(totals) {
  sum(totals * (rev(cumsum(rev(totals))) - totals))
}

# Total weight of each group, in the order of the groups, each summed in
# order of position.
group_weight_totals <- function(group_ranks, weights) {
  .Call("rcpp_group_weight_totals", group_ranks, weights, PACKAGE = "Brismolt")
}

# Total weight at each distinct value, ascending (+0 and -0 are one value,
# as they tie in the statistic), from one radix sort in the native code.
tie_weight_totals <- function(values, weights) {
  .Call("rcpp_tie_weight_totals", values, weights, PACKAGE = "Brismolt")
}

# Null mean and variance of S when the rows are exchangeable: each row keeps
# its weight, and every assignment of the rows to the group slots (as many
# slots in each group as it has rows) is equally likely.
#
# S is then a quadratic assignment statistic, the sum over ordered pairs of
# slots a != b of A[a, b] B[p(a), p(b)] for a random permutation p, with
# A[a, b] = [group of a < group of b] and B[i, j] = w_i w_j c(x_i, x_j). Its
# first two moments come from sums over each matrix, by the number of
# indices two pairs of the square of S share. Both matrices are first
# centred (their mean off-diagonal entry subtracted), which changes S by a
# constant only and leaves the variance a sum of terms without the
# cancellation of E[S^2] - E[S]^2. For a matrix M with row and column sums
# r and c (about their means): M2 = sum M^2, MT = sum M[i, j] M[j, i],
# R = sum r^2, C = sum c^2, X = sum r c, and with n rows, n_k the falling
# factorial n (n - 1) ... (n - k + 1),
#   V = (A2 B2 + AT BT) / n_2
#     + ((RA - A2)(RB - B2) + (CA - A2)(CB - B2) + 2 (XA - AT)(XB - BT)) / n_3
#     + DA DB / n_4,   D = A2 + AT - R - C - 2 X,
# the three lines being the pairs of pairs sharing two indices, one, and
# none. The sums over B come from the native routine in O(n log n); those
# over A from the group sizes. Rows of weight zero must have been removed.
analytic_null_moments <- function(values, group_ranks, weights) {
  b <- analytic_moment_sums(values, weights)
  n <- b[["rows"]]
  sizes <- group_row_counts(group_ranks)
  n2 <- n * (n - 1)
  n3 <- n2 * (n - 2)
  n4 <- n3 * (n - 3)

  slot_pairs <- (n^2 - sum(sizes^2)) / 2
  slot_mean <- slot_pairs / n
  higher <- rev(cumsum(rev(sizes))) - sizes
  lower <- cumsum(sizes) - sizes
  a_rows <- sum(sizes * (higher - slot_mean)^2)
  a_columns <- sum(sizes * (lower - slot_mean)^2)
  a_cross <- sum(sizes * (higher - slot_mean) * (lower - slot_mean))
  a_squares <- slot_pairs * (n2 - slot_pairs) / n2
  a_transposed <- -slot_pairs^2 / n2

  b_squares <- b[["squares"]] - b[["total"]]^2 / n2
  b_transposed <- b[["transposed"]] - b[["total"]]^2 / n2
  variance <- (a_squares * b_squares + a_transposed * b_transposed) / n2
  if (n >= 3) {
    variance <- variance +
      ((a_rows - a_squares) * (b[["rows_squares"]] - b_squares) +
         (a_columns - a_squares) * (b[["column_squares"]] - b_squares) +
         2 * (a_cross - a_transposed) * (b[["cross"]] - b_transposed)) / n3
  }
  if (n >= 4) {
    a_disjoint <- a_squares + a_transposed - a_rows - a_columns - 2 * a_cross
    b_disjoint <- b_squares + b_transposed - b[["rows_squares"]] -
      b[["column_squares"]] - 2 * b[["cross"]]
    variance <- variance + a_disjoint * b_disjoint / n4
  }
  group_totals <- group_weight_totals(group_ranks, weights)
  list(mean = slot_pairs * b[["total"]] / n2, variance = variance,
       between_group_pairs = between_group_weight(group_totals),
       group_sizes = group_totals[group_totals > 0],
       distinct_values = b[["levels"]])
}

# The weight of the pairs of rows in different groups, sum_{g_i < g_j} w_i w_j:
# each group's total times the total of the groups after it, a sum of
# non-negative terms. (W^2 - sum W_k^2) / 2 loses it to cancellation when
# one group holds nearly all the weight.
between_group_weight <- function(group_totals) {
  after <- c(rev(cumsum(rev(group_totals)))[-1L], 0)
  sum(group_totals * after)
}

# The sums over B[i, j] = w_i w_j c(x_i, x_j), i != j, from one sort.
analytic_moment_sums <- function(values, weights) {
  sums <- .Call("rcpp_analytic_moment_sums", values, weights, PACKAGE = "Brismolt")
  names(sums) <- c("rows", "levels", "total", "squares", "transposed", "rows_squares",
                   "column_squares", "cross")
  sums
}

# The number of rows in each group that has any, in the order of the groups.
group_row_counts <- function(group_ranks) {
  counts <- group_weight_totals(group_ranks, rep(1, length(group_ranks)))
  counts[counts > 0]
}
