# What a plot of a null distribution shows, worked out once for the base
# graphics and the ggplot2 drawings: two panels over one range of S, the
# distribution with the part at least as extreme as the observed S, and the
# p-value that each value of S would get, on a log scale, where a tail far
# too small to see in the first panel still shows.

# The null distribution behind a test's p-value, as null_picture() takes it:
# the Monte Carlo replicates when the result keeps them, the exact
# distribution when it keeps what it conditioned on (tables of counts, or
# untied groups' sizes), and
# otherwise the normal approximation with the null moments.
test_null_source <- function(x) {
  if (!is.null(x$null.statistics)) {
    return(list(type = "montecarlo", statistics = x$null.statistics))
  }
  if (!is.null(x$null.tables) || !is.null(x$null.group.sizes)) {
    null <- brismolt_null(x)
    return(list(type = "exact", statistic = null$statistic,
                probability = null$probability))
  }
  list(type = "normal")
}

# How a test's p-value was found: the result's own `p.value.method` when it
# has one, otherwise what it keeps says.
reported_p_value_method <- function(x) {
  if (!is.null(x$p.value.method)) return(x$p.value.method)
  if (!is.null(x$null.statistics)) return("montecarlo")
  if (!is.null(x$null.tables) || !is.null(x$null.group.sizes)) return("exact")
  "normal"
}

# The picture of the null distribution `source` (see test_null_source()) with
# null mean `mean` and standard deviation `sd`. `observed` (or NULL) is the S
# to mark, `deviation` its deviation from the mean as the p-value used it
# (moved half a unit by a continuity correction), `p_value` and
# `p_value_interval` (or NULL) the p-value to mark and its Monte Carlo
# interval, `p_value_method` how it was found, and `xlim` (or NULL) the range
# of S asked for. Returns an object of class "brismolt_null_picture": see
# plot.brismolt_test().
null_picture <- function(source, mean, sd, alternative, observed = NULL,
                         deviation = if (!is.null(observed)) observed - mean,
                         p_value = NULL, p_value_interval = NULL,
                         p_value_method = source$type, xlim = NULL, main, xlab) {
  if (source$type == "normal" && !(sd > 0)) {
    stop("The null variance of S is not positive: there is no normal ",
         "distribution to draw.", call. = FALSE)
  }
  corrected <- source$type == "normal" && !is.null(observed) &&
    abs(deviation - (observed - mean)) > 1e-9 * max(1, abs(deviation))
  extreme <- function(s) {
    if (is.null(observed)) return(rep(FALSE, length(s)))
    at_least_as_extreme(s - mean, deviation, sd, alternative)
  }
  points <- switch(source$type,
                   exact = list(statistic = source$statistic,
                                probability = source$probability),
                   montecarlo = replicate_frequencies(source$statistics),
                   normal = NULL)
  if (is.null(xlim)) {
    xlim <- mass_range(source, points, mean, sd, observed)
  } else if (!(is.numeric(xlim) && length(xlim) == 2L && all(is.finite(xlim)) &&
               xlim[1] < xlim[2])) {
    stop("`xlim` must be NULL or two finite, increasing values of S.", call. = FALSE)
  }

  distribution <- if (source$type == "normal") {
    s <- seq(xlim[1], xlim[2], length.out = 501L)
    list(kind = "curve", data = data.frame(statistic = s, height = stats::dnorm(s, mean, sd),
                                           extreme = extreme(s)))
  } else {
    shown <- points$statistic >= xlim[1] & points$statistic <= xlim[2]
    if (!any(shown)) {
      stop("`xlim` holds none of the values of S the distribution takes, which lie ",
           "from ", format(min(points$statistic)), " to ", format(max(points$statistic)),
           ".", call. = FALSE)
    }
    binned_distribution(points$statistic[shown], points$probability[shown],
                        extreme(points$statistic[shown]), xlim)
  }
  if (source$type == "montecarlo" && sd > 0 && distribution$kind == "bars") {
    s <- seq(xlim[1], xlim[2], length.out = 301L)
    distribution$normal <- data.frame(statistic = s, height = stats::dnorm(s, mean, sd))
  }
  distribution <- scaled_per_unit(distribution)
  distribution$xlim <- xlim
  distribution$ylim <- c(0, 1.15 * max(distribution$data$height,
                                        distribution$normal$height, 0))
  if (!(distribution$ylim[2] > 0)) distribution$ylim[2] <- 1

  curve <- p_value_curve(source, points, mean, sd, alternative, corrected, xlim)
  marked <- NULL
  if (!is.null(observed) && !is.null(p_value)) {
    log10_p <- if (p_value > 0) log10(p_value) else {
      # A normal p-value below the doubles: its logarithm from z.
      normal_log10_p_values(deviation / sd, alternative)
    }
    marked <- list(statistic = observed, p.value = p_value, log10.p.value = log10_p,
                   interval = if (!is.null(p_value_interval)) as.vector(p_value_interval))
  }
  lowest <- min(curve$log10.p.value, marked$log10.p.value,
                if (!is.null(marked$interval)) log10(marked$interval[1]), 0)
  p_values <- list(kind = if (source$type == "normal") "curve" else "steps",
                   data = curve, xlim = xlim,
                   ylim = c(min(floor(lowest), -1), 0),
                   ylab = "p-value",
                   curve.method = source$type,
                   reference = !identical(p_value_method, source$type))

  structure(list(distribution = distribution, p.values = p_values,
                 observed = observed, p.value = marked, alternative = alternative,
                 p.value.method = p_value_method, main = main, xlab = xlab),
            class = "brismolt_null_picture")
}

# The distinct values of Monte Carlo replicates and their shares.
replicate_frequencies <- function(statistics) {
  values <- sort(unique(statistics))
  list(statistic = values, probability = as.vector(tabulate(match(statistics, values),
                                                            length(values))) /
         length(statistics))
}

# Where the mass of the distribution and the observed S are: from its
# 0.05% to its 99.95% point, out to the observed S, and a little beyond. A
# distribution of few values is shown whole.
mass_range <- function(source, points, mean, sd, observed) {
  outer <- 5e-4
  range <- if (source$type == "normal") {
    stats::qnorm(c(outer, 1 - outer), mean, sd)
  } else if (length(points$statistic) <= few_values) {
    range(points$statistic)
  } else {
    cumulative <- cumsum(points$probability)
    points$statistic[c(which.max(cumulative >= outer),
                       which.max(cumulative >= 1 - outer))]
  }
  range <- range(range, observed)
  width <- diff(range)
  if (!(width > 0)) width <- max(1, abs(range[1]))
  range + c(-1, 1) * 0.04 * width
}

# Up to this many values, a distribution is drawn as spikes, one at each
# value; beyond, as bars.
few_values <- 40L

# The distribution's values `s` (increasing) and their probabilities, those
# where `inside` holds at least as extreme as the data: spikes for few values;
# otherwise bars of the probability per unit of S, each holding as many
# points of a lattice of S (whose integers and half-integers may carry
# different probabilities, with ties) as the next, the part of each bar at
# least as extreme drawn separately at its foot.
binned_distribution <- function(s, probability, inside, xlim) {
  if (length(s) <= few_values) {
    return(list(kind = "spikes", data = data.frame(statistic = s, height = probability,
                                                   extreme = inside)))
  }
  step <- lattice_step(s)
  target_bars <- 80
  if (is.na(step)) {
    breaks <- pretty(xlim, n = target_bars)
    width <- breaks[2L] - breaks[1L]
    origin <- breaks[1L]
  } else {
    width <- 2 * step * nice_ceiling(diff(xlim) / (2 * step * target_bars))
    # Bar edges halfway between lattice points: none sits on one.
    origin <- s[1L] - step / 2
  }
  bar <- floor((s - origin) / width + 1e-9)
  bars <- sort(unique(bar))
  at <- match(bar, bars)
  mass <- as.vector(rowsum(probability, at, reorder = TRUE))
  tail <- as.vector(rowsum(probability * inside, at, reorder = TRUE))
  from <- origin + bars * width
  list(kind = "bars", width = width,
       data = data.frame(from = from, to = from + width, probability = mass,
                         tail = tail, height = mass / width, tail.height = tail / width))
}

# The spacing of the values `s` (increasing) when they lie on a lattice, as
# S does with whole-number weights; NA when they do not.
lattice_step <- function(s) {
  steps <- diff(s)
  if (length(steps) == 0L) return(NA_real_)
  step <- min(steps)
  if (!(step > 0)) return(NA_real_)
  ratio <- steps / step
  if (all(abs(ratio - round(ratio)) < 1e-6)) step else NA_real_
}

# The smallest of 1, 2, 5, 10, 20, 50, ... that is at least `x`.
nice_ceiling <- function(x) {
  if (!(x > 1)) return(1)
  decade <- 10^floor(log10(x))
  for (m in c(1, 2, 5, 10)) if (m * decade >= x * (1 - 1e-12)) return(m * decade)
}

# Heights below 0.001 per unit read as 8e-05 on an axis: they are given per
# 10^k units instead, k making the highest at least 0.01.
scaled_per_unit <- function(distribution) {
  if (distribution$kind == "spikes") {
    distribution$ylab <- "probability"
    distribution$per <- NA_real_
    return(distribution)
  }
  peak <- max(distribution$data$height, distribution$normal$height)
  per <- if (peak > 0 && peak < 1e-3) 10^(ceiling(-log10(peak)) - 2) else 1
  for (column in c("height", "tail.height")) {
    if (!is.null(distribution$data[[column]])) {
      distribution$data[[column]] <- distribution$data[[column]] * per
    }
  }
  if (!is.null(distribution$normal)) distribution$normal$height <- distribution$normal$height * per
  distribution$per <- per
  distribution$ylab <- if (per == 1) {
    "probability\nper unit of S"
  } else {
    paste("probability\nper", format(per, big.mark = ",", scientific = FALSE),
          "units of S")
  }
  distribution
}

# The p-value that each value of S within `xlim` would get, as log10: the
# tails of the exact distribution or of the replicates at each of their
# values ((1 + b) / (1 + B) for the replicates, as the test counts), or the
# normal approximation's (continuity-corrected when the test was) on a grid.
p_value_curve <- function(source, points, mean, sd, alternative, corrected, xlim) {
  if (source$type == "normal") {
    s <- seq(xlim[1], xlim[2], length.out = 501L)
    deviation <- s - mean
    if (corrected) deviation <- continuity_corrected(deviation, alternative)
    return(data.frame(statistic = s,
                      log10.p.value = normal_log10_p_values(deviation / sd, alternative)))
  }
  s <- points$statistic
  if (source$type == "exact") {
    lower <- cumsum(points$probability)
    upper <- rev(cumsum(rev(points$probability)))
  } else {
    replicates <- length(source$statistics)
    counts <- points$probability * replicates
    lower <- (1 + cumsum(counts)) / (1 + replicates)
    upper <- (1 + rev(cumsum(rev(counts)))) / (1 + replicates)
  }
  p <- pmin(1, switch(alternative, increasing = upper, decreasing = lower,
                      two.sided = 2 * pmin(lower, upper)))
  shown <- s >= xlim[1] & s <= xlim[2] & p > 0
  data.frame(statistic = s[shown], log10.p.value = log10(p[shown]))
}

# log10 of the normal p-values of standardised deviations `z`, computed on
# the log scale so that none underflows to zero.
normal_log10_p_values <- function(z, alternative) {
  log_p <- switch(alternative,
                  increasing = stats::pnorm(z, lower.tail = FALSE, log.p = TRUE),
                  decreasing = stats::pnorm(z, log.p = TRUE),
                  two.sided = pmin(0, log(2) + stats::pnorm(-abs(z), log.p = TRUE)))
  log_p / log(10)
}

# Tick positions (as log10) and labels for p-values from 10^lower to 1, at
# most `most` of them: 1-2-5 steps over two decades or less, whole decades
# (every 1, 2, 5, 10, ... of them) over more; plain decimals down to 0.001,
# powers of ten below.
p_value_ticks <- function(lower, most = 6L) {
  values <- if (lower >= -2) {
    grDevices::axisTicks(c(lower, 0), log = TRUE, nint = most - 1L)
  } else {
    step <- nice_ceiling(-lower / (most - 1L))
    10^-seq(0, -lower, by = step)
  }
  values <- values[values <= 1 & log10(values) >= lower - 1e-9]
  if (length(values) > most) {
    values <- 10^-seq(0, -lower, by = nice_ceiling(-lower / (most - 1L)))
  }
  values <- sort(values)
  list(at = log10(values), labels = p_value_labels(log10(values)))
}

# Labels for p-values given as log10: plain decimals down to 0.001, powers
# of ten below.
p_value_labels <- function(at) {
  as.expression(lapply(at, function(log10_p) {
    if (is.na(log10_p)) return(NA_character_)
    v <- 10^log10_p
    if (v >= 1e-3) return(format(signif(v, 6), scientific = FALSE, drop0trailing = TRUE))
    exponent <- floor(log10_p + 1e-9)
    mantissa <- round(v / 10^exponent, 6)
    if (mantissa == 1) bquote(10^.(exponent)) else bquote(.(mantissa) %*% 10^.(exponent))
  }))
}

# Axis labels that read as numbers: no 8e-05.
plain_numbers <- function(x) {
  format(x, scientific = FALSE, drop0trailing = TRUE, trim = TRUE, big.mark = "")
}
