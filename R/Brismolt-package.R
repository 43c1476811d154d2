#' Brismolt: a weighted trend statistic over ordered groups
#'
#' Brismolt computes the weighted pair statistic
#' \deqn{S = \sum_{g_i < g_j} w_i w_j \, c(x_i, x_j),}{S = sum over g[i] < g[j] of w[i] w[j] c(x[i], x[j]),}
#' where \eqn{c} is 1 when \eqn{x_i < x_j}{x[i] < x[j]}, 1/2 on a tie and 0
#' otherwise: the classical rank statistic for a trend across ordered groups
#' when every weight is one, generalised to observation weights. See
#' [brismolt()] for the user-facing function and [litters] for the bundled
#' example data.
#'
#' @keywords internal
#' @useDynLib Brismolt
#' @importFrom Rcpp evalCpp
"_PACKAGE"
