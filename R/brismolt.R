#' Weighted trend statistic over ordered groups
#'
#' Computes the weighted pair statistic
#' \deqn{S = \sum_{g_i < g_j} w_i w_j \, c(x_i, x_j),}{S = sum over g[i] < g[j] of w[i] w[j] c(x[i], x[j]),}
#' summed over every ordered pair of observations whose group is lower for
#' the first than for the second, where \eqn{c(x_i, x_j)}{c(x[i], x[j])} is 1
#' when \eqn{x_i < x_j}{x[i] < x[j]}, 1/2 when they are equal and 0
#' otherwise. With unit weights this is the classical rank statistic for a
#' trend across ordered groups: the sum, over every pair of groups, of the
#' Mann-Whitney count of the lower group's observations that lie below the
#' higher group's, ties counting one half.
#'
#' `exact` chooses between two results, and its name is about reproducing
#' the pair loop exactly, not about exact arithmetic: `exact = TRUE` (the
#' default) gives the bits of the double-precision pair loop, rounding
#' errors included; `exact = FALSE` gives the true value of S rounded once,
#' which is the more accurate of the two. They are the same number for unit,
#' integer and dyadic weights of moderate size.
#'
#' With `exact = TRUE` (the default) the sum is the plain left-to-right sum
#' over `i` and then `j` in the order of the data, each addition rounded to
#' double, so the result is the same to the last bit on every call and every
#' platform. Unit, integer and other dyadic weights (such as 0.25 or 1.5) are
#' summed in O(n log n) time; any other real weights (1.37, 0.82, ...) need
#' the pair loop, whose time grows with n^2 (see the section on speed).
#'
#' With `exact = FALSE` the result is the mathematical value of S, computed
#' without rounding error in O(n log n) time for any weights and rounded once
#' to the nearest double: the true sum to within half a unit in the last
#' place, also when weights of both signs cancel, and so at least as accurate
#' as the loop's own sum, whose roundings add up. It need not have the loop's
#' bits (they are the same when the loop's sum is exact, as with dyadic
#' weights of moderate size). With real weights it takes a little longer
#' than the sort path on unit weights, and grows as n log n. A sum too large
#' for a double is `Inf` or `-Inf`, one too small is 0. Infinite and `NaN`
#' weights give what the exact sum of IEEE products would: `NaN` when a contributing
#' pair's product is `NaN` (a `NaN` weight, or an infinite weight times 0) or
#' when infinite products of both signs occur, otherwise `Inf` or `-Inf` when
#' a product is infinite. Choose `exact = FALSE` for real-valued (survey,
#' design, inverse-probability) weights on more than a few thousand
#' observations, and `exact = TRUE` when the result must reproduce the pair
#' loop's bits.
#'
#' @section Speed of `exact = TRUE`:
#' Brismolt picks one of two ways to the pair loop's result, both of which
#' return its bits:
#' * **Sort path, O(n log n).** When every weight is a whole multiple of one
#'   power of two and the weights are not too large in total (unit weights,
#'   frequency weights summing to at most \eqn{2^{26}}{2^26}, about 67
#'   million, and dyadic weights such as 0.25 or 1.5), every partial sum of
#'   the loop is an exact number; so it is for weights of one sign summing
#'   to less than \eqn{2^{31}}{2^31} whenever S itself (scaled to integers)
#'   is below \eqn{2^{53}}{2^53}, as for unit weights up to about
#'   \eqn{10^8} observations. The same number then comes from sorting the
#'   responses once and counting with exact integer arithmetic, in less
#'   time than R's own `order()` takes to sort the responses.
#' * **Fast pair loop, O(n^2).** For other weights (real-valued survey or
#'   design weights, negative, infinite or missing ones) the rounding of each
#'   addition makes their order part of the result, so Brismolt performs the
#'   loop's own additions in the loop's own order, skipping only the pairs
#'   that add nothing, and uses AVX2 vector instructions where the CPU has
#'   them (checked when the code runs). It is many times faster than a
#'   plain loop, but its time still grows as \eqn{n^2}{n^2}.
#'
#' Beyond the sort path the bits can only come from the loop itself, whose
#' time grows as \eqn{n^2}{n^2}: rather than start one estimated (from `n`
#' and the loop's measured rate on the first rows) to take more than a
#' minute, `brismolt()` stops with an error giving the estimate.
#' `options(brismolt.loop_seconds = s)` sets that limit to `s` seconds
#' (`Inf` to wait for any loop); `exact = FALSE` is O(n log n) for any
#' weights. A shortage of memory is the error "not enough memory ...",
#' never a slower way.
#'
#' Long computations can be interrupted with Ctrl-C (Esc in some front
#' ends).
#'
#' @param values A numeric (double or integer) vector of responses. Dates
#'   (`Date`), times (`POSIXct`) and durations (`difftime`) count as their
#'   numbers (days, seconds, the difftime's own units), which order them as
#'   they are ordered; `integer64` vectors (package bit64), here and in
#'   `groups` and `weights`, as the doubles equal to them, and are refused
#'   when an element has none (some integers beyond \eqn{2^{53}}{2^53}).
#' @param groups The group of each observation, in the same order as
#'   `values`. A factor (its levels give the order of the groups, so an
#'   ordered factor states the direction of the trend; empty levels are
#'   harmless), or a numeric, integer or logical vector, whose distinct values
#'   are ranked (doses 0.1, 0.25 and 0.5 are three groups). Character vectors
#'   are not accepted, because alphabetical order is rarely the intended one:
#'   convert them to a factor with the levels in order.
#' @param weights `NULL` (every weight 1) or a numeric vector of observation
#'   weights, in the same order as `values`. Weights are not restricted: a zero
#'   weight removes the observation, a negative one counts against the trend.
#' @param na.rm `FALSE` (the default) to return `NA` when any of `values`,
#'   `groups` or `weights` is missing (as [sum()] does); `TRUE` to drop every
#'   observation with a missing value in any of the three.
#' @param exact `TRUE` (the default) for the double-precision pair loop's
#'   result to the bit, its rounding errors included; `FALSE` for the more
#'   accurate result, the true value of S rounded once, in O(n log n) time
#'   for any weights (see Details).
#' @param threads The number of threads that share the computation, a whole
#'   number from 1 (the default) to 1024. The result is the same to the bit
#'   for every number of threads. The sort path of `exact = TRUE` (unit,
#'   integer and dyadic weights) shares all of its work; `exact = FALSE`
#'   takes the same path where it applies, and otherwise shares its passes
#'   over the observations and sums the sorted ones on one thread; the pair
#'   loop, whose order of additions is part of its result, always takes one.
#'   Samples below about 130 000 observations are computed on one thread,
#'   where more would not pay.
#'
#' @return A numeric scalar, S. It is 0 when there are fewer than two groups.
#'
#' @inherit brismolt_test references
#' @seealso [brismolt_test()] to test for a trend with S; [trend_plot()] to
#'   draw the data by group; `vignette("brismolt")` for a worked analysis.
#' @concept Jonckheere
#' @concept trend test
#' @concept ordered alternatives
#'
#' @examples
#' # Unit weights: the classical trend count. Every pair of observations in
#' # different groups is concordant here, so S is the number of such pairs.
#' brismolt(c(1.2, 2.5, 3.1, 4.8), groups = c(1, 1, 2, 2))
#'
#' # Mean fetal weight per litter against dose, each litter weighted by its
#' # number of pups: a small S relative to its maximum means a downward trend.
#' with(litters, brismolt(fetal_weight, dose, weights = pups))
#' with(litters, sum(outer(pups, pups)[outer(dose, dose, `<`)]))
#'
#' # An ordered factor states the direction of the trend.
#' severity <- factor(c("mild", "severe", "moderate", "mild"),
#'                    levels = c("mild", "moderate", "severe"))
#' brismolt(c(3, 9, 4, 2), severity)
#'
#' # Missing values: NA unless they are removed.
#' brismolt(c(1, NA, 3), c(1, 2, 3))
#' brismolt(c(1, NA, 3), c(1, 2, 3), na.rm = TRUE)
#'
#' # Real weights: exact = FALSE is fast at any size and correctly rounded.
#' set.seed(1)
#' x <- rnorm(1000)
#' g <- sample(1:4, 1000, replace = TRUE)
#' w <- rexp(1000)
#' brismolt(x, g, w, exact = FALSE)
#' brismolt(x, g, w) - brismolt(x, g, w, exact = FALSE)
#' @export
brismolt <- function(values, groups, weights = NULL, na.rm = FALSE,
                     exact = TRUE, threads = 1L) {
  check_values(values)
  check_observation_count(values)
  check_groups(groups)
  check_same_length(groups, "groups", values)
  if (!is.null(weights)) {
    check_weights(weights)
    check_same_length(weights, "weights", values)
  }
  check_flag(na.rm, "na.rm")
  check_flag(exact, "exact")
  threads <- check_threads(threads)
  values <- as_plain_numbers(values, "values", response = TRUE)
  group_ranks <- rank_groups(groups)
  weighted <- !is.null(weights)
  if (weighted) weights <- as_plain_numbers(weights, "weights")

  # anyNA() first: the logical vectors only when something is missing.
  if (anyNA(values) || anyNA(group_ranks) || (weighted && anyNA(weights))) {
    if (!na.rm) return(NA_real_)
    keep <- !(is.na(values) | is.na(group_ranks))
    if (weighted) keep <- keep & !is.na(weights)
    values <- values[keep]
    group_ranks <- group_ranks[keep]
    if (weighted) weights <- weights[keep]
  }
  if (exact) {
    loop_bits_statistic(values, group_ranks, weights, threads)
  } else {
    if (!weighted) weights <- rep(1, length(values))
    correctly_rounded_statistic(values, group_ranks, weights, threads)
  }
}

# `exact = TRUE`: the bits of the plain left-to-right pair loop, by the sort
# path where every partial sum is exact and by the loop itself otherwise
# (refused when estimated to take longer than loop_seconds()). NULL weights
# are unit weights, which the sort path reads from no vector.
loop_bits_statistic <- function(values, group_ranks, weights, threads = 1L) {
  .Call("rcpp_brismolt_within", values, group_ranks, weights, loop_seconds(), threads,
        PACKAGE = "Brismolt")
}

# `exact = FALSE`, and the test's S: the mathematical value of S rounded
# once to the nearest double, in O(n log n) for any n and weights. Where the
# pair loop's sum is exact, it has the same bits.
correctly_rounded_statistic <- function(values, group_ranks, weights, threads = 1L) {
  .Call("rcpp_brismolt_rounded_threads", values, group_ranks, weights, threads,
        PACKAGE = "Brismolt")
}

# The longest pair loop brismolt(exact = TRUE) starts unasked: the option
# brismolt.loop_seconds, a minute by default.
loop_seconds <- function() {
  seconds <- getOption("brismolt.loop_seconds", 60)
  if (!is.numeric(seconds) || length(seconds) != 1L || is.na(seconds) ||
      seconds < 0) {
    stop("option `brismolt.loop_seconds` must be one non-negative number ",
         "(Inf for no limit), not ", deparse(seconds), ".", call. = FALSE)
  }
  as.double(seconds)
}
