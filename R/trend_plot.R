#' Plot responses by ordered group
#'
#' Draws each observation above its group, the groups evenly spaced in their
#' order (a factor's levels, or the sorted distinct values of numeric or
#' logical groups, as in [brismolt()]), with the group medians joined by a
#' line, so that a trend across the groups, and its direction, can be seen
#' before it is tested. With weights, the area of each point is proportional
#' to its weight and the medians are weighted: the median of the data with
#' each observation repeated as often as its weight.
#'
#' Points are spread sideways within their group by a fixed pattern, not at
#' random, so the picture is the same every time and the random number
#' stream is left alone. Observations missing the response, the group or
#' the weight are left out (all three together); groups without observations
#' are not drawn.
#'
#' @param x A numeric vector of responses, or, for the formula method, a
#'   formula `response ~ group`. Dates, times, durations and `integer64`
#'   vectors are read as in [brismolt()]: as their numbers, exactly.
#' @param g The group of each observation, as in [brismolt_test()].
#' @param weights `NULL` or a numeric vector of finite, non-negative weights.
#'   In the formula method, it is looked up in `data` first.
#' @param spread Half the width, in groups, over which a group's points are
#'   spread sideways; 0 draws them in one column.
#' @param cex The size of the point of largest weight (of every point
#'   without weights).
#' @param pch,col,bg The points' symbol, border and fill colours.
#' @param median_col The colour of the group medians and their line.
#' @param main,xlab,ylab The title and axis labels; by default the names of
#'   the response and the groups.
#' @param formula A formula `response ~ group`.
#' @param data An optional data frame (or matrix) holding the variables of
#'   the formula and the weights.
#' @param subset An optional vector selecting the observations to use.
#' @param na.action What to do with missing values; by default
#'   `getOption("na.action")`.
#' @param strata For the formula method, the strata of a stratified test,
#'   looked up in `data` as `weights` is, so that the test's call draws its
#'   data: the plot pools the strata, leaving out the observations whose
#'   stratum is missing, as the test does.
#' @param ... Further graphical parameters for [plot.default()] (such as
#'   `ylim` or `log = "y"`); for the formula method, the arguments of the
#'   default method. A name that is neither is an error.
#'
#' @return A data frame, invisibly, with a row for each group drawn: `group`
#'   (its label), `weight` (its total weight, its number of observations when
#'   unweighted) and `median` (its median response, weighted when there are
#'   weights; `NA` when all its weights are zero).
#'
#' @inherit brismolt_test references
#'
#' @seealso [brismolt_test()] to test the trend, [plot.brismolt_test()] for
#'   the test's null distribution, and `vignette("brismolt")` for a worked
#'   analysis.
#' @concept trend test
#' @concept ordered alternatives
#'
#' @examples
#' # Mean fetal weight of each litter by dose, litters sized by their number
#' # of pups.
#' trend_plot(fetal_weight ~ dose, data = litters, weights = pups)
#'
#' # The default method, with a factor giving the order of the groups.
#' information <- factor(rep(c("none", "rough", "accurate"), each = 6),
#'                       levels = c("none", "rough", "accurate"))
#' pieces <- c(40, 35, 38, 43, 44, 41,  38, 40, 47, 44, 40, 42,
#'             48, 40, 45, 43, 46, 44)
#' medians <- trend_plot(pieces, information)
#' medians
#' @export
trend_plot <- function(x, ...) UseMethod("trend_plot")

#' @rdname trend_plot
#' @export
trend_plot.default <- function(x, g, weights = NULL, spread = 0.15, cex = 2.5,
                               pch = 21, col = "grey25", bg = "#0072B266",
                               median_col = "#D55E00", main = NULL, xlab = NULL,
                               ylab = NULL, ...) {
  if (is.null(xlab)) xlab <- deparse_one(substitute(g))
  if (is.null(ylab)) ylab <- deparse_one(substitute(x))
  draw_by_group(x, g, weights, spread, cex, pch, col, bg, median_col,
                main, xlab, ylab, names = c("x", "g"), ...)
}

#' @rdname trend_plot
#' @export
trend_plot.formula <- function(formula, data, subset, na.action, weights, strata, ...,
                               xlab = NULL, ylab = NULL) {
  model <- formula_variables(match.call(expand.dots = FALSE), parent.frame())
  if (is.null(xlab)) xlab <- model$names[2L]
  if (is.null(ylab)) ylab <- model$names[1L]
  trend_plot.default(model$response, model$group, model$weights, ...,
                     xlab = xlab, ylab = ylab)
}

draw_by_group <- function(x, g, weights, spread, cex, pch, col, bg, median_col,
                          main, xlab, ylab, names, ...) {
  check_graphical_arguments(...)
  check_values(x, names[1L])
  check_observation_count(x, names[1L])
  check_groups(g, names[2L])
  check_same_length(g, names[2L], x, names[1L])
  group_ranks <- rank_groups(g, names[2L])
  weighted <- !is.null(weights)
  if (weighted) {
    check_weights(weights)
    check_same_length(weights, "weights", x, names[1L])
  } else {
    weights <- rep(1, length(x))
  }
  # As brismolt() reads them: integer64 exactly or not at all, dates, times
  # and durations as their numbers.
  x <- as_plain_numbers(x, names[1L], response = TRUE)
  weights <- as_plain_numbers(weights, "weights")
  if (!is.factor(g)) g <- as_plain_numbers(g, names[2L])
  keep <- !(is.na(x) | is.na(group_ranks) | is.na(weights))
  if (!all(is.finite(weights[keep]) & weights[keep] >= 0)) {
    stop("`weights` must be finite and non-negative: they size the points.",
         call. = FALSE)
  }
  if (!any(keep)) stop("There are no complete observations to draw.", call. = FALSE)
  if (!is.numeric(spread) || length(spread) != 1L || !(spread >= 0 && spread < 0.5)) {
    stop("`spread` must be a number from 0 to less than 0.5.", call. = FALSE)
  }
  values <- as.double(x[keep])
  weights <- as.double(weights[keep])
  present <- sort(unique(group_ranks[keep]))
  position <- match(group_ranks[keep], present)
  labels <- if (is.factor(g)) levels(g)[present] else format(sort(unique(g[keep])))

  sizes <- if (weighted && max(weights) > 0) cex * sqrt(weights / max(weights)) else cex
  # Golden-ratio steps spread each group's points evenly and without pattern.
  offsets <- stats::ave(position, position, FUN = function(p) {
    ((seq_along(p) * 0.6180339887) %% 1 - 0.5) * 2 * spread
  })
  medians <- vapply(seq_along(present), function(k) {
    in_group <- position == k
    weighted_median(values[in_group], weights[in_group])
  }, numeric(1))

  graphics::plot(position + offsets, values, xlim = c(0.5, length(present) + 0.5),
       xaxt = "n", pch = pch, col = col, bg = bg, cex = sizes,
       main = main, xlab = xlab, ylab = ylab, ...)
  graphics::axis(1, at = seq_along(present), labels = labels)
  drawn <- !is.na(medians)
  graphics::lines(seq_along(present)[drawn], medians[drawn], col = median_col, lwd = 2)
  graphics::points(seq_along(present)[drawn], medians[drawn], pch = 23,
                   col = median_col, bg = median_col, cex = 1.3)
  invisible(data.frame(group = labels,
                       weight = as.vector(rowsum(weights, position)),
                       median = medians))
}

# The names in `...` must be graphical parameters or arguments of the plot
# functions: another name, most often a misspelt argument of trend_plot()
# (`wieghts`), would only draw the wrong plot with warnings. Read without
# evaluating the arguments.
check_graphical_arguments <- function(...) {
  labels <- dot_names(...)
  if (length(labels) == 0L) return(invisible())
  graphical <- plot_argument_names()
  if (is.null(graphical)) return(invisible())
  own <- unique(c(names(formals(trend_plot.default)), names(formals(trend_plot.formula))))
  unknown <- labels[nzchar(labels) & !labels %in% graphical]
  if (length(unknown) == 0L) return(invisible())
  # One of the formula method's own that reached the default method.
  if (unknown[1L] %in% own) {
    stop("`", unknown[1L], "` is taken by trend_plot()'s formula method only, ",
         "as in trend_plot(y ~ g, data, ", unknown[1L], " = ...).", call. = FALSE)
  }
  stop_unknown_argument(unknown[1L], c(own, graphical))
}

# The graphical parameters of par() and the arguments of the functions that
# plot.default() passes `...` to; NULL should graphics no longer list its
# parameters where it has always kept them, and the check is then skipped.
plot_argument_names <- function() {
  parameters <- get0(".Pars", envir = asNamespace("graphics"), inherits = FALSE)
  if (!is.character(parameters)) return(NULL)
  functions <- list(graphics::plot.default, graphics::plot.window, graphics::plot.xy,
                    graphics::title, graphics::axis, graphics::box, graphics::points)
  unique(c(parameters, unlist(lapply(functions, function(f) names(formals(f))))))
}

# The median of the data with each value repeated as often as its weight
# (for whole-number weights; the same rule for others): the value where the
# cumulative weight reaches half the total, or the midpoint of the two
# values on either side when it reaches exactly half.
weighted_median <- function(values, weights) {
  positive <- weights > 0
  if (!any(positive)) return(NA_real_)
  order <- order(values[positive])
  values <- values[positive][order]
  cumulative <- cumsum(weights[positive][order])
  half <- cumulative[length(cumulative)] / 2
  k <- which(cumulative >= half)[1L]
  if (cumulative[k] == half && k < length(values)) (values[k] + values[k + 1L]) / 2 else values[k]
}
