# The null distribution of S for untied responses of unit weight. It
# depends on the strata's group sizes alone: within a stratum, S is the sum
# of independent Mann-Whitney counts, each group against all higher groups
# pooled, and the strata are independent, so the generating function is a
# product of Gaussian binomials and the cumulant generating function an
# explicit sum of log terms (src/core/untied_null.h). Both routes below are
# native, and one call answers for one set of strata, as a test and each row
# of a screen need it.

# The group sizes of each stratum, as the native routines take them, when
# every stratum's responses are untied and of unit weight; NULL otherwise.
untied_strata_sizes <- function(parts, moments) {
  for (k in seq_along(parts)) {
    if (!parts[[k]]$unit_weights || !moments$strata[[k]]$untied) return(NULL)
  }
  lapply(moments$strata, function(stratum) as.double(stratum$group_sizes))
}

# The work of the exact tails of each statistic, in the units of
# options(brismolt.exact_work): the generating function is needed only up to
# the nearer end of the support, so far tails cost little at any size.
untied_null_exact_work <- function(sizes, statistics) {
  .Call("rcpp_untied_exact_work", sizes, as.double(statistics), PACKAGE = "Brismolt")
}

# Both exact tails of each statistic, as a matrix with the columns lower
# (P(S <= s)) and upper (P(S >= s)), each row the same to the bit as for
# that statistic alone, whatever their rounding errors (which
# untied_routed_tails() checks).
untied_null_exact_tails <- function(sizes, statistics) {
  tails <- .Call("rcpp_untied_exact_tails", sizes, as.double(statistics),
                 PACKAGE = "Brismolt")
  tails <- matrix(tails, ncol = 4L)[, 1:2, drop = FALSE]
  dimnames(tails) <- list(NULL, c("lower", "upper"))
  tails
}

# The refusal of exact tails whose rounding errors could not be kept small.
untied_unreliable_refusal <- function(observations, groups) {
  sprintf(paste0(
    "The exact tails of S for these %s untied observations in %d groups cannot ",
    "be computed to full accuracy in floating point (the rounding errors grow ",
    "towards the middle of the distribution of large groups); use method = ",
    "\"saddlepoint\", whose error there is below a few parts in 1000, or ",
    "\"montecarlo\"."), format(observations, big.mark = ","), groups)
}

# The saddlepoint approximation of both tails of each statistic, as a
# matrix with the columns lower and upper.
untied_null_saddlepoint_tails <- function(sizes, statistics) {
  tails <- .Call("rcpp_untied_saddlepoint_tails", sizes, as.double(statistics),
                 PACKAGE = "Brismolt")
  matrix(tails, ncol = 2L, dimnames = list(NULL, c("lower", "upper")))
}

# The approximation is least accurate where the exact tails cost least:
# for small samples, and for S a few steps from an end of its support, as
# in the far tails. Up to this much work (about a millisecond) method =
# "saddlepoint" sums the exact tail instead.
saddlepoint_exact_work <- 2^20

# The tails a p-value needs, as the native routines number them: the
# approximation computes only those.
wanted_tails <- function(wanted) {
  match(wanted, c("both", "lower", "upper", "smaller")) - 1L
}

# The tails that the p-value under `alternative` needs.
alternative_tails <- function(alternative) {
  c(two.sided = "smaller", increasing = "upper", decreasing = "lower")[[alternative]]
}

# The tails of each statistic as a test with these strata takes them: the
# exact ones where their work is within `exact_budget` and their rounding
# errors stay small, the saddlepoint approximation elsewhere. `patterns` is
# a list of strata (each a list of group sizes) and `pattern` the number of
# each statistic's. A matrix with the columns lower and upper, and `exact`.
untied_routed_tails <- function(patterns, pattern, statistics, exact_budget,
                                wanted = "both") {
  tails <- .Call("rcpp_untied_routed_tails", patterns, as.integer(pattern),
                 as.double(statistics), as.double(exact_budget), wanted_tails(wanted),
                 PACKAGE = "Brismolt")
  tails <- matrix(tails, ncol = 3L)
  list(tails = matrix(tails[, 1:2], ncol = 2L, dimnames = list(NULL, c("lower", "upper"))),
       exact = tails[, 3L] == 1)
}

# The most exact work each method spends on a tail before the saddlepoint
# approximation: "saddlepoint" only what costs nothing beside it.
untied_exact_budget <- function(method, work_limit = exact_work_limit()) {
  if (method == "saddlepoint") min(work_limit, saddlepoint_exact_work) else work_limit
}

# How method ("auto", "exact" or "saddlepoint") obtains the tails of
# `statistic` under the untied null of the strata `sizes`: "exact" within
# the work limit (refusing beyond it, or where its rounding errors would not
# stay small), "saddlepoint" by the approximation except where the exact
# tail is cheaper, "auto" exact within the limit and by the approximation
# beyond. A list with `kind` ("exact" or "saddlepoint") and `tails`.
untied_p_value_route <- function(statistic, sizes, method, observations,
                                 alternative = "two.sided",
                                 work_limit = exact_work_limit()) {
  work <- untied_null_exact_work(sizes, statistic)
  if (method == "exact" && work > work_limit) {
    stop(exact_refusal(observations, observations, max(lengths(sizes)), work, work_limit),
         call. = FALSE)
  }
  routed <- untied_routed_tails(list(sizes), 1L, statistic,
                                untied_exact_budget(method, work_limit),
                                alternative_tails(alternative))
  if (method == "exact" && !routed$exact) {
    stop(untied_unreliable_refusal(observations, max(lengths(sizes))), call. = FALSE)
  }
  list(kind = if (routed$exact) "exact" else "saddlepoint", tails = routed$tails[1L, ])
}

# The whole exact distribution of untied S (each stratum's, or their
# convolution's, given all the strata), as the possible values and their
# probabilities; NULL when its rounding errors could not be kept small.
untied_null_distribution <- function(sizes) {
  probability <- .Call("rcpp_untied_exact_distribution", sizes, PACKAGE = "Brismolt")
  if (is.null(probability)) return(NULL)
  list(statistic = which(probability > 0) - 1, probability = probability[probability > 0])
}
