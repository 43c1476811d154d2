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
# that statistic alone, and `reliable`: whether the estimate of both tails'
# rounding errors is within a relative 1e-10 (or below 1e-300) (it is not towards the middle
# of the distribution of large groups, where the passes' rounding errors
# grow beyond the probabilities).
untied_null_exact_tails <- function(sizes, statistics) {
  tails <- .Call("rcpp_untied_exact_tails", sizes, as.double(statistics),
                 PACKAGE = "Brismolt")
  tails <- matrix(tails, ncol = 4L)
  reliable <- tails[, 3L] <= 1e-10 * tails[, 1L] + 1e-300 &
    tails[, 4L] <= 1e-10 * tails[, 2L] + 1e-300
  list(tails = matrix(tails[, 1:2], ncol = 2L, dimnames = list(NULL, c("lower", "upper"))),
       reliable = reliable)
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

# How method ("auto", "exact" or "saddlepoint") obtains the tails of
# `statistic` under the untied null of the strata `sizes`: "exact" within
# the work limit (refusing beyond it, or where its rounding errors would not
# stay small), "saddlepoint" by the approximation except where the exact
# tail is cheaper, "auto" exact within the limit and by the approximation
# beyond. A list with `kind` ("exact" or "saddlepoint") and `tails`.
untied_p_value_route <- function(statistic, sizes, method, observations,
                                 work_limit = exact_work_limit()) {
  work <- untied_null_exact_work(sizes, statistic)
  if (method == "exact" && work > work_limit) {
    stop(exact_refusal(observations, observations, max(lengths(sizes)), work, work_limit),
         call. = FALSE)
  }
  exact <- work <= if (method == "saddlepoint") min(work_limit, saddlepoint_exact_work) else work_limit
  if (exact) {
    computed <- untied_null_exact_tails(sizes, statistic)
    if (computed$reliable) return(list(kind = "exact", tails = computed$tails[1L, ]))
    if (method == "exact") {
      stop(untied_unreliable_refusal(observations, max(lengths(sizes))), call. = FALSE)
    }
  }
  list(kind = "saddlepoint", tails = untied_null_saddlepoint_tails(sizes, statistic)[1L, ])
}

# The whole exact distribution of untied S (each stratum's, or their
# convolution's, given all the strata), as the possible values and their
# probabilities; NULL when its rounding errors could not be kept small.
untied_null_distribution <- function(sizes) {
  probability <- .Call("rcpp_untied_exact_distribution", sizes, PACKAGE = "Brismolt")
  if (is.null(probability)) return(NULL)
  list(statistic = which(probability > 0) - 1, probability = probability[probability > 0])
}
