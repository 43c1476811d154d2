#' Trend test results as data frames
#'
#' Methods for the `tidy()` and `glance()` generics of the generics package
#' (which broom re-exports), in broom's conventions for `htest` results: a
#' [brismolt_test()] result as a one-row data frame, for tables of many
#' tests. They are registered whenever generics is loaded, before or after
#' Brismolt; Brismolt itself does not need it. `as.data.frame()` gives the
#' same row as `tidy()` without generics.
#'
#' @param x A result of [brismolt_test()].
#' @param row.names,optional As for [as.data.frame()]: `NULL` or the row's
#'   name; unused.
#' @param ... Unused.
#'
#' @return A data frame with one row. `tidy()` and `as.data.frame()` have
#'   the columns
#'   \item{estimate}{The concordance probability.}
#'   \item{statistic}{\eqn{S}.}
#'   \item{p.value}{The p-value.}
#'   \item{conf.low, conf.high}{The confidence interval for the
#'     concordance probability (`conf.int = TRUE`), `NA` without one.}
#'   \item{z}{The standardised statistic.}
#'   \item{null.mean, null.variance}{The null mean and variance of \eqn{S}.}
#'   \item{method}{The test and how its p-value was found, as printed.}
#'   \item{alternative}{The alternative hypothesis.}
#'   \item{p.value.method}{How the p-value was found: `"exact"`,
#'     `"normal"` (the normal approximation, with the continuity correction
#'     if `method` says so), `"montecarlo"`, or another approximation the
#'     result names in its own `p.value.method`.}
#'   \item{p.value.low, p.value.high}{The 99% Clopper-Pearson interval of a
#'     Monte Carlo p-value (see [brismolt_test()]), `NA` for the other
#'     methods.}
#'   \item{weight.type}{`"frequency"` or `"analytic"`.}
#'   \item{n}{The number of observations: the total weight with frequency
#'     weights (each weight counts as that many observations), the number of
#'     rows of positive weight with analytic ones.}
#'   \item{strata}{The number of strata that enter the test (1 without
#'     strata).}
#'
#'   `glance()` has the same columns and also
#'   \item{groups}{The number of groups with observations of positive
#'     weight.}
#'   \item{total.weight}{The total weight (the number of observations when
#'     unweighted).}
#'   \item{replicates}{The number of Monte Carlo replicates, `NA` for the
#'     other methods.}
#'
#' @inherit brismolt_test references
#' @seealso [brismolt_test()], [plot.brismolt_test()]; `vignette("brismolt")`
#'   for a worked analysis.
#' @concept trend test
#'
#' @examples
#' result <- brismolt_test(fetal_weight ~ dose, data = litters, weights = pups,
#'                         weight_type = "analytic", alternative = "decreasing")
#' if (requireNamespace("generics", quietly = TRUE)) {
#'   print(generics::tidy(result))
#'   print(generics::glance(result))
#' }
#'
#' # Without generics: the same row as tidy().
#' as.data.frame(result)
#'
#' # A table of tests: the litters counted once, weighted by their pups as
#' # analytic weights, and (wrongly, for litters) as frequency weights.
#' tests <- list(
#'   brismolt_test(fetal_weight ~ dose, data = litters, alternative = "decreasing"),
#'   result,
#'   brismolt_test(fetal_weight ~ dose, data = litters, weights = pups,
#'                 alternative = "decreasing"))
#' do.call(rbind, lapply(tests, as.data.frame))[c("weight.type", "n", "z", "p.value",
#'                                                 "p.value.method")]
#' @name brismolt_test-tidiers
NULL

#' @rdname brismolt_test-tidiers
tidy.brismolt_test <- function(x, ...) {
  interval <- if (is.null(x$conf.int)) c(NA_real_, NA_real_) else as.vector(x$conf.int)
  p_value_interval <- if (is.null(x$p.value.conf.int)) {
    c(NA_real_, NA_real_)
  } else {
    as.vector(x$p.value.conf.int)
  }
  data.frame(estimate = unname(x$estimate),
             statistic = unname(x$statistic),
             p.value = x$p.value,
             conf.low = interval[1],
             conf.high = interval[2],
             z = x$z,
             null.mean = x$null.mean,
             null.variance = x$null.variance,
             method = x$method,
             alternative = x$alternative,
             p.value.method = reported_p_value_method(x),
             p.value.low = p_value_interval[1],
             p.value.high = p_value_interval[2],
             weight.type = x$weight.type,
             n = if (identical(x$weight.type, "analytic")) {
               sum(x$group.sizes)
             } else {
               sum(x$group.weights)
             },
             strata = if (is.null(x$strata)) 1L else as.integer(x$strata),
             stringsAsFactors = FALSE)
}

#' @rdname brismolt_test-tidiers
glance.brismolt_test <- function(x, ...) {
  summary <- tidy.brismolt_test(x)
  summary$groups <- length(x$group.weights)
  summary$total.weight <- sum(x$group.weights)
  summary$replicates <- if (is.null(x$replicates)) NA_integer_ else x$replicates
  summary
}

#' @rdname brismolt_test-tidiers
#' @export
as.data.frame.brismolt_test <- function(x, row.names = NULL, optional = FALSE, ...) {
  row <- tidy.brismolt_test(x)
  if (!is.null(row.names)) rownames(row) <- row.names
  row
}

# generics and ggplot2 are only suggested: the methods go into their
# registries when they are loaded, now or later.
.onLoad <- function(libname, pkgname) {
  register_tidiers()
  setHook(packageEvent("generics", "onLoad"), function(...) register_tidiers())
  register_autoplots()
  setHook(packageEvent("ggplot2", "onLoad"), function(...) register_autoplots())
}

register_tidiers <- function() {
  if (!isNamespaceLoaded("generics")) return(invisible(FALSE))
  generics <- asNamespace("generics")
  registerS3method("tidy", "brismolt_test", tidy.brismolt_test, envir = generics)
  registerS3method("glance", "brismolt_test", glance.brismolt_test, envir = generics)
  invisible(TRUE)
}
