#' Plot the null distribution behind a trend test
#'
#' Draws the null distribution of \eqn{S} that gave the p-value of a
#' [brismolt_test()] result in two panels over one range of \eqn{S}. The
#' first is the distribution with the observed \eqn{S} marked and the part
#' at least as extreme in `col`: the exact permutation distribution, the
#' Monte Carlo replicates (with the normal approximation dashed, for
#' comparison) or the normal approximation. The second is the p-value that
#' each value of \eqn{S} would get, on a log scale, with the observed one
#' marked: it shows the tail of a small p-value, which the first panel
#' cannot. The title gives z and the p-value.
#'
#' The exact distribution of \eqn{S} with ties lives on the half-integers,
#' and its integer and half-integer values can carry quite different
#' probabilities. Up to 40 values it is drawn as spikes, one per value, whose
#' heights are their probabilities; beyond, as bars of the probability per
#' unit of \eqn{S} (per 10, 100, ... units where that would be below
#' 0.001), each bar holding as many half-integer values as the next, so that
#' the lattice reads as one distribution. The Monte Carlo replicates are
#' drawn the same way. Both panels show where the distribution's mass and
#' the observed \eqn{S} are, from its 0.05% to its 99.95% point and out to
#' the observed \eqn{S}; `xlim` chooses another range.
#'
#' With the continuity correction, the shaded tail starts half a unit nearer
#' the null mean than the observed \eqn{S}, as the p-value does. The exact
#' distribution is rebuilt by [brismolt_null()] from the tables of counts
#' kept in the result, which takes about as long as the test did. A
#' two-sided p-value is twice the smaller tail; both sides are shaded as far
#' from the null mean as the observed \eqn{S}, so where ties make the exact
#' distribution lopsided the other side's shading may hold less than the
#' observed side's. A p-value found otherwise than from the distribution
#' drawn (a saddlepoint approximation, say, drawn over the normal
#' approximation) is marked on its own, the curve of the second panel
#' dashed and named in a legend.
#'
#' @param x A result of [brismolt_test()].
#' @param which The panels: `"distribution"`, `"p.value"` or both (the
#'   default), drawn one above the other. With both, the graphical
#'   parameters are restored afterwards, as after [plot.lm()].
#' @param xlim `NULL`, or the range of \eqn{S} to draw.
#' @param col The colour of the distribution's part that is at least as
#'   extreme as the data, and of the observed p-value.
#' @param main,xlab,ylab The title and the axis labels; `NULL` for the
#'   defaults. `ylab` may give one label for each panel drawn.
#' @param ... Further graphical parameters for [plot.default()] (such as
#'   `cex.main` or `las`), for each panel.
#'
#' @return What was drawn, invisibly: a list of class
#'   `"brismolt_null_picture"` with
#'   \item{distribution}{The first panel: `kind` (`"spikes"`, `"bars"` or
#'     `"curve"`), `data` (a data frame: for spikes each value's
#'     `statistic`, its probability `height` and whether it is `extreme`;
#'     for bars their edges `from` and `to`, the `probability` of each and
#'     of its extreme part, `tail`, and these as the drawn `height` and
#'     `tail.height`; for the curve its `statistic`, `height` and
#'     `extreme`), `normal` (the dashed normal curve over Monte Carlo bars,
#'     if any), `per` (the units of \eqn{S} per which bars and curves give
#'     probability), `xlim`, `ylim` and `ylab`.}
#'   \item{p.values}{The second panel: `data` (a data frame of `statistic`
#'     and `log10.p.value`), `xlim`, `ylim` (on the log10 scale), `ylab`,
#'     `curve.method` (the distribution the curve comes from) and
#'     `reference` (whether the marked p-value was found otherwise).}
#'   \item{observed}{The observed \eqn{S}.}
#'   \item{p.value}{The marked p-value: `statistic`, `p.value`,
#'     `log10.p.value` and, for Monte Carlo, its 99% `interval`.}
#'   \item{alternative, p.value.method, main, xlab}{The alternative, how
#'     the p-value was found (`"exact"`, `"montecarlo"`, `"normal"`, ...),
#'     the title and the label of \eqn{S}.}
#'
#' @inherit brismolt_test references
#'
#' @seealso [brismolt_test()] for the test, [trend_plot()] for the data by
#'   group, and `vignette("brismolt")` for a worked analysis.
#' @concept trend test
#' @concept Jonckheere
#' @concept ordered alternatives
#'
#' @examples
#' result <- brismolt_test(fetal_weight ~ dose, data = litters,
#'                         alternative = "decreasing")
#' plot(result)
#'
#' # Small samples: the exact distribution, one spike per value.
#' plot(brismolt_test(c(1.2, 3.4, 2.2, 5.1, 4.4, 6.0), c(1, 1, 2, 2, 3, 3)))
#'
#' # Monte Carlo replicates, against the normal approximation; the p-value
#' # with its 99% interval.
#' set.seed(1)
#' plot(brismolt_test(c(1, 2, 2, 3, 5), c(1, 1, 2, 2, 3),
#'                    weights = c(4, 1, 2, 1, 1), alternative = "increasing",
#'                    method = "montecarlo", B = 2000))
#'
#' # One panel, over a range of S of one's own.
#' plot(result, which = "distribution", xlim = c(0, 1253))
#' @export
plot.brismolt_test <- function(x, which = c("distribution", "p.value"), xlim = NULL,
                               col = "#D55E00", main = NULL, xlab = NULL, ylab = NULL,
                               ...) {
  which <- checked_panels(which)
  picture <- test_null_picture(x, xlim, main, xlab)
  draw_null_picture(picture, which, col, ylab, ...)
  invisible(picture)
}

# The picture of the null distribution behind a test's p-value.
test_null_picture <- function(x, xlim, main, xlab) {
  source <- test_null_source(x)
  method <- reported_p_value_method(x)
  sd <- sqrt(max(x$null.variance, 0))
  observed <- unname(x$statistic)
  # The tail starts at the deviation the p-value was computed from: with the
  # continuity correction when it was asked for, which only z keeps.
  deviation <- if (source$type == "normal" && is.finite(x$z)) {
    x$z * sd
  } else {
    observed - x$null.mean
  }
  if (is.null(main)) main <- null_distribution_title(x, source$type, method)
  if (is.null(xlab)) xlab <- "S"
  null_picture(source, x$null.mean, sd, x$alternative, observed = observed,
               deviation = deviation, p_value = x$p.value,
               p_value_interval = x$p.value.conf.int, p_value_method = method,
               xlim = xlim, main = main, xlab = xlab)
}

# Whether deviations of S from its null mean are at least as extreme as
# `boundary` in the direction of the alternative, within the Monte Carlo
# p-value's tolerance for ties.
at_least_as_extreme <- function(deviation, boundary, sd, alternative) {
  tolerance <- monte_carlo_tie_tolerance * max(abs(boundary), sd)
  switch(alternative,
         increasing = deviation >= boundary - tolerance,
         decreasing = deviation <= boundary + tolerance,
         two.sided = abs(deviation) >= abs(boundary) - tolerance)
}

# Draws the panels `which` of a null picture, one above the other and
# sharing the axis of S.
draw_null_picture <- function(picture, which, col, ylab, ...) {
  both <- length(which) == 2L
  ylab <- if (is.null(ylab)) {
    c(distribution = picture$distribution$ylab, p.value = picture$p.values$ylab)[which]
  } else {
    rep_len(ylab, length(which))
  }
  if (both) {
    old <- graphics::par(no.readonly = TRUE)
    on.exit(graphics::par(old))
    graphics::layout(matrix(1:2, ncol = 1L), heights = c(1.3, 1))
    margins <- old$mar
    graphics::par(mar = c(0.6, max(margins[2], 5.1), max(margins[3], 4.1), margins[4]))
  }
  if ("distribution" %in% which) {
    draw_distribution_panel(picture, col, ylab[1L], x_labels = !both, ...)
  }
  if ("p.value" %in% which) {
    if (both) graphics::par(mar = c(3.6, max(margins[2], 5.1), 0.6, margins[4]))
    draw_p_value_panel(picture, col, ylab[length(ylab)], main = !both, ...)
  }
}

draw_distribution_panel <- function(picture, col, ylab, x_labels, ...) {
  panel <- picture$distribution
  data <- panel$data
  graphics::plot(panel$xlim, panel$ylim, type = "n", yaxs = "i", axes = FALSE,
                 ann = FALSE, ...)
  if (panel$kind == "bars") {
    graphics::rect(data$from, 0, data$to, data$height, col = "grey82",
                   border = "grey45", lwd = 0.5)
    tail <- data$tail > 0
    if (any(tail)) {
      graphics::rect(data$from[tail], 0, data$to[tail], data$tail.height[tail], col = col,
                     border = "grey45", lwd = 0.5)
    }
  } else if (panel$kind == "spikes") {
    graphics::segments(data$statistic, 0, data$statistic, data$height, lwd = 3,
                       lend = "butt", col = ifelse(data$extreme, col, "grey45"))
  } else {
    shade_tails(data$statistic, data$height, data$extreme, col)
    graphics::lines(data$statistic, data$height)
  }
  if (!is.null(panel$normal)) {
    graphics::lines(panel$normal$statistic, panel$normal$height, lty = 2)
  }
  if (!is.null(picture$observed)) {
    mark_statistic(picture$observed, panel$xlim, panel$ylim)
  }
  graphics::axis(1, labels = x_labels)
  ticks <- graphics::axTicks(2)
  y_axis(ticks, plain_numbers(ticks), ylab, stacked = !x_labels)
  graphics::box()
  graphics::title(main = picture$main, xlab = if (x_labels) picture$xlab)
}

draw_p_value_panel <- function(picture, col, ylab, main, ...) {
  panel <- picture$p.values
  data <- panel$data
  graphics::plot(panel$xlim, panel$ylim, type = "n", axes = FALSE, ann = FALSE, ...)
  line_type <- if (panel$reference) 2 else 1
  if (panel$kind == "curve") {
    graphics::lines(data$statistic, data$log10.p.value, lty = line_type)
  } else {
    # A tail P(S <= s) holds from one value to the next, P(S >= s) up to it.
    left <- picture$alternative == "decreasing" |
      (picture$alternative == "two.sided" & seq_len(nrow(data)) <= which.max(data$log10.p.value))
    graphics::lines(data$statistic[left], data$log10.p.value[left], type = "s",
                    lty = line_type)
    graphics::lines(data$statistic[!left], data$log10.p.value[!left], type = "S",
                    lty = line_type)
    if (nrow(data) <= few_values) {
      graphics::points(data$statistic, data$log10.p.value, pch = 19, cex = 0.5)
    }
  }
  marked <- picture$p.value
  if (!is.null(picture$observed)) graphics::abline(v = picture$observed, lty = 2, lwd = 1.5)
  if (!is.null(marked)) {
    graphics::segments(panel$xlim[1] - diff(panel$xlim), marked$log10.p.value,
                       marked$statistic, marked$log10.p.value, lty = 3)
    if (!is.null(marked$interval) && marked$interval[1] < marked$interval[2]) {
      graphics::arrows(marked$statistic, log10(marked$interval[1]), marked$statistic,
                       log10(marked$interval[2]), angle = 90, code = 3, length = 0.04,
                       col = col, lwd = 1.5)
    }
    graphics::points(marked$statistic, marked$log10.p.value, pch = 21, bg = col,
                     cex = 1.3)
  }
  if (panel$reference && !is.null(marked)) {
    graphics::legend(reference_corner(picture), bty = "n", cex = 0.8,
                     lty = c(2, NA), pch = c(NA, 21), pt.bg = c(NA, col),
                     legend = c(paste(method_name(panel$curve.method), "p-values"),
                                paste(method_name(picture$p.value.method), "p-value")))
  }
  graphics::axis(1)
  # Room for a label every 0.25 inches of the panel's height, written
  # across the axis, or every 0.5 inches along it.
  spacing <- if (main) 0.5 else 0.25
  ticks <- p_value_ticks(panel$ylim[1],
                         most = max(3L, floor(graphics::par("pin")[2] / spacing)))
  y_axis(ticks$at, ticks$labels, ylab, stacked = !main)
  graphics::box()
  graphics::title(main = if (main) picture$main)
  graphics::title(xlab = picture$xlab, line = if (main) NA else 2.4)
}

# The y axis of a panel and its label. Stacked panels have the margin made
# for labels across the axis and a label of two lines; a panel on its own
# keeps the margins it is given, with R's usual labels along the axis.
y_axis <- function(at, labels, ylab, stacked) {
  if (stacked) {
    graphics::axis(2, at = at, labels = labels, las = 1)
    graphics::title(ylab = ylab, line = 3.3)
  } else {
    graphics::axis(2, at = at, labels = labels)
    graphics::title(ylab = gsub("\n", " ", ylab))
  }
}

# A lower corner of the p-value panel under the curve's peak at 1, where
# its small p-values are not.
reference_corner <- function(picture) {
  data <- picture$p.values$data
  xlim <- picture$p.values$xlim
  at <- (data$statistic[which.max(data$log10.p.value)] - xlim[1]) / diff(xlim)
  if (at > 2 / 3) "bottomright" else if (at < 1 / 3) "bottomleft" else "bottom"
}

method_name <- function(method) {
  switch(method, exact = "exact", montecarlo = "Monte Carlo",
         normal = "normal approximation", method)
}

# A dashed line at an observed S, labelled inside the panel's headroom on
# the side with more room, where no bar or title reaches.
mark_statistic <- function(observed, xlim, ylim) {
  graphics::abline(v = observed, lty = 2, lwd = 1.5)
  right <- observed < mean(xlim)
  graphics::text(observed, ylim[2] * 0.935, paste("observed S =", format(observed)),
                 pos = if (right) 4 else 2, offset = 0.3, cex = 0.8)
}

null_distribution_title <- function(x, distribution, method) {
  what <- switch(distribution,
                 montecarlo = paste0("Monte Carlo null distribution of S (B = ",
                                     length(x$null.statistics), ")"),
                 exact = "Exact null distribution of S",
                 normal = "Null distribution of S, normal approximation")
  p_value <- format_p_value(x$p.value)
  if (!identical(method, distribution)) p_value <- paste(method_name(method), p_value)
  z <- if (is.finite(x$z)) paste0("z = ", format(x$z, digits = 4L), ", ") else ""
  paste0(what, "\n", z, p_value, " (", x$alternative, ")")
}

# The p-value as print.htest shows it.
format_p_value <- function(p) {
  formatted <- format.pval(p, digits = max(1L, getOption("digits") - 3L))
  if (startsWith(formatted, "<")) paste("p-value", formatted) else paste("p-value =", formatted)
}

# Fills the area under a curve where `inside` holds, one polygon per run.
shade_tails <- function(s, density, inside, col) {
  runs <- rle(inside)
  ends <- cumsum(runs$lengths)
  starts <- ends - runs$lengths + 1L
  for (run in which(runs$values)) {
    span <- starts[run]:ends[run]
    graphics::polygon(c(s[span], rev(s[span])), c(density[span], 0 * span),
                      col = col, border = NA)
  }
}

#' Plot a null distribution
#'
#' Draws a [brismolt_null()] distribution as [plot.brismolt_test()] draws
#' the one behind a test: the exact distribution (spikes for up to 40
#' values, bars of the probability per unit of \eqn{S} beyond) or the
#' normal approximation's density, and below it the p-value that each value
#' of \eqn{S} would get in the direction of `alternative`, on a log scale.
#' An observed \eqn{S}, if given, is marked, and the values at least as
#' extreme are drawn in `col`.
#'
#' @param x A null distribution from [brismolt_null()].
#' @param observed `NULL`, or an observed value of \eqn{S} to mark.
#' @param alternative `"two.sided"`, `"increasing"` or `"decreasing"`: which
#'   values are at least as extreme as `observed`, and which p-values the
#'   second panel shows.
#' @inheritParams plot.brismolt_test
#'
#' @return What was drawn, invisibly, as from [plot.brismolt_test()].
#' @seealso [brismolt_null()], and [plot.brismolt_test()] for the
#'   distribution behind a test's p-value.
#' @concept null distribution
#'
#' @examples
#' x <- c(1.2, 3.4, 2.2, 5.1, 4.4, 6.0, 7.3)
#' g <- c(1, 1, 2, 2, 3, 3, 3)
#' plot(brismolt_null(x, g), observed = brismolt(x, g), alternative = "increasing")
#' plot(brismolt_null(fetal_weight ~ dose, data = litters), which = "distribution")
#' @export
plot.brismolt_null <- function(x, observed = NULL, alternative = "two.sided",
                               which = c("distribution", "p.value"), xlim = NULL,
                               col = "#D55E00", main = NULL, xlab = "S", ylab = NULL,
                               ...) {
  alternative <- match_alternative(alternative)
  which <- checked_panels(which)
  picture <- null_object_picture(x, observed, alternative, xlim, main, xlab)
  draw_null_picture(picture, which, col, ylab, ...)
  invisible(picture)
}

# The picture of a brismolt_null() distribution, with `observed` (or NULL)
# and its p-value marked.
null_object_picture <- function(x, observed, alternative, xlim, main, xlab) {
  if (!is.null(observed) && !(is.numeric(observed) && length(observed) == 1L &&
                              is.finite(observed))) {
    stop("`observed` must be NULL or one finite value of S.", call. = FALSE)
  }
  source <- if (x$type == "exact") {
    list(type = "exact", statistic = x$statistic, probability = x$probability)
  } else {
    list(type = "normal")
  }
  p_value <- if (!is.null(observed)) null_p_value(x, observed, alternative)
  if (is.null(main)) {
    main <- if (x$type == "exact") {
      "Exact null distribution of S"
    } else {
      "Null distribution of S, normal approximation"
    }
  }
  null_picture(source, x$mean, sqrt(max(x$variance, 0)), alternative, observed = observed,
               p_value = p_value, xlim = xlim, main = main, xlab = xlab)
}

# The p-value of an observed S under a null distribution, twice the smaller
# tail (at most 1) for "two.sided", as brismolt_test() gives it.
null_p_value <- function(null, observed, alternative) {
  tails <- if (null$type == "exact") {
    distribution_tails(observed, null)
  } else {
    c(lower = pbrismolt(observed, null),
      upper = pbrismolt(observed, null, lower.tail = FALSE))
  }
  switch(alternative, increasing = tails[["upper"]], decreasing = tails[["lower"]],
         two.sided = min(1, 2 * min(tails)))
}
