# The null mean and variance of S, computed natively (the same code gives
# every test of brismolt_screen() its moments), with what the p-value's
# methods need of the margins: the weight of the between-group pairs, the
# groups' positive totals (`group_sizes`), the number of distinct values and,
# for frequency weights, the positive total at each distinct value
# (`level_totals`). Rows of weight zero must have been removed.

# Each weight a frequency: an observation of weight w stands for w identical
# observations, and every assignment of the expanded observations to groups
# of the observed sizes is equally likely. The variance is the classical
# tie-corrected one, written so that no term cancels another.
null_moments <- function(values, group_ranks, weights) {
  .Call("rcpp_null_moments", values, group_ranks, weights, FALSE, PACKAGE = "Brismolt")
}

# The rows exchangeable: each row keeps its weight, and every assignment of
# the rows to the group slots (as many slots in each group as it has rows)
# is equally likely. S is then a quadratic assignment statistic, whose
# moments come from sums over the weighted pair matrix, from one sort.
analytic_null_moments <- function(values, group_ranks, weights) {
  .Call("rcpp_null_moments", values, group_ranks, weights, TRUE, PACKAGE = "Brismolt")
}

# The normal approximation of S: its standardised value `z` (NaN when the
# variance is not positive or all responses are tied) and the p-value `p`
# under `alternative`, with the continuity correction when `correct`.
normal_test <- function(statistic, moments, correct, alternative) {
  test <- .Call("rcpp_normal_test", statistic,
                c(moments$mean, moments$variance, moments$distinct_values), correct,
                alternative, PACKAGE = "Brismolt")
  list(z = test[1L], p = test[2L])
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

# The number of rows in each group that has any, in the order of the groups.
group_row_counts <- function(group_ranks) {
  counts <- group_weight_totals(group_ranks, rep(1, length(group_ranks)))
  counts[counts > 0]
}
