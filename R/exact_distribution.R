# The exact permutation distribution of S given the margins of the table of
# counts by response level and group (rows the distinct responses in
# increasing order, columns the groups in increasing order), in the units of
# brismolt(): with counts as frequency weights, the statistic of the
# expanded observations.
#
# Untied unit weights (every response level holding one observation) take
# the untied null's product of Gaussian binomials (untied_null.R);
# everything else, ties and counts, the native dynamic program over the
# levels (src/core/exact/), which refuses problems whose work passes the
# limit.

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
  outcome <- exact_distribution_or_refusal(cells, work_limit)
  if (is.null(outcome$distribution)) stop(outcome$refusal, call. = FALSE)
  outcome$distribution
}

# The distribution as `distribution`, or NULL and the message of the refusal
# when the work passes the limit.
exact_distribution_or_refusal <- function(cells, work_limit = exact_work_limit()) {
  cells <- checked_cells(cells)
  refusal <- beyond_limit(cells, work_limit)
  if (!is.null(refusal)) return(list(refusal = refusal))
  if (untied_cells(cells)) {
    distribution <- untied_distribution(colSums(cells))
    if (is.null(distribution)) {
      return(list(refusal = untied_unreliable_refusal(sum(cells), sum(colSums(cells) > 0))))
    }
    return(list(distribution = distribution))
  }
  result <- .Call("rcpp_exact_trend_distribution", cells, nrow(cells), work_limit,
                  PACKAGE = "Brismolt")
  if (!is.list(result)) return(list(refusal = exact_too_large(cells, result, work_limit)))
  list(distribution = result)
}

# The tails c(lower = P(S <= statistic), upper = P(S >= statistic)) as
# `tails`, each summed over its own tail only, so that both keep their
# relative accuracy however small; or NULL and the message of the refusal
# when the work passes the limit (for untied unit weights, when the Gaussian
# binomials' route would take more than about a second).
exact_tails_or_refusal <- function(statistic, cells, work_limit = exact_work_limit()) {
  cells <- checked_cells(cells)
  refusal <- beyond_limit(cells, work_limit)
  if (!is.null(refusal)) return(list(refusal = refusal))
  if (untied_cells(cells)) {
    routed <- untied_routed_tails(list(list(colSums(cells))), 1L, statistic, work_limit)
    if (!routed$exact) {
      return(list(refusal = untied_unreliable_refusal(sum(cells), sum(colSums(cells) > 0))))
    }
    return(list(tails = routed$tails[1L, ]))
  }
  tails <- .Call("rcpp_exact_trend_tails", cells, nrow(cells), as.double(statistic),
                 work_limit, PACKAGE = "Brismolt")
  if (is.na(tails[1])) return(list(refusal = exact_too_large(cells, tails[3], work_limit)))
  list(tails = c(lower = tails[[1]], upper = tails[[2]]))
}

# The refusal of the problems counted before any run: more observations
# than the native program takes, or untied unit weights whose whole
# distribution would pass the limit. NULL otherwise.
beyond_limit <- function(cells, work_limit) {
  if (sum(cells) > .Machine$integer.max) return(exact_too_large(cells, Inf, work_limit))
  if (untied_cells(cells)) {
    work <- untied_work(colSums(cells))
    if (work > work_limit) {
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
    sprintf("more than %s updates of a probability (about %s), past the limit",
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

# The work of the whole exact distribution of untied S in a stratum of
# these group sizes, in the units of options(brismolt.exact_work).
untied_work <- function(group_sizes) {
  sizes <- as.double(group_sizes[group_sizes > 0])
  higher <- rev(cumsum(rev(sizes))) - sizes
  untied_null_exact_work(list(sizes), sum(sizes * higher) %/% 2)
}

# The whole distribution of untied S, or a refusal where the rounding
# errors of its computation could not be kept small.
untied_distribution <- function(group_sizes) {
  untied_null_distribution(list(as.double(group_sizes)))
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
