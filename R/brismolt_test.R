#' Trend test across ordered groups, with frequency weights
#'
#' Tests whether responses tend to increase (or decrease) across ordered
#' groups with the statistic \eqn{S} of [brismolt()], the classical
#' Jonckheere-Terpstra trend test when every weight is one. Weights are
#' frequencies: an observation of weight \eqn{w} counts as \eqn{w} identical
#' observations.
#'
#' Under the null hypothesis every assignment of the (expanded) observations
#' to groups of the observed sizes is equally likely. With \eqn{W} the total
#' weight, \eqn{W_k} the total weight of group \eqn{k} and \eqn{T} the total
#' weight at each distinct response, \eqn{S} has mean
#' \eqn{E = (W^2 - \sum_k W_k^2)/4} and the tie-corrected variance
#' \deqn{V = \frac{W(W-1)(2W+5) - \sum W_k(W_k-1)(2W_k+5) - \sum T(T-1)(2T+5)}{72}
#'   + \frac{\sum W_k(W_k-1)(W_k-2) \sum T(T-1)(T-2)}{36 W(W-1)(W-2)}
#'   + \frac{\sum W_k(W_k-1) \sum T(T-1)}{8 W(W-1)}.}{V = [W(W-1)(2W+5) - sum W_k(W_k-1)(2W_k+5) - sum T(T-1)(2T+5)] / 72 + [sum W_k(W_k-1)(W_k-2)] [sum T(T-1)(T-2)] / [36 W(W-1)(W-2)] + [sum W_k(W_k-1)] [sum T(T-1)] / [8 W(W-1)].}
#' Non-integer weights are used in the same formulas.
#'
#' `method = "asymptotic"` refers \eqn{z = (S - E)/\sqrt{V}}{z = (S - E) / sqrt(V)}
#' to the standard normal distribution; with `correct = TRUE`,
#' \eqn{|S - E|} is first reduced by 1/2 (but not below 0).
#' `method = "exact"` uses the exact permutation distribution of \eqn{S},
#' which needs unit weights and no tied responses: it is the convolution of
#' the Mann-Whitney distributions of each group against all higher groups
#' pooled. `method = "auto"` is exact when the weights are all one, no
#' responses are tied and there are at most 100 observations, and asymptotic
#' otherwise. The two-sided exact p-value is twice the smaller tail, but at
#' most 1.
#'
#' `method = "montecarlo"` simulates the permutation distribution with `B`
#' replicates, for integer weights only: shuffling the group labels of the
#' expanded data is drawing a random table of weight by response and group
#' with the observed margins. Each replicate deals the labels out over the
#' distinct responses in their fixed order, natively, so no replicate expands
#' or sorts the data; its random numbers come from a xoshiro256++ generator
#' seeded, batch by batch, from R's. The p-value is \eqn{(1 + b)/(1 + B)}, where \eqn{b}
#' replicates are at least as extreme as the data: two-sided, with
#' \eqn{|S - E|} at least the observed one; one-sided, with \eqn{S} at least
#' (or at most) the observed one. A replicate within \eqn{10^{-7}} times the
#' larger of \eqn{|S - E|} and \eqn{\sqrt{V}}{sqrt(V)} of the observed value
#' counts as a tie, so that rounding never decides one (with integer weights
#' \eqn{S} is exact up to \eqn{2^{52}}). Results are reproducible with
#' [set.seed()]: the replicates run in batches of 250, each with its own
#' L'Ecuyer-CMRG stream derived from one draw of the session's generator,
#' whose kind is left unchanged. When the future.apply package is installed
#' and a parallel plan is set (e.g. `future::plan(future::multisession)`),
#' the batches run on its workers, with the same streams: one seed gives the
#' same p-value for any number of workers, and without a plan. Runs expected
#' to take more than about 2 seconds show a progress bar through the
#' progressr package (also from parallel workers; [progressr::handlers()]
#' chooses its look) in interactive sessions; `options(brismolt.progress =
#' FALSE)` turns it off, and `TRUE` turns it on elsewhere.
#'
#' Observations missing any of the response, the group or the weight are
#' removed (from all three together).
#'
#' @param x A numeric vector of responses (dates, times, durations and
#'   `integer64` as in [brismolt()]), or, for the formula method, a
#'   formula `response ~ group`.
#' @param g The group of each observation: a factor (its levels, empty ones
#'   included, give the order), or a numeric, integer or logical vector, whose
#'   distinct values are ranked. Character vectors are refused: make them a
#'   factor with the levels in order.
#' @param weights `NULL` (every weight one) or a numeric vector of finite,
#'   non-negative frequency weights. In the formula method, it is looked up in
#'   `data` first, as in [stats::lm()].
#' @param alternative `"two.sided"`, `"increasing"` (larger responses in
#'   higher groups: \eqn{S} above its null mean) or `"decreasing"`.
#' @param method `"auto"`, `"asymptotic"`, `"exact"` or `"montecarlo"`; see
#'   Details. `"auto"` never chooses `"montecarlo"`.
#' @param correct `TRUE` for a continuity correction of the normal
#'   approximation.
#' @param B The number of Monte Carlo replicates, a positive whole number;
#'   only used by `method = "montecarlo"`.
#' @param formula A formula `response ~ group`.
#' @param data An optional data frame (or matrix) holding the variables of
#'   the formula and the weights.
#' @param subset An optional vector selecting the observations to use.
#' @param na.action What to do with missing values; by default
#'   `getOption("na.action")`.
#' @param ... Further arguments: for the formula method, those of the
#'   default method.
#'
#' @return A list of class `c("brismolt_test", "htest")`, printed as any
#'   `htest`, with elements
#'   \item{statistic}{\eqn{S}: the exact sum rounded once, as from
#'     `brismolt(exact = FALSE)`, in O(n log n) time for any weights (the
#'     pair loop's bits wherever its sum is exact).}
#'   \item{estimate}{The concordance probability \eqn{S / \sum_{g_i < g_j}
#'     w_i w_j}{S / sum over g[i] < g[j] of w[i] w[j]}: the share of
#'     between-group pairs in which the higher group has the larger response,
#'     ties counting one half; 0.5 without trend.}
#'   \item{p.value}{The p-value.}
#'   \item{alternative}{The alternative hypothesis.}
#'   \item{method}{The test and the method used for the p-value.}
#'   \item{data.name}{The data.}
#'   \item{null.mean, null.variance}{\eqn{E} and \eqn{V}.}
#'   \item{z}{The standardised statistic (with the continuity correction
#'     when it was asked for).}
#'   \item{group.weights}{The total weight of each group with observations
#'     of positive weight, in the order of the groups (the group sizes when
#'     unweighted).}
#'   \item{replicates}{For `method = "montecarlo"`, the number of
#'     replicates `B`.}
#'   \item{null.statistics}{For `method = "montecarlo"`, the \eqn{S} of
#'     each replicate (`B` numbers, 80 kB at the default `B`), drawn by
#'     [plot()][plot.brismolt_test].}
#'
#' @references
#' Jonckheere, A. R. (1954). A distribution-free k-sample test against
#' ordered alternatives. *Biometrika*, 41, 133--145.
#'
#' Terpstra, T. J. (1952). The asymptotic normality and consistency of
#' Kendall's test against trend, when ties are present in one ranking.
#' *Indagationes Mathematicae*, 14, 327--333.
#'
#' Hollander, M., Wolfe, D. A. and Chicken, E. (2014). *Nonparametric
#' Statistical Methods*, 3rd ed. Wiley.
#'
#' @seealso [brismolt()] for the statistic alone; [plot.brismolt_test()] for
#'   the null distribution behind the p-value; [trend_plot()] for the data by
#'   group; [tidy()][brismolt_test-tidiers] for results as data frames;
#'   `vignette("brismolt")` for a worked dose-response analysis.
#'   [stats::kruskal.test()] tests for any difference between groups, not for
#'   a trend.
#' @concept Jonckheere
#' @concept Jonckheere-Terpstra test
#' @concept trend test
#' @concept ordered alternatives
#' @concept dose-response
#' @concept permutation test
#' @concept Monte Carlo
#' @concept parallel
#' @concept progress
#'
#' @examples
#' # Pieces produced by workers given no, rough or accurate information on
#' # their performance (Hollander and Wolfe's motivation example).
#' pieces <- c(40, 35, 38, 43, 44, 41,  38, 40, 47, 44, 40, 42,
#'             48, 40, 45, 43, 46, 44)
#' information <- factor(rep(c("none", "rough", "accurate"), each = 6),
#'                       levels = c("none", "rough", "accurate"))
#' brismolt_test(pieces, information, alternative = "increasing")
#'
#' # Small untied samples get the exact distribution.
#' brismolt_test(c(1.2, 3.4, 2.2, 5.1, 4.4, 6.0), c(1, 1, 2, 2, 3, 3))
#'
#' # Litters weighted by their number of pups: does fetal weight fall with
#' # dose?
#' brismolt_test(fetal_weight ~ dose, data = litters, weights = pups,
#'               alternative = "decreasing")
#'
#' # A weight is a frequency: these two tests are the same.
#' brismolt_test(c(1, 2, 3), c(1, 2, 2), weights = c(2, 1, 3))
#' brismolt_test(c(1, 1, 2, 3, 3, 3), c(1, 1, 2, 2, 2, 2))
#'
#' # Small, unbalanced, weighted and tied: simulate the permutation
#' # distribution instead of trusting the normal approximation.
#' set.seed(1)
#' brismolt_test(c(1, 2, 2, 3, 5), c(1, 1, 2, 2, 3), weights = c(4, 1, 2, 1, 1),
#'               alternative = "increasing", method = "montecarlo", B = 2000)
#' @export
brismolt_test <- function(x, ...) UseMethod("brismolt_test")

#' @rdname brismolt_test
#' @export
brismolt_test.default <- function(x, g, weights = NULL,
                                  alternative = c("two.sided", "increasing",
                                                  "decreasing"),
                                  method = c("auto", "asymptotic", "exact",
                                             "montecarlo"),
                                  correct = FALSE, B = 10000, ...) {
  data_name <- paste(deparse_one(substitute(x)), "and", deparse_one(substitute(g)))
  if (!is.null(weights)) {
    data_name <- paste0(data_name, ", weighted by ", deparse_one(substitute(weights)))
  }
  trend_test(x, g, weights, alternative, method, correct, B,
             data_name = data_name, names = c("x", "g"))
}

#' @rdname brismolt_test
#' @export
brismolt_test.formula <- function(formula, data, subset, na.action, weights, ...) {
  model <- formula_variables(match.call(expand.dots = FALSE), parent.frame())
  trend_test(model$response, model$group, model$weights, ...,
             data_name = model$data_name, names = model$names)
}

# The test behind both methods: the checks, S, and its p-value.
trend_test <- function(x, g, weights = NULL,
                       alternative = c("two.sided", "increasing", "decreasing"),
                       method = c("auto", "asymptotic", "exact", "montecarlo"),
                       correct = FALSE, B = 10000, ..., data_name, names) {
  group_ranks <- checked_group_ranks(x, g, weights, names)
  x <- as_plain_numbers(x, names[1], response = TRUE)
  if (!is.null(weights)) weights <- as_plain_numbers(weights, "weights")
  alternative <- match.arg(alternative)
  method <- match.arg(method)
  check_flag(correct, "correct")
  if (method == "montecarlo") B <- check_replicates(B)

  data <- frequency_data(x, group_ranks, weights)
  moments <- null_moments(data$values, data$group_ranks, data$weights, data$unit_weights)
  if (length(moments$group_sizes) < 2L) {
    stop("The test needs observations of positive weight in at least two ",
         "groups.", call. = FALSE)
  }
  statistic <- trend_statistic(data)
  test <- trend_p_value(statistic, data, moments, alternative, method, correct, B)

  description <- if (data$weighted) {
    "Trend test across ordered groups, frequency-weighted"
  } else {
    "Trend test across ordered groups"
  }
  result <- structure(
    list(statistic = c(S = statistic),
         estimate = c("concordance probability" =
                        statistic / moments$between_group_pairs),
         p.value = test$p_value,
         alternative = alternative,
         method = paste0(description, " (", test$how, ")"),
         data.name = data_name,
         null.mean = moments$mean,
         null.variance = moments$variance,
         z = test$z,
         group.weights = moments$group_sizes),
    class = c("brismolt_test", "htest"))
  if (method == "montecarlo") {
    result$replicates <- B
    result$null.statistics <- test$null_statistics
  }
  result
}

# Checks the response, groups and weights (named by `names` in messages) and
# returns the group ranks.
checked_group_ranks <- function(x, g, weights, names) {
  check_values(x, names[1])
  group_ranks <- rank_groups(g, names[2])
  check_same_length(g, names[2], x, names[1])
  if (!is.null(weights)) {
    check_weights(weights)
    check_same_length(weights, "weights", x, names[1])
  }
  group_ranks
}

# The observations the test uses: those with no missing value, as doubles,
# weights of one when none are given; the weights must be frequencies.
frequency_data <- function(x, group_ranks, weights) {
  values <- as.double(x)
  weighted <- !is.null(weights)
  weights <- if (weighted) as.double(weights) else rep(1, length(values))
  if (anyNA(values) || anyNA(group_ranks) || anyNA(weights)) {
    keep <- !(is.na(values) | is.na(group_ranks) | is.na(weights))
    values <- values[keep]
    group_ranks <- group_ranks[keep]
    weights <- weights[keep]
  }
  check_frequency_weights(weights)
  list(values = values, group_ranks = group_ranks, weights = weights,
       weighted = weighted, unit_weights = all(weights == 1))
}

# S as the test needs it: its value, the exact sum rounded once, in
# O(n log n) for any n and weights (where the pair loop's sum is exact, the
# same bits).
trend_statistic <- function(data) {
  .Call("rcpp_brismolt_rounded", data$values, data$group_ranks, data$weights,
        PACKAGE = "Brismolt")
}

# The p-value of S by the method asked for (or chosen), with the
# standardised statistic and the name of the method.
trend_p_value <- function(statistic, data, moments, alternative, method, correct, B) {
  untied <- moments$distinct_values == length(data$values)
  exact_possible <- data$unit_weights && untied
  if (method == "exact" && !exact_possible) {
    stop("The exact distribution needs unit weights and no tied responses; ",
         "use method = \"asymptotic\" (or \"auto\", which chooses).",
         call. = FALSE)
  }
  exact <- method == "exact" ||
    (method == "auto" && exact_possible && length(data$values) <= 100L)

  monte_carlo <- method == "montecarlo"
  deviation <- statistic - moments$mean
  if (correct && !exact && !monte_carlo) {
    deviation <- sign(deviation) * max(abs(deviation) - 0.5, 0)
  }
  degenerate <- moments$distinct_values < 2L || !(moments$variance > 0)
  z <- if (degenerate) NaN else deviation / sqrt(moments$variance)

  if (monte_carlo) {
    simulation <- monte_carlo_p_value(statistic, data$values, data$group_ranks,
                                      data$weights, moments, alternative, B)
    p_value <- simulation$p_value
    how <- paste0("Monte Carlo permutation distribution, B = ", B, " replicates")
  } else if (exact) {
    tails <- exact_tails(statistic, moments$group_sizes)
    p_value <- switch(alternative,
                      two.sided = min(1, 2 * min(tails)),
                      increasing = tails[["upper"]],
                      decreasing = tails[["lower"]])
    how <- "exact permutation distribution"
  } else {
    if (degenerate) {
      warning("The null variance of S is not positive (all responses are ",
              "tied, or the total weight is too small): no p-value.",
              call. = FALSE)
    }
    p_value <- switch(alternative,
                      two.sided = 2 * stats::pnorm(-abs(z)),
                      increasing = stats::pnorm(z, lower.tail = FALSE),
                      decreasing = stats::pnorm(z))
    how <- if (correct) {
      "normal approximation with continuity correction"
    } else {
      "normal approximation"
    }
  }
  list(p_value = p_value, z = z, how = how,
       null_statistics = if (monte_carlo) simulation$statistics)
}

deparse_one <- function(expression) {
  paste(deparse(expression, width.cutoff = 500L), collapse = " ")
}
