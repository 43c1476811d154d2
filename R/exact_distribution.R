# The exact permutation distribution of S given the margins of the table of
# counts by response level and group (rows the distinct responses in
# increasing order, columns the groups in increasing order), in the units of
# brismolt(): with counts as frequency weights, the statistic of the
# expanded observations.
#
# Untied unit weights (every response level holding one observation) take
# the route of the Gaussian binomials below; everything else, ties and
# counts, the native dynamic program over the levels (src/core/exact/),
# which refuses problems whose work passes the limit.

# The most work the native program may do, in updates of one probability:
# about a second on a current machine.
exact_work_limit <- function() {
  limit <- getOption("brismolt.exact_work", 2^31)
  if (!is.numeric(limit) || length(limit) != 1L || is.na(limit) || limit < 0) {
    stop("`options(brismolt.exact_work)` must be one non-negative number.",
         call. = FALSE)
  }
  as.double(limit)
}

# The cells as the native routines read them: a double matrix of whole,
# non-negative counts.
checked_cells <- function(cells) {
  cells <- as.matrix(cells)
  storage.mode(cells) <- "double"
  if (anyNA(cells) || any(cells < 0 | cells != floor(cells))) {
    stop("`cells` must hold counts: whole numbers, non-negative and not missing.",
         call. = FALSE)
  }
  cells
}

# Whether every response level holds at most one observation.
untied_cells <- function(cells) all(rowSums(cells) <= 1)

# The exact distribution of S: its possible values, increasing, and their
# probabilities.
exact_distribution <- function(cells, work_limit = exact_work_limit()) {
  within <- exact_distribution_within(cells, work_limit)
  if (is.null(within$distribution)) stop(within$refusal, call. = FALSE)
  within$distribution
}

# The distribution as `distribution`, or NULL and the message of the refusal
# when the work passes the limit.
exact_distribution_within <- function(cells, work_limit = exact_work_limit()) {
  cells <- checked_cells(cells)
  refusal <- beyond_limit(cells, work_limit)
  if (!is.null(refusal)) return(list(refusal = refusal))
  if (untied_cells(cells)) return(list(distribution = untied_distribution(colSums(cells))))
  result <- .Call("rcpp_exact_trend_distribution", cells, nrow(cells), work_limit,
                  PACKAGE = "Brismolt")
  if (!is.list(result)) return(list(refusal = exact_too_large(cells, result, work_limit)))
  list(distribution = result)
}

# c(lower = P(S <= statistic), upper = P(S >= statistic)), each summed over
# its own tail only, so that both keep their relative accuracy however small.
exact_tails <- function(statistic, cells, work_limit = exact_work_limit()) {
  tails <- exact_tails_within(statistic, cells, work_limit)
  if (is.null(tails$tails)) stop(tails$refusal, call. = FALSE)
  tails$tails
}

# The tails as `tails`, or NULL and the message of the refusal when the work
# passes the limit (for untied unit weights, when the Gaussian binomials'
# route would take more than about a second).
exact_tails_within <- function(statistic, cells, work_limit = exact_work_limit()) {
  cells <- checked_cells(cells)
  refusal <- beyond_limit(cells, work_limit)
  if (!is.null(refusal)) return(list(refusal = refusal))
  if (untied_cells(cells)) return(list(tails = untied_exact_tails(statistic, colSums(cells))))
  tails <- .Call("rcpp_exact_trend_tails", cells, nrow(cells), as.double(statistic),
                 work_limit, PACKAGE = "Brismolt")
  if (is.na(tails[1])) return(list(refusal = exact_too_large(cells, tails[3], work_limit)))
  list(tails = c(lower = tails[[1]], upper = tails[[2]]))
}

# The refusal of the problems counted before any run: more observations
# than the native program takes, or untied unit weights whose Gaussian
# binomials would take longer than the limit's time. NULL otherwise.
beyond_limit <- function(cells, work_limit) {
  if (sum(cells) > .Machine$integer.max) return(exact_too_large(cells, Inf, work_limit))
  if (untied_cells(cells)) {
    work <- untied_work(colSums(cells))
    if (work > untied_work_limit * work_limit / 2^31) {
      return(exact_too_large(cells, work, work_limit))
    }
  }
  NULL
}

exact_too_large <- function(cells, work, limit) {
  exact_refusal(sum(cells), sum(rowSums(cells) > 0), sum(colSums(cells) > 0), work, limit)
}

# The message that refuses the exact distribution of `observations` in
# `levels` distinct responses and `groups` groups, after `work` counted.
exact_refusal <- function(observations, levels, groups, work, limit) {
  size <- if (is.finite(work)) {
    sprintf("more than %s updates of a probability (counted up to %s), past the limit",
            format(limit, digits = 3), format(work, digits = 3))
  } else {
    "states holding more than 1 GB, or more observations than it takes, past the limit"
  }
  sprintf(paste0(
    "The exact distribution of S for these %s observations (%d distinct ",
    "responses in %d groups) needs %s set by options(brismolt.exact_work); use ",
    "method = \"asymptotic\" or \"montecarlo\", or raise the limit."),
    format(observations, big.mark = ","), levels, groups, size)
}

# Untied unit weights.
#
# S is the sum over groups k of the Mann-Whitney count of group k against all
# higher groups pooled; these counts are independent under the null, so the
# distribution of S is their convolution. The Mann-Whitney count of m
# observations against r has the generating function (Gaussian binomial)
#   prod_{j = 1}^{min(m, r)} (1 - q^(max(m, r) + j)) / (1 - q^j),
# divided by choose(m + r, m). Each group's factor is multiplied into the
# running generating function, which is the convolution done one factor at a
# time: multiplying by (1 - q^a) is a shifted subtraction, dividing by
# (1 - q^j) a cumulative sum with lag j. Scaling by j / (max(m, r) + j) at
# each step keeps the coefficients probabilities, so nothing overflows.
#
# The distribution is symmetric about its mean, and coefficient u depends
# only on coefficients below u, so only the lower half is computed. There
# every intermediate polynomial is increasing and nonnegative, so the
# rounding errors stay relative to the probabilities themselves, far out into
# the tail (a whole-range method such as an FFT would swamp the tail with
# errors relative to the largest coefficient).

# P(S = 0), ..., P(S = floor(max / 2)) for groups of the given sizes, and the
# largest possible S.
untied_lower_half <- function(group_sizes) {
  sizes <- as.double(group_sizes[group_sizes > 0])
  higher <- rev(cumsum(rev(sizes))) - sizes
  largest <- sum(sizes * higher)
  probabilities <- c(1, numeric(largest %/% 2))
  for (k in seq_along(sizes)) {
    probabilities <- convolve_mann_whitney(probabilities, sizes[k], higher[k])
  }
  list(probabilities = probabilities, largest = largest)
}

# The lower part of the convolution of a distribution with that of the
# Mann-Whitney count of m observations against r, over the same indices.
convolve_mann_whitney <- function(distribution, m, r) {
  steps <- min(m, r)
  offset <- max(m, r)
  size <- length(distribution)
  for (j in seq_len(steps)) {
    shift <- offset + j
    if (shift < size) {
      upper <- (shift + 1):size
      distribution[upper] <- distribution[upper] - distribution[1:(size - shift)]
    }
    distribution <- lagged_cumsum(distribution, j) * (j / shift)
  }
  distribution
}

# y[u] = x[u] + y[u - lag]: the cumulative sums of each residue class modulo
# lag, as the rows of a matrix with `lag` rows. Whichever of the rows or the
# columns are fewer are looped over, so the R-level loop never runs more than
# about sqrt(length(x)) times.
lagged_cumsum <- function(x, lag) {
  size <- length(x)
  if (lag == 1) return(cumsum(x))
  if (lag >= size) return(x)
  columns <- ceiling(size / lag)
  cells <- matrix(c(x, numeric(columns * lag - size)), nrow = lag)
  if (lag <= columns) {
    cells <- t(apply(cells, 1L, cumsum))
  } else {
    for (column in 2:columns) {
      cells[, column] <- cells[, column] + cells[, column - 1L]
    }
  }
  as.vector(cells)[seq_len(size)]
}

# The work of the Gaussian binomials' route, in element operations: each
# group's factors sweep the lower half once per step.
untied_work <- function(group_sizes) {
  sizes <- as.double(group_sizes[group_sizes > 0])
  higher <- rev(cumsum(rev(sizes))) - sizes
  sum(pmin(sizes, higher)) * (sum(sizes * higher) %/% 2 + 1)
}

# About a second of the Gaussian binomials' route on a current machine.
untied_work_limit <- 2e7

# P(S <= s) and P(S >= s) for an integer s, each read from the lower half
# (the upper tail through the symmetry S -> largest - S), so that neither is
# a difference of nearly equal numbers when it is small.
untied_exact_tails <- function(s, group_sizes) {
  half <- untied_lower_half(group_sizes)
  cumulative <- cumsum(half$probabilities)
  largest <- half$largest
  at_most <- function(t) {
    if (t < 0) return(0)
    if (t >= largest) return(1)
    if (t < length(cumulative)) return(min(1, cumulative[t + 1]))
    max(0, 1 - cumulative[largest - t])
  }
  c(lower = at_most(s), upper = at_most(largest - s))
}

# The whole distribution from its lower half and its symmetry about
# largest / 2.
untied_distribution <- function(group_sizes) {
  half <- untied_lower_half(group_sizes)
  largest <- half$largest
  lower <- half$probabilities
  upper <- rev(lower[seq_len(largest + 1 - length(lower))])
  probability <- c(lower, upper)
  list(statistic = which(probability > 0) - 1, probability = probability[probability > 0])
}

# The native program's work predicted from the margins alone, in the units
# of options(brismolt.exact_work), before any table is built:
# c(tails = , distribution = ), the tails' at the middle of the range of S
# (where the fewest partial tables leave early, an upper bound elsewhere),
# Inf when the states would not fit in memory. `level_totals` are the
# counts (or frequency weights) at each distinct response in increasing
# order, `group_totals` those of each group; zeros are ignored. Within a
# small factor of the work counted, rarely below it; evaluated in
# microseconds (about 20 ms for 10^6 levels) whatever the number of
# observations.
exact_work_prediction <- function(level_totals, group_totals) {
  work <- .Call("rcpp_exact_work_prediction", as.double(level_totals),
                as.double(group_totals), PACKAGE = "Brismolt")
  c(tails = work[[1]], distribution = work[[2]])
}
