# Every distinct arrangement of a multiset of group labels over the
# positions, one per row: under the null hypothesis each is equally likely.
distinct_arrangements <- function(labels) {
  counts <- table(labels)
  values <- as.vector(type.convert(names(counts), as.is = TRUE))
  arrange <- function(remaining) {
    if (sum(remaining) == 0) return(matrix(values[0], nrow = 1L, ncol = 0L))
    rows <- list()
    for (k in which(remaining > 0)) {
      fewer <- remaining
      fewer[k] <- fewer[k] - 1L
      rest <- arrange(fewer)
      rows[[length(rows) + 1L]] <- cbind(values[k], rest)
    }
    do.call(rbind, rows)
  }
  arrange(as.vector(counts))
}

# The null distribution of S over all arrangements of the groups of the
# expanded observations, each observation of weight w repeated w times.
enumerated_null <- function(values, groups, weights = rep(1, length(values))) {
  expanded_values <- rep(values, weights)
  expanded_groups <- rep(as.integer(groups), weights)
  arrangements <- distinct_arrangements(expanded_groups)
  apply(arrangements, 1L, function(g) brismolt(expanded_values, g))
}

# The population moments of an enumerated distribution.
enumerated_moments <- function(s) {
  c(mean = mean(s), variance = mean((s - mean(s))^2))
}

# The null distribution of S over all arrangements of the rows' groups, each
# row keeping its response and weight (analytic weights).
enumerated_row_null <- function(values, groups, weights) {
  arrangements <- distinct_arrangements(as.integer(groups))
  apply(arrangements, 1L, function(g) brismolt(values, g, weights))
}

# The null distribution of S summed over strata, each permuted on its own:
# every combination of the strata's arrangements, equally likely.
enumerated_stratified_null <- function(values, groups, strata, weights = NULL,
                                       rows = FALSE) {
  each <- lapply(split(seq_along(values), strata), function(r) {
    w <- if (is.null(weights)) rep(1, length(r)) else weights[r]
    if (rows) {
      enumerated_row_null(values[r], groups[r], w)
    } else {
      enumerated_null(values[r], groups[r], w)
    }
  })
  Reduce(function(a, b) as.vector(outer(a, b, "+")), each)
}

# Whether the exact distribution handles tied responses and counts.
exact_handles_ties <- function() {
  tied <- matrix(c(1, 1, 1, 0), nrow = 2)
  !inherits(try(Brismolt:::exact_distribution(tied), silent = TRUE), "try-error")
}
