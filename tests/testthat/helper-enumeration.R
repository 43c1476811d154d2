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

# Every table with the margins of `cells` (rows the ordered responses,
# columns the ordered groups), each with its multivariate hypergeometric
# probability prod(row sums!) prod(column sums!) / (N! prod(cells!)), and
# its S from brismolt() on the table's cells as weights: the exact null
# distribution, gathered by S.
enumerated_table_null <- function(cells) {
  cells <- as.matrix(cells)
  levels <- rowSums(cells)
  sizes <- colSums(cells)
  log_margins <- sum(lfactorial(levels)) + sum(lfactorial(sizes)) - lfactorial(sum(cells))
  # The ways to fill the rows from `row` on, given what each group has left.
  fill <- function(row, left) {
    if (row > length(levels)) return(list(matrix(numeric(0), 0L, length(sizes))))
    tables <- list()
    for (split in row_splits(levels[row], left)) {
      for (rest in fill(row + 1L, left - split)) {
        tables[[length(tables) + 1L]] <- rbind(split, rest)
      }
    }
    tables
  }
  statistics <- numeric(0)
  probabilities <- numeric(0)
  for (table in fill(1L, sizes)) {
    weights <- as.vector(table)
    statistics <- c(statistics, brismolt(as.vector(row(table)) + 0, as.vector(col(table)),
                                         weights))
    probabilities <- c(probabilities, exp(log_margins - sum(lfactorial(table))))
  }
  by_statistic <- tapply(probabilities, statistics, sum)
  list(statistic = as.numeric(names(by_statistic)), probability = as.vector(by_statistic))
}

# Every split of `total` into the groups with `left` places each.
row_splits <- function(total, left) {
  if (length(left) == 1L) return(if (total <= left) list(total) else list())
  splits <- list()
  for (first in 0:min(total, left[1])) {
    for (rest in row_splits(total - first, left[-1])) {
      splits[[length(splits) + 1L]] <- c(first, rest)
    }
  }
  splits
}

# The p-value of `observed` under an enumerated distribution.
enumerated_p_value <- function(null, observed, alternative) {
  tolerance <- 1e-9
  lower <- sum(null$probability[null$statistic <= observed + tolerance])
  upper <- sum(null$probability[null$statistic >= observed - tolerance])
  switch(alternative,
         two.sided = min(1, 2 * min(lower, upper)),
         increasing = upper,
         decreasing = lower)
}
