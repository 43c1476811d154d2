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
