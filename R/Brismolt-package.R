#' Brismolt: a weighted trend test over ordered groups
#'
#' Brismolt tests whether a response tends to rise (or fall) across ordered
#' groups, such as dose groups, with observation weights such as litter
#' sizes. Its statistic is the weighted pair statistic
#' \deqn{S = \sum_{g_i < g_j} w_i w_j \, c(x_i, x_j),}{S = sum over g[i] < g[j] of w[i] w[j] c(x[i], x[j]),}
#' where \eqn{c} is 1 when \eqn{x_i < x_j}{x[i] < x[j]}, 1/2 on a tie and 0
#' otherwise: the classical Jonckheere-Terpstra statistic when every weight
#' is one.
#'
#' * [brismolt_test()] tests for a trend, with frequency or analytic
#'   weights, and gives
#'   p-values from the exact permutation distribution, its normal
#'   approximation or Monte Carlo simulation (in parallel with a future plan,
#'   with a progress bar through progressr).
#' * [brismolt()] computes \eqn{S} alone, fast and to the bit.
#' * [trend_plot()] draws the data by group; [plot()][plot.brismolt_test]
#'   draws the null distribution behind a test's p-value;
#'   [tidy()][brismolt_test-tidiers] and `glance()` make a test a data frame.
#' * [litters] is a simulated developmental toxicity study.
#'
#' `vignette("brismolt")` walks through a dose-response analysis of
#' [litters], from the data to the conclusion.
#'
#' @inherit brismolt_test references
#' @seealso `vignette("brismolt")`
#' @concept Jonckheere
#' @concept trend test
#' @concept ordered alternatives
#'
#' @examples
#' # Does mean fetal weight fall with dose?
#' trend_plot(fetal_weight ~ dose, data = litters)
#' result <- brismolt_test(fetal_weight ~ dose, data = litters,
#'                         alternative = "decreasing")
#' result
#' plot(result)
#'
#' # Each litter one observation weighted by its number of pups.
#' brismolt_test(fetal_weight ~ dose, data = litters, weights = pups,
#'               weight_type = "analytic", alternative = "decreasing")
#' @useDynLib Brismolt
#' @importFrom Rcpp evalCpp
"_PACKAGE"

# Unloading the namespace unloads the library too, whose worker threads are
# joined first (by its R_unload_Brismolt), so that a reinstalled package
# loads its new code, not the old library still mapped.
.onUnload <- function(libpath) {
  library.dynam.unload("Brismolt", libpath)
}
