#' Plot the null distribution behind a trend test
#'
#' Draws the null distribution of \eqn{S} that gave the p-value of a
#' [brismolt_test()] result, with the observed \eqn{S} marked and the part of
#' the distribution at least as extreme shaded: the normal approximation as a
#' density, the exact permutation distribution as spikes at each value of
#' \eqn{S}, or the Monte Carlo replicates as a histogram (with the normal
#' approximation as a dashed curve, for comparison). The title gives z and
#' the p-value.
#'
#' With the continuity correction, the shaded tail starts half a unit nearer
#' the null mean than the observed \eqn{S}, as the p-value does. The exact
#' distribution is rebuilt by [brismolt_null()] from the tables of counts
#' kept in the result, which takes about as long as the test did. A
#' two-sided p-value is twice the smaller tail; both sides are shaded as far
#' from the null mean as the observed \eqn{S}, so where ties make the exact
#' distribution lopsided the other side's shading may hold less than the
#' observed side's.
#'
#' @param x A result of [brismolt_test()].
#' @param col The colour of the distribution's part that is at least as
#'   extreme as the data.
#' @param main,xlab,ylab The title and the axis labels; `NULL` for the
#'   defaults.
#' @param ... Further graphical parameters for [plot.default()].
#'
#' @return `x`, invisibly.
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
#' # Small samples: the exact distribution.
#' plot(brismolt_test(c(1.2, 3.4, 2.2, 5.1, 4.4, 6.0), c(1, 1, 2, 2, 3, 3)))
#'
#' # Monte Carlo replicates, against the normal approximation.
#' set.seed(1)
#' plot(brismolt_test(c(1, 2, 2, 3, 5), c(1, 1, 2, 2, 3),
#'                    weights = c(4, 1, 2, 1, 1), alternative = "increasing",
#'                    method = "montecarlo", B = 2000))
#' @export
plot.brismolt_test <- function(x, col = "#D55E00", main = NULL, xlab = NULL,
                               ylab = NULL, ...) {
  distribution <- null_distribution(x)
  observed <- unname(x$statistic)
  mean <- x$null.mean
  sd <- sqrt(max(x$null.variance, 0))
  if (distribution == "asymptotic" && !(sd > 0)) {
    stop("The null variance of S is not positive: there is no normal ",
         "distribution to draw.", call. = FALSE)
  }
  # The tail starts at the deviation the p-value was computed from (with the
  # continuity correction when it was asked for); replicates within the
  # Monte Carlo tolerance of it count, as they do in the p-value.
  boundary <- if (distribution == "asymptotic") x$z * sd else observed - mean
  extreme <- function(s) at_least_as_extreme(s - mean, boundary, sd, x$alternative)
  if (is.null(main)) main <- null_distribution_title(x, distribution)
  if (is.null(xlab)) {
    xlab <- if (distribution == "montecarlo" && sd > 0) {
      "S (dashed: the normal approximation)"
    } else {
      "S"
    }
  }
  mark_observed <- function() mark_statistic(observed)

  if (distribution == "exact") {
    null <- brismolt_null(x)
    draw_spikes(null$statistic, null$probability, extreme(null$statistic), col,
                mark_observed, main = main, xlab = xlab,
                ylab = if (is.null(ylab)) "probability" else ylab, ...)
  } else if (distribution == "montecarlo") {
    statistics <- x$null.statistics
    breaks <- pretty(range(statistics, observed), n = 40L)
    histogram <- graphics::hist(statistics, breaks = breaks, plot = FALSE)
    curve_top <- if (sd > 0) stats::dnorm(0, sd = sd) else 0
    graphics::plot(histogram, freq = FALSE, col = "grey85", border = "grey40",
                   main = main, xlab = xlab,
                   ylab = if (is.null(ylab)) "density" else ylab,
                   ylim = c(0, max(histogram$density, curve_top)), ...)
    # The extreme replicates' share of each bar, on the same scale.
    in_tail <- extreme(statistics)
    if (any(in_tail)) {
      tail <- graphics::hist(statistics[in_tail], breaks = breaks, plot = FALSE)
      tail$density <- tail$counts / (length(statistics) * diff(breaks))
      graphics::plot(tail, freq = FALSE, add = TRUE, col = col, border = "grey40")
    }
    if (sd > 0) graphics::curve(stats::dnorm(x, mean, sd), add = TRUE, lty = 2, n = 301L)
    mark_observed()
  } else {
    s <- normal_grid(mean, sd, observed)
    density <- stats::dnorm(s, mean, sd)
    draw_density(s, density, extreme(s), col, mark_observed, main = main, xlab = xlab,
                 ylab = if (is.null(ylab)) "density" else ylab, ...)
  }
  invisible(x)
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

# A dashed line at an observed S, labelled above the plot.
mark_statistic <- function(observed) {
  graphics::abline(v = observed, lty = 2, lwd = 1.5)
  graphics::mtext(paste("observed S =", format(observed)), side = 3, line = 0.25,
                  at = observed, cex = 0.8)
}

# The exact distribution as spikes at its values, those where `inside`
# holds in `col`, over what `mark` draws.
draw_spikes <- function(s, probabilities, inside, col, mark, ...) {
  graphics::plot(s, probabilities, type = "n", ...)
  mark()
  graphics::lines(s, probabilities, type = "h", lwd = if (length(s) <= 100L) 2 else 1,
                  col = ifelse(inside, col, "grey45"))
}

# A normal density as a curve, the area under it where `inside` holds
# shaded, then what `mark` draws.
draw_density <- function(s, density, inside, col, mark, ...) {
  graphics::plot(s, density, type = "l", ...)
  shade_tails(s, density, inside, col)
  mark()
}

# Where to draw a normal density: four standard deviations either side of
# the mean, and out to `observed`.
normal_grid <- function(mean, sd, observed = mean) {
  seq(min(mean - 4 * sd, observed), max(mean + 4 * sd, observed), length.out = 501L)
}

# Which null distribution gave the p-value: "montecarlo", "exact" or
# "asymptotic".
null_distribution <- function(x) {
  if (!is.null(x$null.statistics)) return("montecarlo")
  if (grepl("(exact permutation distribution)", x$method, fixed = TRUE)) return("exact")
  "asymptotic"
}

null_distribution_title <- function(x, distribution) {
  what <- switch(distribution,
                 montecarlo = paste0("Monte Carlo null distribution of S (B = ",
                                     x$replicates, ")"),
                 exact = "Exact null distribution of S",
                 asymptotic = "Null distribution of S, normal approximation")
  z <- if (is.finite(x$z)) paste0("z = ", format(x$z, digits = 4L), ", ") else ""
  paste0(what, "\n", z, format_p_value(x$p.value), " (", x$alternative, ")")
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
#' Draws a [brismolt_null()] distribution: the exact one as spikes at each
#' possible value of \eqn{S}, the normal approximation as its density. An
#' observed \eqn{S}, if given, is marked, and the values at least as extreme
#' in the direction of `alternative` are drawn in `col`.
#'
#' @param x A null distribution from [brismolt_null()].
#' @param observed `NULL`, or an observed value of \eqn{S} to mark.
#' @param alternative `"two.sided"`, `"increasing"` or `"decreasing"`: which
#'   values are at least as extreme as `observed`.
#' @inheritParams plot.brismolt_test
#'
#' @return `x`, invisibly.
#' @seealso [brismolt_null()], and [plot.brismolt_test()] for the
#'   distribution behind a test's p-value.
#' @concept null distribution
#'
#' @examples
#' x <- c(1.2, 3.4, 2.2, 5.1, 4.4, 6.0, 7.3)
#' g <- c(1, 1, 2, 2, 3, 3, 3)
#' plot(brismolt_null(x, g), observed = brismolt(x, g), alternative = "increasing")
#' plot(brismolt_null(fetal_weight ~ dose, data = litters))
#' @export
plot.brismolt_null <- function(x, observed = NULL, alternative = "two.sided",
                               col = "#D55E00", main = NULL, xlab = "S", ylab = NULL,
                               ...) {
  alternative <- match_alternative(alternative)
  if (!is.null(observed) && !(is.numeric(observed) && length(observed) == 1L &&
                              is.finite(observed))) {
    stop("`observed` must be NULL or one finite value of S.", call. = FALSE)
  }
  sd <- sqrt(max(x$variance, 0))
  if (x$type == "normal" && !(sd > 0)) {
    stop("The null variance of S is not positive: there is no normal ",
         "distribution to draw.", call. = FALSE)
  }
  extreme <- function(s) {
    if (is.null(observed)) return(rep(FALSE, length(s)))
    at_least_as_extreme(s - x$mean, observed - x$mean, sd, alternative)
  }
  mark <- function() if (!is.null(observed)) mark_statistic(observed)
  if (x$type == "exact") {
    if (is.null(main)) main <- "Exact null distribution of S"
    draw_spikes(x$statistic, x$probability, extreme(x$statistic), col, mark,
                main = main, xlab = xlab,
                ylab = if (is.null(ylab)) "probability" else ylab, ...)
  } else {
    if (is.null(main)) main <- "Null distribution of S, normal approximation"
    s <- normal_grid(x$mean, sd, if (is.null(observed)) x$mean else observed)
    draw_density(s, stats::dnorm(s, x$mean, sd), extreme(s), col, mark, main = main,
                 xlab = xlab, ylab = if (is.null(ylab)) "density" else ylab, ...)
  }
  invisible(x)
}
