# Stratified designs: the observations fall into strata (centres, dams,
# batches) and are exchangeable only within their stratum. S is then the sum
# of the strata's own statistics, which are independent under the null: its
# mean and variance are the sums of theirs, Monte Carlo replicates permute
# the groups within each stratum, and the exact distribution is the
# convolution of the strata's.

# The strata as integer codes (NA where missing), or NULL when none are
# given. Any vector with one value per observation will do: the strata have
# no order.
stratum_codes <- function(strata, x, x_name) {
  if (is.null(strata)) return(NULL)
  if (!is.factor(strata) && !(is.atomic(strata) && is.null(dim(strata)) &&
                              typeof(strata) %in% c("logical", "integer", "double",
                                                    "character"))) {
    stop("`strata` must be NULL or a factor, character, numeric or logical ",
         "vector with the stratum of each observation, not ", describe_type(strata),
         ".", call. = FALSE)
  }
  check_same_length(strata, "strata", x, x_name)
  if (is.factor(strata)) as.integer(strata) else match(strata, unique(strata[!is.na(strata)]))
}

# The test's data split by stratum, keeping the strata with observations in
# at least two groups (the others have no between-group pair, and add
# nothing to S, its moments or its distribution). Without strata, the data
# itself.
stratum_parts <- function(data) {
  if (is.null(data$strata)) return(list(data))
  rows <- split(seq_along(data$values), data$strata)
  parts <- lapply(rows, function(r) {
    part <- data
    part$values <- data$values[r]
    part$group_ranks <- data$group_ranks[r]
    part$weights <- data$weights[r]
    part$strata <- NULL
    part
  })
  parts <- Filter(function(part) length(unique(part$group_ranks)) >= 2L, parts)
  if (length(parts) == 0L && length(unique(data$group_ranks)) < 2L) {
    stop("The test needs observations of positive weight in at least two ",
         "groups.", call. = FALSE)
  }
  if (length(parts) == 0L) {
    stop("The test needs, in at least one stratum, observations of positive ",
         "weight in at least two groups, and every stratum here lies within ",
         "one group: the strata are nested in the groups (as the pups of a ",
         "litter are in its dose), so no comparison within a stratum is left. ",
         "Test the strata's own units instead: one row per stratum (such as ",
         "each litter's mean response) weighted by its size, with ",
         "weight_type = \"analytic\".", call. = FALSE)
  }
  unname(parts)
}

# The null moments of each stratum, of the weight type of the data, and
# their sums: the mean, the variance and the weight of the between-group
# pairs. `group_sizes` are the groups' weights over all the strata,
# `distinct_values` the largest number of distinct responses in a stratum
# and `untied` whether no stratum has tied responses.
stratified_moments <- function(parts) {
  each <- lapply(parts, function(part) {
    moments <- if (part$analytic) {
      analytic_null_moments(part$values, part$group_ranks, part$weights)
    } else {
      null_moments(part$values, part$group_ranks, part$weights)
    }
    moments$untied <- moments$distinct_values == length(part$values)
    moments
  })
  if (length(each) == 1L) return(c(each[[1L]], list(strata = each)))
  total <- function(name) sum(vapply(each, `[[`, numeric(1), name))
  group_totals <- group_weight_totals(unlist(lapply(parts, `[[`, "group_ranks")),
                                      unlist(lapply(parts, `[[`, "weights")))
  list(mean = total("mean"), variance = total("variance"),
       between_group_pairs = total("between_group_pairs"),
       group_sizes = group_totals[group_totals > 0],
       distinct_values = max(vapply(each, `[[`, numeric(1), "distinct_values")),
       untied = all(vapply(each, `[[`, logical(1), "untied")),
       strata = each)
}

# The table of counts of a stratum (of whole-number weights): its distinct
# responses, increasing, by its groups, increasing.
stratum_cells <- function(part) {
  levels <- sort(unique(part$values))
  groups <- sort(unique(part$group_ranks))
  cell <- match(part$values, levels) +
    length(levels) * (match(part$group_ranks, groups) - 1L)
  size <- length(levels) * length(groups)
  # Unit weights are counted as they are; rowsum() would name each cell
  # with a string, costing far more than the table.
  if (all(part$weights == 1)) {
    return(matrix(as.double(tabulate(cell, size)), nrow = length(levels)))
  }
  counts <- numeric(size)
  totals <- rowsum(part$weights, cell, reorder = TRUE)
  counts[as.integer(rownames(totals))] <- totals[, 1L]
  matrix(counts, nrow = length(levels))
}

# The refusal of the exact distribution predicted from the strata's margins
# alone (their level and group totals, from their null moments), before
# any table is built: a stratum whose own program would pass the work
# limit, or the convolution of the strata's distributions, whose supports
# are at most twice their between-group pairs plus one values of 2S. With
# `tails_only`, one stratum's tails (pruned to the observed S) are
# predicted instead of its whole distribution. NULL when within the limit.
predicted_refusal <- function(parts, moments, tails_only, work_limit = exact_work_limit()) {
  supports <- numeric(length(parts))
  for (k in seq_along(parts)) {
    stratum <- moments$strata[[k]]
    work <- if (stratum$untied && parts[[k]]$unit_weights) {
      untied_work(stratum$group_sizes)
    } else {
      exact_work_prediction(stratum$level_totals, stratum$group_sizes)[[
        if (tails_only) "tails" else "distribution"]]
    }
    if (work > work_limit) {
      return(exact_refusal(sum(stratum$group_sizes), length(stratum$level_totals),
                           length(stratum$group_sizes), work, work_limit))
    }
    supports[k] <- 2 * stratum$between_group_pairs + 1
  }
  convolution <- sum(supports[-1L] * cumsum(supports)[-length(supports)])
  if (convolution > work_limit) {
    return(exact_refusal(sum(moments$group_sizes), max(vapply(moments$strata, function(m) {
      length(m$level_totals)
    }, numeric(1))), length(moments$group_sizes), convolution, work_limit))
  }
  NULL
}

# The distribution of the sum of two independent statistics, each given by
# its increasing values (on the grid of halves of S) and their
# probabilities. The shorter support is looped over, each of its values
# adding the other distribution shifted; every probability is a sum of
# positive products, accurate far into the tails.
convolve_distributions <- function(first, second) {
  if (length(first$statistic) > length(second$statistic)) {
    swapped <- first
    first <- second
    second <- swapped
  }
  first_halves <- round(2 * first$statistic)
  second_halves <- round(2 * second$statistic)
  lowest <- first_halves[1L] + second_halves[1L]
  size <- first_halves[length(first_halves)] + second_halves[length(second_halves)] -
    lowest + 1
  probability <- numeric(size)
  reached <- logical(size)
  offsets <- second_halves - second_halves[1L] + 1
  for (i in seq_along(first_halves)) {
    at <- first_halves[i] - first_halves[1L] + offsets
    probability[at] <- probability[at] + first$probability[i] * second$probability
    reached[at] <- TRUE
  }
  list(statistic = (lowest + which(reached) - 1) / 2, probability = probability[reached])
}

# P(S <= s) and P(S >= s) from a distribution, each summed over its own
# values.
distribution_tails <- function(s, distribution) {
  c(lower = sum(distribution$probability[distribution$statistic <= s]),
    upper = sum(distribution$probability[distribution$statistic >= s]))
}
