#' Trend test results as data frames
#'
#' Methods for the `tidy()` and `glance()` generics of the generics package
#' (which broom re-exports): a [brismolt_test()] result as a one-row data
#' frame, for tables of many tests. They are registered whenever generics is
#' loaded, before or after Brismolt; Brismolt itself does not need it.
#'
#' @param x A result of [brismolt_test()].
#' @param ... Unused.
#'
#' @return A data frame with one row. `tidy()` has the columns
#'   \item{estimate}{The concordance probability.}
#'   \item{statistic}{\eqn{S}.}
#'   \item{p.value}{The p-value.}
#'   \item{z}{The standardised statistic.}
#'   \item{null.mean, null.variance}{The null mean and variance of \eqn{S}.}
#'   \item{method}{How the p-value was found: `"exact"`, `"asymptotic"`,
#'     `"asymptotic, corrected"` (with the continuity correction) or
#'     `"Monte Carlo"`; the full description is `x$method`.}
#'   \item{alternative}{The alternative hypothesis.}
#'
#'   `glance()` has the same columns but `estimate`, and also
#'   \item{groups}{The number of groups with observations of positive
#'     weight.}
#'   \item{total.weight}{The total weight (the number of observations when
#'     unweighted).}
#'   \item{replicates}{The number of Monte Carlo replicates, `NA` for the
#'     other methods.}
#'   \item{p.value.low, p.value.high}{The 99% Clopper-Pearson interval of a
#'     Monte Carlo p-value (see [brismolt_test()]), `NA` for the other
#'     methods.}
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
#' # Without generics: the same rows.
#' Brismolt:::tidy.brismolt_test(result)
#' @name brismolt_test-tidiers
NULL

#' @rdname brismolt_test-tidiers
tidy.brismolt_test <- function(x, ...) {
  data.frame(estimate = unname(x$estimate),
             statistic = unname(x$statistic),
             p.value = x$p.value,
             z = x$z,
             null.mean = x$null.mean,
             null.variance = x$null.variance,
             method = short_method(x),
             alternative = x$alternative,
             stringsAsFactors = FALSE)
}

#' @rdname brismolt_test-tidiers
glance.brismolt_test <- function(x, ...) {
  summary <- tidy.brismolt_test(x)[-1L]
  summary$groups <- length(x$group.weights)
  summary$total.weight <- sum(x$group.weights)
  summary$replicates <- if (is.null(x$replicates)) NA_integer_ else x$replicates
  interval <- if (is.null(x$p.value.conf.int)) c(NA_real_, NA_real_) else x$p.value.conf.int
  summary$p.value.low <- interval[1]
  summary$p.value.high <- interval[2]
  summary
}

short_method <- function(x) {
  switch(null_distribution(x),
         montecarlo = "Monte Carlo",
         exact = "exact",
         asymptotic = if (grepl("continuity correction", x$method, fixed = TRUE)) {
           "asymptotic, corrected"
         } else {
           "asymptotic"
         })
}

# generics is only suggested: the methods go into its registry when it is
# loaded, now or later.
.onLoad <- function(libname, pkgname) {
  register_tidiers()
  setHook(packageEvent("generics", "onLoad"), function(...) register_tidiers())
}

register_tidiers <- function() {
  if (!isNamespaceLoaded("generics")) return(invisible(FALSE))
  generics <- asNamespace("generics")
  registerS3method("tidy", "brismolt_test", tidy.brismolt_test, envir = generics)
  registerS3method("glance", "brismolt_test", glance.brismolt_test, envir = generics)
  invisible(TRUE)
}
