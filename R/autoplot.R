#' Null distributions drawn with ggplot2
#'
#' Methods for [ggplot2::autoplot()]: the pictures of [plot.brismolt_test()]
#' and [plot.brismolt_null()] as a ggplot, the distribution above the
#' p-value that each value of \eqn{S} would get (on a log scale), or one of
#' the two. They are registered whenever ggplot2 is loaded, before or after
#' Brismolt; Brismolt itself does not need it.
#'
#' @param object A result of [brismolt_test()], or a null distribution from
#'   [brismolt_null()].
#' @param observed,alternative For a null distribution, as in
#'   [plot.brismolt_null()].
#' @inheritParams plot.brismolt_test
#' @param main,xlab The title and the label of \eqn{S}; `NULL` for the
#'   defaults.
#' @param ... Unused.
#'
#' @return A ggplot object, with the two panels as facets (their rows named
#'   by the panels' axis labels) when both are drawn. What it shows is
#'   [plot.brismolt_test()]'s picture, in its `"picture"` attribute.
#' @seealso [plot.brismolt_test()] for the same picture in base graphics.
#' @concept null distribution
#'
#' @examples
#' if (requireNamespace("ggplot2", quietly = TRUE)) {
#'   result <- brismolt_test(fetal_weight ~ dose, data = litters,
#'                           alternative = "decreasing")
#'   print(ggplot2::autoplot(result))
#'   print(ggplot2::autoplot(brismolt_null(c(1.2, 3.4, 2.2, 5.1, 4.4, 6.0),
#'                                         c(1, 1, 2, 2, 3, 3)),
#'                           observed = 8, alternative = "increasing"))
#' }
#' @name brismolt-autoplot
NULL

#' @rdname brismolt-autoplot
autoplot.brismolt_test <- function(object, which = c("distribution", "p.value"),
                                   xlim = NULL, col = "#D55E00", main = NULL, xlab = NULL,
                                   ...) {
  check_no_unused_arguments(..., .known = names(formals(autoplot.brismolt_test)))
  which <- checked_panels(which)
  null_picture_ggplot(test_null_picture(object, xlim, main, xlab), which, col)
}

#' @rdname brismolt-autoplot
autoplot.brismolt_null <- function(object, observed = NULL, alternative = "two.sided",
                                   which = c("distribution", "p.value"), xlim = NULL,
                                   col = "#D55E00", main = NULL, xlab = "S", ...) {
  check_no_unused_arguments(..., .known = names(formals(autoplot.brismolt_null)))
  alternative <- match_alternative(alternative)
  which <- checked_panels(which)
  picture <- null_object_picture(object, observed, alternative, xlim, main, xlab)
  null_picture_ggplot(picture, which, col)
}

# A null picture (see null_picture()) as a ggplot: each panel a facet of
# its own y scale, the distribution's from 0 and the p-values' on the log10
# scale, told apart by their ranges (the p-values' reaches below 0).
null_picture_ggplot <- function(picture, which, col) {
  distribution <- picture$distribution
  p_values <- picture$p.values
  rows <- c(distribution = distribution$ylab, p.value = p_values$ylab)
  panel <- function(name) factor(rows[[name]], levels = unname(rows[which]))
  layers <- list()
  add <- function(layer) layers[[length(layers) + 1L]] <<- layer
  if ("distribution" %in% which) {
    data <- distribution$data
    data$panel <- panel("distribution")
    if (distribution$kind == "bars") {
      add(ggplot2::geom_rect(ggplot2::aes(xmin = .data$from, xmax = .data$to, ymin = 0,
                                          ymax = .data$height), data = data,
                             fill = "grey82", colour = "grey45", linewidth = 0.2))
      tail <- data[data$tail > 0, , drop = FALSE]
      add(ggplot2::geom_rect(ggplot2::aes(xmin = .data$from, xmax = .data$to, ymin = 0,
                                          ymax = .data$tail.height), data = tail,
                             fill = col, colour = "grey45", linewidth = 0.2))
    } else if (distribution$kind == "spikes") {
      data$colour <- ifelse(data$extreme, col, "grey45")
      add(ggplot2::geom_segment(ggplot2::aes(x = .data$statistic, xend = .data$statistic,
                                             y = 0, yend = .data$height,
                                             colour = .data$colour),
                                data = data, linewidth = 1.2))
    } else {
      runs <- rle(data$extreme)
      data$run <- rep(seq_along(runs$lengths), runs$lengths)
      add(ggplot2::geom_ribbon(ggplot2::aes(x = .data$statistic, ymin = 0,
                                            ymax = .data$height, group = .data$run),
                               data = data[data$extreme, , drop = FALSE], fill = col))
      add(ggplot2::geom_line(ggplot2::aes(x = .data$statistic, y = .data$height),
                             data = data))
    }
    if (!is.null(distribution$normal)) {
      normal <- distribution$normal
      normal$panel <- panel("distribution")
      add(ggplot2::geom_line(ggplot2::aes(x = .data$statistic, y = .data$height),
                             data = normal, linetype = "dashed"))
    }
    if (!is.null(picture$observed)) {
      right <- picture$observed < mean(distribution$xlim)
      label <- data.frame(statistic = picture$observed, height = distribution$ylim[2] * 0.935,
                          text = paste("observed S =", format(picture$observed)),
                          panel = panel("distribution"))
      add(ggplot2::geom_text(ggplot2::aes(x = .data$statistic, y = .data$height,
                                          label = .data$text),
                             data = label, hjust = if (right) -0.05 else 1.05, size = 3))
    }
    add(ggplot2::geom_blank(ggplot2::aes(x = .data$statistic, y = .data$height),
                            data = data.frame(statistic = distribution$xlim,
                                              height = distribution$ylim,
                                              panel = panel("distribution"))))
  }
  if ("p.value" %in% which) {
    data <- p_values$data
    data$panel <- panel("p.value")
    line_type <- if (p_values$reference) "dashed" else "solid"
    if (p_values$kind == "curve") {
      add(ggplot2::geom_line(ggplot2::aes(x = .data$statistic, y = .data$log10.p.value),
                             data = data, linetype = line_type))
    } else {
      # A tail P(S <= s) holds from one value to the next, P(S >= s) up to it.
      left <- picture$alternative == "decreasing" |
        (picture$alternative == "two.sided" &
           seq_len(nrow(data)) <= which.max(data$log10.p.value))
      add(ggplot2::geom_step(ggplot2::aes(x = .data$statistic, y = .data$log10.p.value),
                             data = data[left, , drop = FALSE], direction = "hv",
                             linetype = line_type))
      add(ggplot2::geom_step(ggplot2::aes(x = .data$statistic, y = .data$log10.p.value),
                             data = data[!left, , drop = FALSE], direction = "vh",
                             linetype = line_type))
    }
    marked <- picture$p.value
    if (!is.null(marked)) {
      point <- data.frame(statistic = marked$statistic, log10.p.value = marked$log10.p.value,
                          panel = panel("p.value"))
      add(ggplot2::geom_hline(ggplot2::aes(yintercept = .data$log10.p.value), data = point,
                              linetype = "dotted"))
      if (!is.null(marked$interval) && marked$interval[1] < marked$interval[2]) {
        interval <- cbind(point, low = log10(marked$interval[1]),
                          high = log10(marked$interval[2]))
        add(ggplot2::geom_errorbar(ggplot2::aes(x = .data$statistic, ymin = .data$low,
                                                ymax = .data$high),
                                   data = interval, colour = col, width = 0))
      }
      add(ggplot2::geom_point(ggplot2::aes(x = .data$statistic, y = .data$log10.p.value),
                              data = point, shape = 21, fill = col, size = 2.5))
    }
    add(ggplot2::geom_blank(ggplot2::aes(x = .data$statistic, y = .data$log10.p.value),
                            data = data.frame(statistic = p_values$xlim,
                                              log10.p.value = p_values$ylim,
                                              panel = panel("p.value"))))
  }
  if (!is.null(picture$observed)) {
    add(ggplot2::geom_vline(xintercept = picture$observed, linetype = "dashed"))
  }
  plot <- ggplot2::ggplot() + layers +
    ggplot2::scale_colour_identity() +
    ggplot2::scale_y_continuous(breaks = panel_breaks, labels = panel_labels,
                                expand = ggplot2::expansion(mult = c(0, 0.04))) +
    ggplot2::coord_cartesian(xlim = distribution$xlim) +
    ggplot2::labs(title = picture$main, x = picture$xlab, y = NULL) +
    ggplot2::facet_grid(rows = ggplot2::vars(.data$panel), scales = "free_y",
                        switch = "y") +
    ggplot2::theme_bw() +
    ggplot2::theme(strip.placement = "outside", strip.background = ggplot2::element_blank(),
                   panel.grid.minor = ggplot2::element_blank(),
                   plot.title = ggplot2::element_text(hjust = 0.5))
  structure(plot, picture = picture)
}

# The y breaks of a facet: the p-values' panel reaches below 0 (p = 1 is its
# top), the distribution's starts at 0.
panel_breaks <- function(limits) {
  if (limits[1] < 0) return(p_value_ticks(floor(limits[1]))$at)
  pretty(limits)
}

panel_labels <- function(breaks) {
  if (any(breaks < 0, na.rm = TRUE)) return(p_value_labels(breaks))
  plain_numbers(breaks)
}

# ggplot2 is only suggested: the methods go into its registry when it is
# loaded, now or later.
register_autoplots <- function() {
  if (!isNamespaceLoaded("ggplot2")) return(invisible(FALSE))
  ggplot2 <- asNamespace("ggplot2")
  registerS3method("autoplot", "brismolt_test", autoplot.brismolt_test, envir = ggplot2)
  registerS3method("autoplot", "brismolt_null", autoplot.brismolt_null, envir = ggplot2)
  invisible(TRUE)
}

# The data pronoun of ggplot2's aesthetics, evaluated by ggplot2 itself.
utils::globalVariables(".data")
