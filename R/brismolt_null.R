#' The null distribution of the trend statistic
#'
#' The permutation distribution of \eqn{S} under the null hypothesis of no
#' trend, as [brismolt_test()] refers the data to it: the exact
#' distribution (every possible value of \eqn{S} and its probability) when
#' it can be computed, otherwise the normal approximation with the exact
#' null mean and variance. `dbrismolt()`, `pbrismolt()` and `qbrismolt()`
#' are its probability (or density), distribution function and quantile
#' function, as [stats::dbinom()] and [stats::dnorm()] are for theirs.
#'
#' `brismolt_null()` takes the data as [brismolt_test()] does (a response and
#' groups, a formula, a table of counts or a list of samples), with the same
#' weights, weight types and strata, and finds the distribution the test's
#' `method` would use: `"auto"` is exact where the test's `"auto"` is
#' (frequency weights, unit weights and equal analytic weights, ties or not,
#' whenever the exact distribution's work, each stratum's with strata, is
#' within `getOption("brismolt.exact_work")`; see [brismolt_test()]),
#' `"exact"` insists on it and `"asymptotic"` gives the normal
#' approximation. With strata the exact distribution is the
#' convolution of the strata's, and the mean and variance are the sums of
#' theirs. On a [brismolt_test()] result it gives the distribution behind the
#' p-value: the exact one when the p-value is exact, otherwise the normal
#' approximation (also for Monte Carlo p-values, whose replicates are in the
#' result's `null.statistics`).
#'
#' For the exact distribution `dbrismolt()` is the probability of each value
#' (zero off the support), `pbrismolt()` sums the probabilities of the
#' values at most `q` (above `q` for `lower.tail = FALSE`, each tail summed
#' on its own so that small tails keep their digits) and `qbrismolt()` is the
#' smallest possible value whose distribution function reaches `p`, as
#' [stats::qbinom()] does. For the normal approximation they are
#' [stats::dnorm()] (a density), [stats::pnorm()] and [stats::qnorm()] with
#' the null mean and standard deviation.
#'
#' @inheritParams brismolt_test
#' @param x For `brismolt_null()`: a numeric vector of responses, an ordered
#'   factor, a table of counts (groups in rows, ordered responses in
#'   columns, strata in a third dimension if any), a list of samples, or a
#'   [brismolt_test()] result. For `dbrismolt()`: values of \eqn{S}.
#' @param method `"auto"`, `"exact"` or `"asymptotic"`, or the start of one
#'   of them; see Details.
#' @param ... For the formula method, the arguments of the default method;
#'   any other argument is an error that names it (and the argument it most
#'   likely misspells), without evaluating it.
#' @param null A null distribution from `brismolt_null()`.
#' @param q Values of \eqn{S}.
#' @param p Probabilities.
#' @param log,log.p `TRUE` for probabilities (or densities) on the log scale.
#' @param lower.tail `TRUE` for \eqn{P(S \le q)}{P(S <= q)}, `FALSE` for
#'   \eqn{P(S > q)}.
#'
#' @return `brismolt_null()`: an object of class `"brismolt_null"`, a list with
#'   \item{type}{`"exact"` or `"normal"`.}
#'   \item{statistic, probability}{For the exact distribution, the possible
#'     values of \eqn{S}, increasing, and their probabilities (which sum to
#'     1); `NULL` for the normal approximation.}
#'   \item{mean, variance}{The null mean and variance of \eqn{S} (the
#'     closed forms of [brismolt_test()]).}
#'   \item{strata}{The number of strata, `NULL` without strata.}
#'   \item{data.name}{The data.}
#'   It has `print()` and [plot()][plot.brismolt_null] methods.
#'   `dbrismolt()`, `pbrismolt()` and `qbrismolt()` return numeric vectors of
#'   the length of their first argument.
#'
#' @inherit brismolt_test references
#' @seealso [brismolt_test()] for the test, [plot.brismolt_null()] to draw
#'   the distribution.
#' @concept Jonckheere
#' @concept trend test
#' @concept permutation test
#' @concept null distribution
#'
#' @examples
#' x <- c(1.2, 3.4, 2.2, 5.1, 4.4, 6.0, 7.3)
#' g <- c(1, 1, 2, 2, 3, 3, 3)
#' null <- brismolt_null(x, g)
#' null
#' sum(null$probability)
#' pbrismolt(brismolt(x, g), null, lower.tail = FALSE)  # P(S > observed)
#' qbrismolt(c(0.025, 0.5, 0.975), null)
#' dbrismolt(0:3, null)
#'
#' # Tied litter means: still the exact distribution, of 2503 values.
#' brismolt_null(fetal_weight ~ dose, data = litters)
#'
#' # Unequal analytic weights have no exact distribution: the normal
#' # approximation.
#' brismolt_null(fetal_weight ~ dose, data = litters, weights = pups,
#'               weight_type = "analytic")
#'
#' # Two centres, each permuted on its own.
#' centre <- c(1, 1, 1, 2, 2, 2, 2)
#' brismolt_null(x, g, strata = centre)
#'
#' # The distribution behind a test's p-value.
#' brismolt_null(brismolt_test(x, g, alternative = "increasing"))
#' @export
brismolt_null <- function(x, ...) UseMethod("brismolt_null")

#' @rdname brismolt_null
#' @export
brismolt_null.default <- function(x, g, weights = NULL,
                                  method = c("auto", "exact", "asymptotic"),
                                  weight_type = c("frequency", "analytic"),
                                  strata = NULL, ...) {
  if (missing(g)) stop_groups_missing()
  data_name <- describe_data(substitute(x), substitute(g),
                             if (!is.null(weights)) substitute(weights),
                             if (!is.null(strata)) substitute(strata))
  null_distribution_of(x, g, weights, method, weight_type, strata, ...,
                       data_name = data_name, names = c("x", "g"))
}

#' @rdname brismolt_null
#' @export
brismolt_null.formula <- function(formula, data, subset, na.action, weights, strata,
                                  ...) {
  check_no_groups_given(..., holder = "a formula",
                        own = "`formula` and `data`")
  model <- formula_variables(match.call(expand.dots = FALSE), parent.frame())
  null_distribution_of(model$response, model$group, model$weights, strata = model$strata,
                       ..., data_name = model$data_name, names = model$names)
}

#' @rdname brismolt_null
#' @export
brismolt_null.table <- function(x, ...) {
  check_no_groups_given(..., holder = "a table of counts")
  on_count_table(null_distribution_of, x, deparse_one(substitute(x)), ...)
}

#' @rdname brismolt_null
#' @export
brismolt_null.matrix <- function(x, ...) {
  if (ncol(x) == 1L && groups_given(...)) return(NextMethod())
  check_no_groups_given(..., holder = "a table of counts")
  on_count_table(null_distribution_of, x, deparse_one(substitute(x)), ...)
}

#' @rdname brismolt_null
#' @export
brismolt_null.array <- function(x, ...) {
  if (length(dim(x)) != 3L || groups_given(...)) return(NextMethod())
  on_count_table(null_distribution_of, x, deparse_one(substitute(x)), ...)
}

#' @rdname brismolt_null
#' @export
brismolt_null.list <- function(x, ...) {
  check_no_groups_given(..., holder = "a list of samples")
  samples <- list_samples(x)
  null_distribution_of(samples$values, samples$groups, ...,
                       data_name = deparse_one(substitute(x)), names = c("x", "group"))
}

#' @rdname brismolt_null
#' @export
brismolt_null.brismolt_test <- function(x, ...) {
  check_no_unused_arguments(..., .known = character())
  kept <- if (!is.null(x$null.tables)) x$null.tables else x$null.group.sizes
  distribution <- if (!is.null(x$null.tables)) {
    tables_distribution(x$null.tables)
  } else if (!is.null(x$null.group.sizes)) {
    untied_null_distribution(unclass(x$null.group.sizes))
  }
  new_brismolt_null(x$null.mean, x$null.variance, distribution,
                    attr(kept, "weight.scale"), x$strata, x$data.name)
}

# The null distribution of the test's data, by the test's own checks and
# choice of the exact distribution.
# The choices of `method` and `weight_type` are those of the default
# method's formals.
null_distribution_of <- function(x, g, weights = NULL, method = "auto",
                                 weight_type = "frequency", strata = NULL, ...,
                                 data_name, names) {
  check_no_unused_arguments(..., .known = unique(c(names(formals(brismolt_null.default)),
                                                   names(formals(brismolt_null.formula)))))
  method <- match_choice(method, "method", choices_of(brismolt_null.default, "method"))
  weight_type <- match_choice(weight_type, "weight_type",
                              choices_of(brismolt_null.default, "weight_type"))
  prepared <- prepared_test_data(x, g, weights, weight_type, strata, names)
  parts <- prepared$parts
  data <- prepared$data
  exact <- chosen_exact_distribution(parts, prepared$moments, method)
  new_brismolt_null(in_given_units(prepared$moments$mean, data$scale, 2),
                    in_given_units(prepared$moments$variance, data$scale, 4),
                    exact$distribution, data$scale,
                    if (!is.null(data$strata)) length(parts), data_name)
}

# The tables of counts of the strata, from which the exact distribution is
# rebuilt, with the scale of the weights (equal analytic weights were made
# unit weights) as an attribute.
null_tables <- function(tables, scale) {
  structure(tables, weight.scale = scale)
}

# The exact distribution of a test's tables, which the test's own p-value
# has shown feasible: a single table's p-value may have come from its tails
# alone, so the whole distribution is not held to the work limit.
tables_distribution <- function(tables) {
  Reduce(convolve_distributions, lapply(tables, exact_distribution, work_limit = Inf))
}

# A null distribution: exact when `distribution` is given (S scaled by the
# square of `scale`), otherwise the normal one with the given moments.
new_brismolt_null <- function(mean, variance, distribution, scale, strata, data_name) {
  null <- list(type = "normal", statistic = NULL, probability = NULL, mean = mean,
               variance = variance, strata = strata, data.name = data_name)
  if (!is.null(distribution)) {
    null$type <- "exact"
    null$statistic <- distribution$statistic * scale^2
    null$probability <- distribution$probability
  }
  structure(null, class = "brismolt_null")
}

#' @rdname brismolt_null
#' @export
dbrismolt <- function(x, null, log = FALSE) {
  check_null(null)
  check_numbers(x, "x")
  check_flag(log, "log")
  if (null$type == "normal") {
    return(stats::dnorm(x, null$mean, sqrt(null$variance), log = log))
  }
  at <- support_index(x, null)
  probability <- ifelse(is.na(at), 0, null$probability[at])
  probability[is.na(x)] <- NA
  if (log) log(probability) else probability
}

#' @rdname brismolt_null
#' @export
pbrismolt <- function(q, null, lower.tail = TRUE, log.p = FALSE) {
  check_null(null)
  check_numbers(q, "q")
  check_flag(lower.tail, "lower.tail")
  check_flag(log.p, "log.p")
  if (null$type == "normal") {
    return(stats::pnorm(q, null$mean, sqrt(null$variance), lower.tail = lower.tail,
                        log.p = log.p))
  }
  # The number of values at most q, within rounding of the grid.
  below <- findInterval(q + support_fuzz(null), null$statistic)
  tails <- cumulative_tails(null)
  p <- if (lower.tail) {
    c(0, tails$at_most)[below + 1L]
  } else {
    c(1, tails$above)[below + 1L]
  }
  if (log.p) log(p) else p
}

#' @rdname brismolt_null
#' @export
qbrismolt <- function(p, null, lower.tail = TRUE, log.p = FALSE) {
  check_null(null)
  check_numbers(p, "p")
  check_flag(lower.tail, "lower.tail")
  check_flag(log.p, "log.p")
  if (null$type == "normal") {
    return(stats::qnorm(p, null$mean, sqrt(null$variance), lower.tail = lower.tail,
                        log.p = log.p))
  }
  if (log.p) p <- exp(p)
  tails <- cumulative_tails(null)
  # As qbinom(): the smallest value whose distribution function reaches p,
  # a few rounding errors short allowed for.
  fuzz <- 64 * .Machine$double.eps
  index <- vapply(p, function(probability) {
    if (is.na(probability) || probability < 0 || probability > 1) return(NA_integer_)
    reached <- if (lower.tail) {
      tails$at_most >= probability * (1 - fuzz)
    } else {
      tails$above <= probability * (1 + fuzz)
    }
    which.max(reached)
  }, integer(1))
  quantiles <- null$statistic[index]
  invalid <- !is.na(p) & (p < 0 | p > 1)
  if (any(invalid)) {
    quantiles[invalid] <- NaN
    warning("NaNs produced: probabilities must lie between 0 and 1.", call. = FALSE)
  }
  quantiles
}

# P(S <= s) and P(S > s) at each possible value s, each summed from its own
# end so that a small tail is not the difference of nearly equal numbers.
# At most the largest value, and above less than the smallest, is certain,
# whatever the rounding of the sums.
cumulative_tails <- function(null) {
  probability <- null$probability
  at_most <- pmin(1, cumsum(probability))
  at_most[length(at_most)] <- 1
  list(at_most = at_most, above = c(pmin(1, rev(cumsum(rev(probability))))[-1L], 0))
}

# Values of S closer to a possible value than this are that value.
support_fuzz <- function(null) {
  s <- null$statistic
  if (length(s) < 2L) return(1e-7 * max(1, abs(s)))
  1e-7 * min(diff(s))
}

# The index of each of `x` among the possible values, NA off the support.
support_index <- function(x, null) {
  s <- null$statistic
  fuzz <- support_fuzz(null)
  nearest <- findInterval(x + fuzz, s)
  nearest[nearest == 0L] <- NA
  close <- !is.na(nearest) & abs(s[pmax(nearest, 1L)] - x) <= fuzz
  ifelse(close, nearest, NA_integer_)
}
