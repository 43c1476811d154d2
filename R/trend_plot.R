#' Plot responses by ordered group
#'
#' Draws each observation above its group, the groups evenly spaced in their
#' order (a factor's levels, or the sorted distinct values of numeric or
#' logical groups, as in [brismolt()]), with the group medians joined by a
#' line, so that a trend across the groups, and its direction, can be seen
#' before it is tested. With weights, the area of each point is proportional
#' to its weight, a legend beside the plot gives the sizes of a few weights,
#' and the medians are weighted: the median of the data with each
#' observation repeated as often as its weight. With `strata`, each stratum
#' is a panel of its own, all on one response scale, as [brismolt_test()]
#' tests within them.
#'
#' An ordered factor response (a score, a grade) is drawn on its levels:
#' each group's observations at a level are one circle, whose area is their
#' number (their total weight, with weights), as the legend says; the
#' medians are of the levels' numbers.
#'
#' Points are spread sideways within their group by a fixed pattern, not at
#' random, so the picture is the same every time and the random number
#' stream is left alone. The default size and transparency of the points
#' follow the number of observations in the largest group: full size up to
#' 10, smaller and lighter beyond, so that hundreds or a hundred thousand
#' points still show where they are dense. Observations missing the
#' response, the group, the weight or the stratum are left out (all of them
#' together); groups without observations are not drawn.
#'
#' @param x A numeric vector of responses or an ordered factor, or, for the
#'   formula method, a formula `response ~ group`. Dates, times, durations
#'   and `integer64` vectors are read as in [brismolt()]: as their numbers,
#'   exactly.
#' @param g The group of each observation, as in [brismolt_test()].
#' @param weights `NULL` or a numeric vector of finite, non-negative weights.
#'   In the formula method, it is looked up in `data` first.
#' @param spread Half the width, in groups, over which a group's points are
#'   spread sideways; 0 draws them in one column.
#' @param cex `NULL`, or the size of the point of largest weight (of every
#'   point without weights; of the circle of the largest count for an
#'   ordered response). By default 2.5 for up to 10 observations in a
#'   group, down to 0.3 for many.
#' @param pch,col,bg The points' symbol, border and fill colours; `NULL`
#'   colours are grey borders and blue fills, more transparent the more
#'   points there are.
#' @param median_col The colour of the group medians and their line.
#' @param main,xlab,ylab The title and axis labels; by default the names of
#'   the response and the groups (and of each stratum above its panel).
#' @param strata `NULL`, or the stratum of each observation, as in
#'   [brismolt_test()]: one panel per stratum. In the formula method, looked
#'   up in `data` first, as `weights` is.
#' @param formula A formula `response ~ group`.
#' @param data An optional data frame (or matrix) holding the variables of
#'   the formula, the weights and the strata.
#' @param subset An optional vector selecting the observations to use.
#' @param na.action What to do with missing values; by default
#'   `getOption("na.action")`.
#' @param strata For the formula method, the strata of a stratified test,
#'   looked up in `data` as `weights` is, so that the test's call draws its
#'   data: the plot pools the strata, leaving out the observations whose
#'   stratum is missing, as the test does.
#' @param ... Further graphical parameters for [plot.default()] (such as
#'   `ylim` or `log = "y"`); for the formula method, the arguments of the
#'   default method. With a legend or strata the graphical parameters are
#'   restored afterwards. A name that is neither is an error.
#'
#' @return A data frame, invisibly, with a row for each group drawn (in each
#'   stratum): `stratum` (with strata only), `group` (its value for numeric
#'   or logical groups, its level as a string for a factor), `weight` (its
#'   total weight, its number of observations when unweighted) and `median`
#'   (its median response, weighted when there are weights, the number of
#'   its level for an ordered factor, where 2.5 is between the second and
#'   third levels; `NA` when all its weights are zero). Its attribute
#'   `"drawn"` says what was drawn: `points` (a data frame of each point's
#'   position `x`, where group k is at k, `y` and size `cex`, and its
#'   `stratum` with strata; one point per group and level for an ordered
#'   response), `ylim` (the range of the response axis, shared by the
#'   panels), `y.labels` (an ordered response's levels, `NULL` otherwise),
#'   `legend` (`NULL`, or a data frame of the `weight` and `cex` of each
#'   point of the size legend) with its `legend.title`, `x.labels` (a data
#'   frame of the labels under the group axis: their position `x`, the
#'   `label` written and, with strata, the `stratum`), `main` (the title, or
#'   `NULL`), `panel.titles` (each stratum's name above its panel, `NULL`
#'   without strata), `xlab` and `ylab`.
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
#'
#' # A 5-point score in four groups, within two centres.
#' set.seed(3)
#' trial <- data.frame(arm = rep(1:4, 50), centre = rep(c("north", "south"), each = 100))
#' trial$score <- factor(pmin(5, pmax(1, round(2 + trial$arm / 2 + rnorm(200)))),
#'                       levels = 1:5, labels = c("none", "mild", "moderate",
#'                                                "marked", "severe"),
#'                       ordered = TRUE)
#' trend_plot(score ~ arm, data = trial, strata = centre)
#' @export
trend_plot <- function(x, ...) UseMethod("trend_plot")

#' @rdname trend_plot
#' @export
trend_plot.default <- function(x, g, weights = NULL, spread = 0.15, cex = NULL,
                               pch = 21, col = NULL, bg = NULL,
                               median_col = "#D55E00", main = NULL, xlab = NULL,
                               ylab = NULL, strata = NULL, ...) {
  if (is.null(xlab)) xlab <- deparse_one(substitute(g))
  if (is.null(ylab)) ylab <- deparse_one(substitute(x))
  weights_name <- if (!is.null(weights)) deparse_one(substitute(weights))
  draw_by_group(x, g, weights, strata, spread, cex, pch, col, bg, median_col,
                main, xlab, ylab, names = c("x", "g"), weights_name = weights_name, ...)
}

#' @rdname trend_plot
#' @export
trend_plot.formula <- function(formula, data, subset, na.action, weights, strata, ...,
                               xlab = NULL, ylab = NULL) {
  call <- match.call(expand.dots = FALSE)
  model <- formula_variables(call, parent.frame())
  if (is.null(xlab)) xlab <- model$names[2L]
  if (is.null(ylab)) ylab <- model$names[1L]
  arguments <- list(...)
  if (any(c("g", "strata") %in% names(arguments))) {
    stop("The formula method takes the groups from the formula and `strata` as ",
         "its own argument.", call. = FALSE)
  }
  do.call(draw_trend_plot, c(list(model$response, model$group, model$weights,
                                  strata = model$strata, xlab = xlab, ylab = ylab,
                                  weights_name = if (!is.null(call$weights)) {
                                    deparse_one(call$weights)
                                  }), arguments))
}

# trend_plot.default() with its defaults, for the formula method.
draw_trend_plot <- function(x, g, weights = NULL, spread = 0.15, cex = NULL, pch = 21,
                            col = NULL, bg = NULL, median_col = "#D55E00", main = NULL,
                            xlab, ylab, strata = NULL, weights_name = NULL, ...) {
  draw_by_group(x, g, weights, strata, spread, cex, pch, col, bg, median_col, main,
                xlab, ylab, names = c("x", "g"), weights_name = weights_name, ...)
}

draw_by_group <- function(x, g, weights, strata, spread, cex, pch, col, bg, median_col,
                          main, xlab, ylab, names, weights_name, ...) {
  check_graphical_arguments(...)
  ordinal <- is.ordered(x)
  if (!ordinal) check_values(x, names[1L])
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
  stratum <- stratum_codes(strata, x, names[1L])
  # As brismolt() reads them: an ordered factor as its levels' numbers,
  # integer64 exactly or not at all, dates, times and durations as their
  # numbers.
  levels <- if (ordinal) levels(x)
  x <- if (ordinal) as.integer(x) else as_plain_numbers(x, names[1L], response = TRUE)
  weights <- as_plain_numbers(weights, "weights")
  if (!is.factor(g)) g <- as_plain_numbers(g, names[2L])
  keep <- !(is.na(x) | is.na(group_ranks) | is.na(weights))
  if (!is.null(stratum)) keep <- keep & !is.na(stratum)
  if (!all(is.finite(weights[keep]) & weights[keep] >= 0)) {
    stop("`weights` must be finite and non-negative: they size the points.",
         call. = FALSE)
  }
  if (!any(keep)) stop("There are no complete observations to draw.", call. = FALSE)
  if (!is.numeric(spread) || length(spread) != 1L || !(spread >= 0 && spread < 0.5)) {
    stop("`spread` must be a number from 0 to less than 0.5.", call. = FALSE)
  }
  if (!is.null(cex) && !(is.numeric(cex) && length(cex) == 1L && cex > 0)) {
    stop("`cex` must be NULL or one positive number.", call. = FALSE)
  }
  values <- as.double(x[keep])
  weights <- as.double(weights[keep])
  ranks <- group_ranks[keep]
  groups <- g[keep]
  stratum <- if (is.null(stratum)) rep(1L, length(values)) else stratum[keep]
  stratum_names <- if (is.null(strata)) NULL else {
    as.character(if (is.factor(strata)) levels(strata) else unique(strata[!is.na(strata)]))
  }
  present <- sort(unique(ranks))
  panels <- sort(unique(stratum))
  crowd <- max(tabulate(match(ranks, present) + length(present) * (match(stratum, panels) - 1L)))
  look <- point_look(crowd, cex, col, bg)
  largest <- if (ordinal) {
    max(rowsum(weights, paste(stratum, ranks, values))[, 1L])
  } else {
    max(weights)
  }
  legend_weights <- if (weighted || ordinal) {
    size_legend_weights(largest, whole = all(weights == round(weights)))
  }

  several <- length(panels) > 1L
  with_legend <- length(legend_weights) > 0L
  legend_title <- if (ordinal && !weighted) {
    "observations"
  } else if (is.null(weights_name)) {
    "weight"
  } else {
    weights_name
  }
  plot_arguments <- list(...)
  ylim <- plot_arguments$ylim
  plot_arguments$ylim <- NULL
  if (is.null(ylim)) ylim <- if (ordinal) c(0.5, length(levels) + 0.5) else range(values)
  if (several || with_legend) {
    old <- graphics::par(no.readonly = TRUE)
    on.exit(graphics::par(old))
    margins <- graphics::par("mar")
    if (several) {
      graphics::par(mfrow = rev(grDevices::n2mfrow(length(panels))))
      margins <- c(4.1, 4.1, 2.1, 1.1)
      # The title above all the panels, each with its stratum's name.
      if (!is.null(main)) graphics::par(oma = pmax(graphics::par("oma"), c(0, 0, 2, 0)))
    }
    if (ordinal) {
      # Room for the levels' names, written across.
      widest <- max(graphics::strwidth(levels, units = "inches")) / graphics::par("csi")
      margins[2] <- max(margins[2], widest * graphics::par("cex") + 2.2)
    }
    if (with_legend) {
      title_lines <- graphics::strwidth(legend_title, units = "inches") / graphics::par("csi")
      graphics::par(oma = pmax(graphics::par("oma"), c(0, 0, 0, max(6, title_lines + 1.5))))
      margins[4] <- min(margins[4], 1.1)
    }
    graphics::par(mar = margins)
  }
  drawn <- lapply(seq_along(panels), function(k) {
    in_panel <- stratum == panels[k]
    title <- if (!is.null(stratum_names)) stratum_names[panels[k]] else main
    panel <- draw_group_panel(values[in_panel], weights[in_panel], ranks[in_panel],
                              groups[in_panel], g, ordinal, levels, weighted, largest,
                              spread, look, pch, median_col, ylim, title, xlab, ylab,
                              plot_arguments)
    if (!is.null(stratum_names)) {
      panel <- lapply(panel, function(rows) {
        cbind(stratum = stratum_names[panels[k]], rows, stringsAsFactors = FALSE)
      })
    }
    panel
  })
  if (several && !is.null(main)) {
    graphics::mtext(main, side = 3, line = 0.5, outer = TRUE, font = 2, cex = 1.2)
  }
  legend <- NULL
  if (with_legend) {
    legend <- data.frame(weight = legend_weights,
                         cex = look$cex * sqrt(legend_weights / largest))
    draw_size_legend(legend, pch, legend_title)
  }
  stacked <- function(part) {
    rows <- do.call(rbind, lapply(drawn, `[[`, part))
    rownames(rows) <- NULL
    rows
  }
  medians <- stacked("medians")
  attr(medians, "drawn") <- list(points = stacked("points"), ylim = ylim,
                                 y.labels = levels, legend = legend,
                                 legend.title = if (with_legend) legend_title,
                                 x.labels = stacked("x.labels"),
                                 main = if (is.null(stratum_names) || several) main,
                                 panel.titles = if (!is.null(stratum_names)) {
                                   stratum_names[panels]
                                 },
                                 xlab = xlab, ylab = ylab)
  invisible(medians)
}

# One panel of trend_plot(): the observations of one stratum by group, and
# their groups' medians. Returns the medians, the points drawn and the group
# axis's labels.
draw_group_panel <- function(values, weights, ranks, groups, g, ordinal, levels, weighted,
                             largest, spread, look, pch, median_col, ylim, main, xlab,
                             ylab, plot_arguments) {
  present <- sort(unique(ranks))
  position <- match(ranks, present)
  labels <- if (is.factor(g)) levels(g)[present] else sort(unique(groups))
  medians <- vapply(seq_along(present), function(k) {
    in_group <- position == k
    weighted_median(values[in_group], weights[in_group])
  }, numeric(1))
  if (ordinal) {
    # One circle per group and level, its area the weight there.
    cells <- rowsum(weights, paste(position, values))
    at <- match(rownames(cells), paste(position, values))
    x_at <- as.double(position[at])
    y_at <- values[at]
    sizes <- look$cex * sqrt(unname(cells[, 1L]) / largest)
  } else {
    # Golden-ratio steps spread each group's points evenly and without pattern.
    x_at <- position + stats::ave(position, position, FUN = function(p) {
      ((seq_along(p) * 0.6180339887) %% 1 - 0.5) * 2 * spread
    })
    y_at <- values
    sizes <- if (weighted && largest > 0) look$cex * sqrt(weights / largest) else look$cex
  }
  do.call(graphics::plot, c(list(x_at, y_at, xlim = c(0.5, length(present) + 0.5),
                                 ylim = ylim, xaxt = "n", yaxt = if (ordinal) "n" else "s",
                                 pch = pch, col = look$col, bg = look$bg, cex = sizes,
                                 main = main, xlab = xlab, ylab = if (ordinal) "" else ylab),
                            plot_arguments))
  # Numbers to a common number of decimals; a factor's levels as they are,
  # not padded to one width, which would move them off their groups.
  x_labels <- data.frame(x = seq_along(present),
                         label = if (is.factor(g)) as.character(labels) else format(labels),
                         stringsAsFactors = FALSE)
  graphics::axis(1, at = x_labels$x, labels = x_labels$label)
  if (ordinal) {
    graphics::axis(2, at = seq_along(levels), labels = levels, las = 1)
    graphics::title(ylab = ylab, line = graphics::par("mar")[2] - 1.2)
  }
  drawn <- !is.na(medians)
  graphics::lines(seq_along(present)[drawn], medians[drawn], col = median_col, lwd = 2)
  graphics::points(seq_along(present)[drawn], medians[drawn], pch = 23,
                   col = median_col, bg = median_col, cex = 1.3)
  list(medians = data.frame(group = if (is.factor(g)) as.character(labels) else labels,
                            weight = as.vector(rowsum(weights, position)),
                            median = medians, stringsAsFactors = FALSE),
       points = data.frame(x = x_at, y = y_at, cex = rep_len(sizes, length(x_at))),
       x.labels = x_labels)
}

# The points' size and colours for `crowd` observations in the largest
# group: full size up to 10, then smaller; fill 40% opaque up to 100, then
# lighter, and borders no darker than the fill, so that where a hundred
# thousand points overlap their density still shows.
point_look <- function(crowd, cex, col, bg) {
  if (is.null(cex)) cex <- max(0.3, 2.5 * min(1, sqrt(10 / crowd)))
  alpha <- max(1 / 255, 0.4 * min(1, (100 / crowd)^0.7))
  fill <- grDevices::adjustcolor("#0072B2", alpha.f = alpha)
  border <- if (crowd <= 100) grDevices::adjustcolor("grey25", alpha.f = 0.8) else fill
  list(cex = cex, col = if (is.null(col)) border else col, bg = if (is.null(bg)) fill else bg)
}

# A few round weights up to `largest`, for the legend of point sizes: whole
# numbers when the weights are.
size_legend_weights <- function(largest, whole = FALSE) {
  if (!(largest > 0)) return(numeric(0))
  candidates <- pretty(c(0, largest), n = 3L)
  candidates <- candidates[candidates > 0 & candidates <= largest * (1 + 1e-9)]
  if (whole) candidates <- candidates[candidates == round(candidates)]
  if (length(candidates) == 0L) largest else candidates
}

# The legend of point sizes, in the right outer margin, where neither points
# nor titles are: from its left edge, which the margin's width leaves room
# after.
draw_size_legend <- function(legend, pch, title) {
  weights <- legend$weight
  sizes <- legend$cex
  margin <- graphics::par("oma")[4] * graphics::par("csi") / graphics::par("din")[1]
  graphics::par(xpd = NA)
  graphics::legend(graphics::grconvertX(1 - 0.95 * margin, "ndc", "user"),
                   graphics::grconvertY(0.5, "ndc", "user"),
                   legend = format(weights), pch = pch, pt.cex = sizes, col = "grey25",
                   pt.bg = grDevices::adjustcolor("#0072B2", alpha.f = 0.4),
                   title = title, title.adj = 0, bty = "n", xjust = 0, yjust = 0.5,
                   y.intersp = max(1, 0.8 * max(sizes)), x.intersp = max(1, 0.5 * max(sizes)))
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
