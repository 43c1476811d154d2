# The screen's p-values by method. The native screen gives every test the
# normal approximation's p-value (method = "asymptotic"); "auto" then gives
# each pair whose responses are untied and of unit weight the p-value that
# brismolt_test(method = "saddlepoint") gives that pair, through the same
# native choice (the exact tail where it costs next to nothing, the
# approximation elsewhere), and keeps the normal one for the others (ties,
# frequency weights other than one, unequal analytic weights). For
# untied responses the null depends on the group sizes alone, so the
# pairs of a group column share one null, built once.

# The tests with their p-values by `method` and the method of each
# (`p_method`: "exact", "saddlepoint" or "normal"; NA without a test).
# `unit_weights` is whether every weight present is 0 or 1; `threads` share
# the tails.
screen_p_values <- function(tests, values, labels, weights, unit_weights, method,
                            alternative, threads = 1L) {
  tested <- tests$outcome == 0L
  tests$p_method <- rep(NA_character_, length(tested))
  tests$p_method[tested] <- "normal"
  if (method == "asymptotic" || !unit_weights || !any(tested)) return(tests)
  usable <- if (is.null(weights)) NULL else !is.na(weights) & weights > 0
  if (!is.integer(labels)) storage.mode(labels) <- "integer"
  # The column of `counts` holding each test's group sizes: the group
  # columns' own for the responses untied and present in every usable row,
  # which share them; each other untied response its own columns.
  counts <- screen_group_counts(labels, usable)
  pattern <- rep(NA_integer_, length(tested))
  rows_used <- !is.na(values)
  if (!is.null(usable)) rows_used <- rows_used & usable
  complete <- colSums(rows_used) == (if (is.null(usable)) nrow(values) else sum(usable))
  untied <- untied_columns(values, rows_used)
  shared <- tested & (complete & untied)[tests$response]
  pattern[shared] <- tests$group[shared]
  by_response <- split(which(tested & !shared), tests$response[tested & !shared])
  for (response in names(by_response)) {
    j <- as.integer(response)
    at <- by_response[[response]]
    rows <- rows_used[, j]
    columns <- tests$group[at]
    if (!untied[j]) {
      # Ties among rows that a group column leaves out may not be ties of
      # that pair.
      untied_pair <- vapply(columns, function(g) {
        anyNA(labels[, g]) && anyDuplicated(values[rows & !is.na(labels[, g]), j]) == 0L
      }, logical(1))
      at <- at[untied_pair]
      columns <- columns[untied_pair]
      if (length(at) == 0L) next
    }
    if (complete[j]) {
      pattern[at] <- columns
    } else {
      first <- ncol(counts)
      counts <- bind_counts(counts, screen_group_counts(labels, rows))
      pattern[at] <- first + columns
    }
  }
  routed <- !is.na(pattern)
  if (!any(routed)) return(tests)
  tails <- .Call("rcpp_untied_screen_tails", counts, pattern[routed],
                 tests$statistic[routed], untied_exact_budget("saddlepoint"),
                 wanted_tails(alternative_tails(alternative)), threads,
                 PACKAGE = "Brismolt")
  tails <- matrix(tails, ncol = 3L)
  tests$p_value[routed] <- switch(alternative,
                                  two.sided = pmin(1, 2 * pmin(tails[, 1L], tails[, 2L])),
                                  increasing = tails[, 2L],
                                  decreasing = tails[, 1L])
  tests$p_method[routed] <- c("saddlepoint", "exact")[tails[, 3L] + 1]
  tests
}

# Whether each column of `values` has no tie among its rows `rows` (a
# logical matrix of the same shape), from one sort of all of them.
untied_columns <- function(values, rows) {
  column <- col(values)[rows]
  present <- values[rows]
  sorted <- order(column, present)
  column <- column[sorted]
  present <- present[sorted]
  tie <- which(column[-1L] == column[-length(column)] &
                 present[-1L] == present[-length(present)])
  !seq_len(ncol(values)) %in% column[tie]
}

# Two matrices of group sizes side by side, the shorter padded with zeros
# (which are no group).
bind_counts <- function(first, second) {
  rows <- max(nrow(first), nrow(second))
  pad <- function(counts) rbind(counts, matrix(0, rows - nrow(counts), ncol(counts)))
  cbind(pad(first), pad(second))
}

# The group sizes of every column of the integer matrix `labels` among the
# rows `rows` (all rows when NULL), as a matrix with a row for each label
# from the smallest to the largest and a column for each group column.
screen_group_counts <- function(labels, rows) {
  counts <- .Call("rcpp_screen_group_counts", labels, rows, PACKAGE = "Brismolt")
  if (!is.null(counts)) return(counts)
  # Labels spread wider than the rows: each column's ranks.
  ranks <- vapply(seq_len(ncol(labels)), function(g) {
    match(labels[, g], sort(unique(labels[if (is.null(rows)) TRUE else rows, g])))
  }, integer(nrow(labels)))
  .Call("rcpp_screen_group_counts", matrix(ranks, nrow = nrow(labels)), rows,
        PACKAGE = "Brismolt")
}
