# Plots are tested on what they show: the data, ranges and labels they
# return, or what was drawn where; not on how it looks.

test_that("an exact test's plot shows its distribution and p-values, spikes for few values", {
  g <- c(1, 1, 2, 2, 3, 3, 3, 1)
  # Untied, and tied: spikes at the values S takes given the ties.
  samples <- list(c(1.2, 3.4, 2.2, 5.1, 4.4, 6.0, 7, 1.5), c(1, 2, 2, 3, 2, 3, 3, 1))
  for (alternative in rep(c("two.sided", "increasing", "decreasing"), 2)) {
    x <- samples[[1 + (alternative == "decreasing")]]
    result <- brismolt_test(x, g, alternative = alternative)
    picture <- drawn(plot(result))
    null <- brismolt_null(x, g)
    spikes <- picture$distribution$data
    expect_identical(picture$distribution$kind, "spikes")
    expect_equal(spikes$statistic, null$statistic)
    expect_equal(spikes$height, null$probability)
    expect_identical(picture$distribution$ylim[1], 0)
    # The spikes in colour are those at least as extreme; one-sided, they
    # add up to the p-value.
    if (alternative != "two.sided") {
      expect_equal(sum(spikes$height[spikes$extreme]), result$p.value, label = alternative)
    }
    # The second panel: each value's p-value, the observed one on it.
    curve <- picture$p.values$data
    at_observed <- curve$log10.p.value[curve$statistic == result$statistic]
    expect_equal(at_observed, log10(result$p.value), label = alternative)
    expect_identical(picture$p.value$log10.p.value, log10(result$p.value))
    expect_false(picture$p.values$reference)
    expect_match(picture$main, "Exact null distribution of S")
    expect_match(picture$main, paste0("p-value = ", format.pval(result$p.value, digits = 4),
                                      " (", alternative, ")"), fixed = TRUE)
  }

  # Within strata: the convolution of the strata's distributions. Ties make
  # it lopsided: the two-sided p-value is twice the tail beyond the observed
  # S, and the other side's shading (as far from the mean) holds less.
  result <- brismolt_test(x, g, strata = c(1, 2, 1, 2, 1, 2, 1, 2))
  spikes <- drawn(plot(result))$distribution$data
  expect_identical(spikes$height, brismolt_null(result)$probability)
  beyond <- spikes$statistic >= result$statistic
  expect_equal(2 * sum(spikes$height[spikes$extreme & beyond]), result$p.value)
  expect_lt(sum(spikes$height[spikes$extreme & !beyond]), result$p.value / 2)
})

test_that("a large exact distribution is one distribution of bars, zoomed, its tiny tail shown", {
  result <- brismolt_test(fetal_weight ~ dose, data = litters, alternative = "decreasing")
  null <- brismolt_null(result)
  expect_true(any(null$statistic %% 1 == 0.5))
  picture <- drawn(plot(result))
  panel <- picture$distribution
  bars <- panel$data
  expect_identical(panel$kind, "bars")
  # Each bar spans whole units of S, so it holds an integer and a
  # half-integer value alike: the bars rise, then fall, as one distribution.
  widths <- bars$to - bars$from
  expect_equal(widths, rep(widths[1], nrow(bars)))
  expect_identical(widths[1] %% 1, 0)
  expect_length(rle(sign(diff(bars$height)))$lengths, 2L)
  expect_equal(bars$height, bars$probability / widths[1])
  # Zoomed to the observed S and the mass (not the whole support, 0 to
  # 1253), the shaded part is the p-value less the mass left of the view.
  expect_lt(panel$xlim[1], unname(result$statistic))
  expect_gt(panel$xlim[1], 100)
  expect_lt(panel$xlim[2], 1000)
  expect_gt(pbrismolt(panel$xlim[2], null), 0.9995)
  expect_equal(sum(bars$tail) + pbrismolt(panel$xlim[1], null), result$p.value)
  expect_identical(panel$ylim[1], 0)
  expect_identical(panel$ylab, "probability\nper unit of S")
  # A p-value of 4e-13 is on the log-scale panel, inside its range.
  expect_equal(picture$p.value$log10.p.value, log10(result$p.value))
  expect_lt(picture$p.values$ylim[1], log10(result$p.value))
  expect_identical(picture$p.values$ylim[2], 0)

  # Another range, asked for.
  whole <- drawn(plot(result, which = "distribution", xlim = c(0, 1253)))
  expect_identical(whole$distribution$xlim, c(0, 1253))
  expect_equal(sum(whole$distribution$data$probability), 1)
})

test_that("the normal approximation is a density curve, continuity-corrected as the p-value", {
  for (correct in c(FALSE, TRUE)) {
    result <- brismolt_test(fetal_weight ~ dose, data = litters, subset = dose < 0.5,
                            alternative = "decreasing", correct = correct,
                            method = "asymptotic")
    picture <- drawn(plot(result))
    curve <- picture$distribution$data
    expect_identical(picture$distribution$kind, "curve")
    expect_equal(curve$height, dnorm(curve$statistic, result$null.mean,
                                     sqrt(result$null.variance)))
    # The shaded tail ends where the p-value's deviation does: half a unit
    # beyond the observed S with the correction.
    edge <- max(curve$statistic[curve$extreme])
    shift <- if (correct) 0.5 else 0
    step <- diff(curve$statistic[1:2])
    expect_lte(abs(edge - (result$statistic + shift)), step, label = correct)
    expect_equal(picture$p.value$log10.p.value, log10(result$p.value))
    expect_match(picture$main, paste0("normal approximation\nz = ", format(result$z, digits = 4),
                                      ", p-value = "), fixed = TRUE)
  }
  # Heights too small to read are given per 1000 units of S.
  analytic <- brismolt_test(fetal_weight ~ dose, data = litters, weights = pups,
                            weight_type = "analytic", alternative = "decreasing")
  panel <- drawn(plot(analytic, which = "distribution"))$distribution
  expect_identical(panel$per, 1000)
  expect_identical(panel$ylab, "probability\nper 1,000 units of S")
  expect_gt(max(panel$data$height), 0.01)
  # A normal p-value below the doubles still has its place on the log scale.
  far <- brismolt_test(c(1:30, 101:130), rep(1:2, each = 30), method = "asymptotic",
                       alternative = "increasing")
  far$z <- 45
  far$statistic[] <- far$null.mean + 45 * sqrt(far$null.variance)
  far$p.value <- pnorm(45, lower.tail = FALSE)
  expect_identical(far$p.value, 0)
  marked <- drawn(plot(far))$p.value
  expect_equal(marked$log10.p.value, pnorm(45, lower.tail = FALSE, log.p = TRUE) / log(10))
})

test_that("a Monte Carlo test's plot is its replicates, its p-value with its interval", {
  set.seed(5)
  B <- 400
  result <- brismolt_test(c(1, 2, 2, 3, 5), c(1, 1, 2, 2, 3), weights = c(4, 1, 2, 1, 1),
                          alternative = "increasing", method = "montecarlo", B = B)
  expect_gt(result$p.value, 1 / (B + 1))
  picture <- drawn(plot(result))
  spikes <- picture$distribution$data
  expect_identical(picture$distribution$kind, "spikes")
  expect_equal(sum(spikes$height), 1)
  # The extreme replicates: the p-value's count over B.
  expect_equal(sum(spikes$height[spikes$extreme]), (result$p.value * (B + 1) - 1) / B)
  expect_identical(picture$p.value$interval, as.vector(result$p.value.conf.int))
  expect_equal(picture$p.value$log10.p.value, log10(result$p.value))
  curve <- picture$p.values$data
  expect_equal(curve$log10.p.value[curve$statistic == result$statistic],
               log10(result$p.value))
  expect_match(picture$main, "Monte Carlo null distribution of S (B = 400)", fixed = TRUE)

  # Many distinct values: bars, with the normal curve dashed over them.
  lowest <- subset(litters, dose <= 0.1)
  set.seed(2024)
  result <- brismolt_test(fetal_weight ~ dose, data = lowest, alternative = "decreasing",
                          method = "montecarlo", B = 4000)
  panel <- drawn(plot(result))$distribution
  expect_identical(panel$kind, "bars")
  expect_equal(sum(panel$data$tail), (result$p.value * 4001 - 1) / 4000)
  expect_equal(panel$normal$height, dnorm(panel$normal$statistic, result$null.mean,
                                          sqrt(result$null.variance)))
})

test_that("a p-value found otherwise than from the distribution drawn is marked on its own", {
  # A saddlepoint p-value, say: the result keeps neither tables nor
  # replicates, so the normal approximation is drawn and the p-value marked
  # as given.
  result <- brismolt_test(fetal_weight ~ dose, data = litters, weights = pups,
                          weight_type = "analytic", alternative = "decreasing")
  result$p.value.method <- "saddlepoint"
  result$p.value <- 2e-9
  picture <- drawn(plot(result))
  expect_identical(picture$distribution$kind, "curve")
  expect_identical(picture$p.values$curve.method, "normal")
  expect_true(picture$p.values$reference)
  expect_identical(picture$p.value$p.value, 2e-9)
  expect_match(picture$main, "saddlepoint p-value = 2e-09 (decreasing)", fixed = TRUE)
})

test_that("the p-value axis reads as numbers", {
  cases <- list(list(-13, c("10^-10", "10^-5", "1")),
                list(-1.4, c("0.05", "0.1", "0.2", "0.5", "1")),
                list(-4, c("10^-4", "0.001", "0.01", "0.1", "1")))
  for (case in cases) {
    ticks <- Brismolt:::p_value_ticks(case[[1]])
    labels <- vapply(ticks$labels, function(label) {
      if (is.character(label)) label else deparse(label)
    }, "")
    expect_identical(labels, case[[2]], label = case[[1]])
    expect_equal(ticks$at, log10(as.numeric(sub("10^", "1e", case[[2]], fixed = TRUE))))
  }
  expect_identical(Brismolt:::plain_numbers(c(0, 5e-4, 0.001)), c("0", "0.0005", "0.001"))
})

test_that("the plot of a null distribution marks an observed S with its p-value", {
  x <- c(1.2, 3.4, 2.2, 5.1, 4.4, 6.0, 7.3)
  g <- c(1, 1, 2, 2, 3, 3, 3)
  for (alternative in c("two.sided", "increasing", "decreasing")) {
    picture <- drawn(plot(brismolt_null(x, g), observed = brismolt(x, g),
                          alternative = alternative))
    expect_equal(picture$p.value$p.value,
                 brismolt_test(x, g, alternative = alternative)$p.value, label = alternative)
  }
  # Without an observed S nothing is shaded or marked.
  unmarked <- drawn(plot(brismolt_null(fetal_weight ~ dose, data = litters)))
  expect_identical(unmarked$distribution$kind, "bars")
  expect_identical(sum(unmarked$distribution$data$tail), 0)
  expect_null(unmarked$p.value)
  normal <- drawn(plot(brismolt_null(x, g, method = "asymptotic")))
  expect_identical(normal$distribution$kind, "curve")
  expect_null(normal$p.value)
})

test_that("a test without a null distribution to draw says so, and arguments are checked", {
  result <- suppressWarnings(brismolt_test(rep(2, 6), rep(1:2, 3), method = "asymptotic"))
  expect_error(drawn(plot(result)), "null variance of S is not positive")
  # All responses tied under Monte Carlo: every replicate is the observed S.
  result <- brismolt_test(rep(2, 6), rep(1:2, 3), method = "montecarlo", B = 50)
  expect_identical(result$null.statistics, rep(result$null.mean, 50))
  expect_identical(drawn(plot(result))$distribution$data$height, 1)
  result <- brismolt_test(1:6, rep(1:2, 3))
  expect_error(drawn(plot(result, which = "density")), "`which` must name panels")
  expect_error(drawn(plot(result, xlim = c(3, 1))), "`xlim` must be NULL or two")
  expect_error(drawn(plot(result, xlim = c(20, 30))),
               "`xlim` holds none of the values of S the distribution takes, which lie from 0 to 9")
  expect_error(drawn(plot(brismolt_null(1:6, rep(1:2, 3)), observed = NA)),
               "`observed` must be NULL or one finite value")
})

test_that("the weighted median is the median of the expanded data", {
  cases <- list(
    odd_total = list(x = c(3, 1, 2), w = c(1, 1, 1)),
    even_total = list(x = c(4, 1, 3, 2), w = c(1, 1, 1, 1)),
    half_reached_exactly = list(x = c(1, 5, 9), w = c(2, 1, 1)),
    heavy_value = list(x = c(1, 5, 9), w = c(1, 7, 1)),
    zeros_ignored = list(x = c(100, 1, 2, -50), w = c(0, 2, 3, 0)),
    ties = list(x = c(2, 2, 1, 3), w = c(1, 2, 3, 1))
  )
  for (name in names(cases)) {
    case <- cases[[name]]
    expect_identical(Brismolt:::weighted_median(case$x, case$w),
                     median(rep(case$x, case$w)), label = name)
  }
  expect_identical(Brismolt:::weighted_median(c(1, 2), c(0, 0)), NA_real_)
})

test_that("the data plot puts groups in order, sizes points by weight and joins medians", {
  dose <- c(0.5, 0.1, 0.5, 0.25, 0.1, NA, 0.25, 0.1)
  y <- c(3, 9, 2, 6, 8, 1, NA, 7)
  n <- c(2, 1, 4, 3, 1, 5, 2, 2)
  set.seed(11)
  seed <- .Random.seed
  medians <- drawn(trend_plot(y, dose, n))
  expect_identical(.Random.seed, seed)
  # Rows missing the response or the group are left out; numeric groups stay
  # numbers.
  expect_identical(medians, data.frame(group = c(0.1, 0.25, 0.5),
                                       weight = c(4, 3, 6), median = c(7.5, 6, 2)),
                   ignore_attr = "drawn")
  points <- attr(medians, "drawn")$points
  expect_equal(round(points$x), c(3, 1, 3, 2, 1, 1))
  expect_identical(points$y, c(3, 9, 2, 6, 8, 7))
  # Spread sideways within their group, not onto the next.
  expect_lt(max(abs(points$x - round(points$x))), 0.15 + 1e-12)
  # The largest weight gets the full size, others the share of its area.
  expect_equal(points$cex, 2.5 * sqrt(c(2, 1, 4, 3, 1, 2) / 4))
  expect_identical(attr(medians, "drawn")$ylim, c(2, 9))

  # The formula method: the same picture.
  frame <- data.frame(y = y, dose = dose, n = n)
  expect_identical(drawn(trend_plot(y ~ dose, data = frame, weights = n)), medians)

  # A factor's level order, unweighted: every point the same size, no legend.
  severity <- factor(c("mild", "severe", "moderate", "mild"),
                     levels = c("mild", "moderate", "severe", "fatal"))
  medians <- drawn(trend_plot(c(3, 9, 4, 2), severity))
  expect_identical(medians$group, c("mild", "moderate", "severe"))
  expect_identical(medians$median, c(2.5, 4, 9))
  expect_identical(attr(medians, "drawn")$points$cex, rep(2.5, 4))
  expect_null(attr(medians, "drawn")$legend)
})

test_that("the data plot's axes are labelled with the groups and the variables' names", {
  dose <- c(0.5, 0.1, 0.5, 0.25)
  shown <- attr(drawn(trend_plot(c(3, 9, 2, 6), dose)), "drawn")
  expect_identical(shown$x.labels, data.frame(x = 1:3, label = c("0.10", "0.25", "0.50")))
  expect_identical(c(shown$xlab, shown$ylab), c("dose", "c(3, 9, 2, 6)"))
  expect_null(shown$main)
  frame <- data.frame(y = c(3, 9, 2, 6), dose = dose)
  shown <- attr(drawn(trend_plot(y ~ dose, data = frame, main = "By dose")), "drawn")
  expect_identical(c(shown$xlab, shown$ylab, shown$main), c("dose", "y", "By dose"))
  expect_null(shown$panel.titles)
  # A factor's levels as they are (not padded, off centre), and labels of
  # one's own.
  severity <- factor(c("mild", "severe", "mild"), levels = c("mild", "moderate", "severe"))
  shown <- attr(drawn(trend_plot(1:3, severity, xlab = "severity", ylab = "score")), "drawn")
  expect_identical(shown$x.labels$label, c("mild", "severe"))
  expect_identical(c(shown$xlab, shown$ylab), c("severity", "score"))
})

test_that("the data plot reads integer64, dates and durations as brismolt() does", {
  skip_if_not_installed("bit64")
  i64 <- bit64::as.integer64
  x <- c(3, 9, 4, 2, 6, 5)
  g <- c(1, 1, 2, 2, 3, 3)
  w <- c(1, 2, 1, 2, 3, 1)
  medians <- drawn(trend_plot(x, g, w))
  cases <- list(integer64 = quote(trend_plot(i64(x), i64(g), i64(w))),
                Date = quote(trend_plot(as.Date("1970-01-01") + x, g, w)),
                difftime = quote(trend_plot(as.difftime(x, units = "hours"), g, w)))
  for (name in names(cases)) {
    classed <- drawn(eval(cases[[name]]))
    # The same medians and points; the legend's title is the weights'
    # expression.
    expect_identical(classed, medians, ignore_attr = "drawn", label = name)
    expect_identical(attr(classed, "drawn")$points, attr(medians, "drawn")$points,
                     label = name)
  }
  # Past 2^53 only some integers are doubles: refused, not rounded.
  beyond <- i64(c("1", "9007199254740993"))
  for (call in list(quote(trend_plot(beyond, 1:2)), quote(trend_plot(1:2, beyond)),
                    quote(trend_plot(1:2, 1:2, beyond)))) {
    expect_error(drawn(eval(call)),
                 "integer64 vector holding 9007199254740993, which no double",
                 label = deparse(call))
  }
})

test_that("an ordered response is drawn on its levels, one circle per group and level", {
  score <- factor(c("none", "mild", "mild", "severe", "mild", "severe", "severe", NA),
                  levels = c("none", "mild", "severe"), ordered = TRUE)
  arm <- c(1, 1, 1, 1, 2, 2, 2, 2)
  medians <- drawn(trend_plot(score, arm))
  # The medians are of the levels' numbers: mild (2) in arm 1, severe (3) in
  # arm 2.
  expect_identical(medians, data.frame(group = c(1, 2), weight = c(4, 3), median = c(2, 3)),
                   ignore_attr = "drawn")
  shown <- attr(medians, "drawn")
  circles <- shown$points[order(shown$points$x, shown$points$y), ]
  # Areas proportional to the counts, the largest count (2) at full size.
  expect_identical(circles, data.frame(x = c(1, 1, 1, 2, 2), y = c(1, 2, 3, 2, 3),
                                       cex = 2.5 * sqrt(c(1, 2, 1, 1, 2) / 2)),
                   ignore_attr = TRUE)
  expect_identical(shown$y.labels, c("none", "mild", "severe"))
  expect_identical(shown$ylim, c(0.5, 3.5))
  # A legend of counts, in whole numbers.
  expect_identical(shown$legend, data.frame(weight = c(1, 2), cex = 2.5 * sqrt(c(1, 2) / 2)))
  expect_identical(shown$legend.title, "observations")
})

test_that("strata are panels on one scale, looked up in data by the formula method", {
  frame <- data.frame(y = c(1, 3, 2, 5, 10, 14, 12, 15), dose = rep(c(0, 0, 1, 1), 2),
                      lab = rep(c("south", "north"), each = 4), n = c(1, 2, 1, 1, 3, 1, 1, 2))
  medians <- drawn(trend_plot(y ~ dose, data = frame, strata = lab, weights = n,
                              main = "Two labs"))
  expect_identical(medians, data.frame(stratum = c("south", "south", "north", "north"),
                                       group = c(0, 1, 0, 1), weight = c(3, 2, 4, 3),
                                       median = c(3, 3.5, 10, 15)),
                   ignore_attr = "drawn")
  shown <- attr(medians, "drawn")
  expect_identical(shown$points$stratum, frame$lab)
  # Both panels share the response's whole range.
  expect_identical(shown$ylim, range(frame$y))
  # Each panel is titled by its stratum, the whole by `main`, and each has
  # its groups under its axis.
  expect_identical(shown$panel.titles, c("south", "north"))
  expect_identical(shown$main, "Two labs")
  expect_identical(shown$x.labels, data.frame(stratum = rep(c("south", "north"), each = 2),
                                              x = c(1L, 2L, 1L, 2L), label = c("0", "1")))
  # The default method, and missing strata left out.
  direct <- drawn(trend_plot(frame$y, frame$dose, strata = replace(frame$lab, 1, NA)))
  expect_identical(direct$weight, c(1, 2, 2, 2))
})

test_that("point sizes and transparency follow the crowd, and weights have a size legend", {
  looks <- lapply(c(10, 100, 1000, 25000), Brismolt:::point_look, cex = NULL,
                  col = NULL, bg = NULL)
  sizes <- vapply(looks, `[[`, 0, "cex")
  opacity <- vapply(looks, function(look) grDevices::col2rgb(look$bg, alpha = TRUE)[4], 0)
  expect_identical(sizes[1], 2.5)
  expect_true(all(diff(sizes) <= 0) && sizes[2] < sizes[1])
  expect_identical(sizes[4], 0.3)
  expect_identical(opacity[1], opacity[2])
  expect_true(all(diff(opacity[-1]) < 0))
  expect_gte(min(opacity), 1)
  # Given sizes and colours are kept.
  expect_identical(Brismolt:::point_look(5000, 1, "red", "blue")[c("cex", "col", "bg")],
                   list(cex = 1, col = "red", bg = "blue"))
  # 400 points in four groups: smaller points than for 10.
  set.seed(4)
  many <- drawn(trend_plot(rnorm(400), rep(1:4, 100)))
  expect_equal(unique(attr(many, "drawn")$points$cex), 2.5 * sqrt(10 / 100))
  # The legend's weights: round numbers up to the largest.
  cases <- list(list(16, c(5, 10, 15)), list(20, c(5, 10, 15, 20)), list(0.3, c(0.1, 0.2, 0.3)),
                list(1, c(0.5, 1)), list(0, numeric(0)))
  for (case in cases) {
    expect_equal(Brismolt:::size_legend_weights(case[[1]]), case[[2]], label = case[[1]])
  }
  expect_identical(Brismolt:::size_legend_weights(2, whole = TRUE), c(1, 2))
  weighted <- attr(drawn(trend_plot(fetal_weight ~ dose, data = litters, weights = pups)),
                   "drawn")
  expect_identical(weighted$legend$weight, c(10, 20))
  expect_equal(weighted$legend$cex, max(weighted$points$cex) * sqrt(c(10, 20) / max(litters$pups)))
  expect_identical(weighted$legend.title, "pups")
  expect_null(attr(drawn(trend_plot(fetal_weight ~ dose, data = litters)), "drawn")$legend)
})

test_that("the data plot refuses what it cannot draw, naming the argument", {
  errors <- list(
    list(quote(trend_plot(1:3, c("a", "b", "c"))), "`g` is a character vector"),
    list(quote(trend_plot(letters[1:3], 1:3)), "`x` must be a numeric vector"),
    list(quote(trend_plot(1:3, 1:2)), "`g` must have the same length as `x`"),
    list(quote(trend_plot(1:3, 1:3, c(1, -1, 2))), "`weights` must be finite and non-negative"),
    list(quote(trend_plot(1:3, 1:3, c(1, Inf, 2))), "`weights` must be finite and non-negative"),
    list(quote(trend_plot(1:3, 1:3, spread = 0.5)), "`spread` must be a number"),
    list(quote(trend_plot(1:3, 1:3, cex = 0)), "`cex` must be NULL or one positive number"),
    list(quote(trend_plot(1:3, 1:3, strata = list(1, 2, 3))), "`strata` must be NULL or a factor"),
    list(quote(trend_plot(1:3, 1:3, strata = 1:2)), "`strata` must have the same length"),
    list(quote(trend_plot(c(NA, 1), c(1, NA))), "no complete observations"),
    list(quote(trend_plot(~ dose, data = litters)), "response ~ group")
  )
  for (case in errors) {
    expect_error(drawn(eval(case[[1]])), case[[2]], label = deparse(case[[1]]))
  }
})
