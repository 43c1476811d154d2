# The native routines' contract with a caller that skips the R functions'
# checks: every way a call fails, with the message that shows it failed where
# intended. One table of routine x failure x message, which the routine,
# rounded, large-vector, leak and gctorture tests all run.

call_native <- function(routine, args) {
  do.call(.Call, c(list(routine), args, list(PACKAGE = "Brismolt")), quote = TRUE)
}

statistic_routines <- c(statistic = "rcpp_brismolt", rounded = "rcpp_brismolt_rounded")

# The rows for vectors of `n` values, so that the length checks can also be
# run on vectors too long for R's small-vector pages. The coercion errors are
# errors only under options(warn = 2), which the table's users set: R's own
# coercion warning then fails in the middle of the routine.
routine_failures <- function(n = 3L) {
  values <- seq_len(n) + 0.5
  groups <- rep(1:2, length.out = n)
  weights <- rep(1, n)
  short <- n - 1L
  incompatible <- "not compatible with requested type"
  imaginary <- "imaginary parts discarded"
  short_message <- function(argument, counted = "values") {
    sprintf("`%s` has %d elements but `%s` has %d", argument, short, counted, n)
  }
  # Given as 1:2^31, a compact sequence: no memory is touched for its 2^31
  # elements.
  too_long <- "has 2147483648 elements: at most 2147483647 are supported."
  rows <- list()
  add <- function(name, routine, args, message) {
    rows[[name]] <<- list(routine = routine, args = args, message = message)
  }
  for (kind in names(statistic_routines)) {
    routine <- statistic_routines[[kind]]
    row <- function(failure, args, message) {
      add(paste0(kind, ": ", failure), routine, args, message)
    }
    row("bad values", list("a", groups, weights), incompatible)
    row("bad groups", list(values, as.list(groups), weights), incompatible)
    row("bad weights", list(values, groups, "a"), incompatible)
    row("short double groups", list(values, as.double(groups[-n]), weights),
        short_message("groups"))
    row("short integer groups", list(values, groups[-n], weights), short_message("groups"))
    row("short raw groups", list(values, as.raw(groups[-n]), weights), short_message("groups"))
    row("short double weights", list(values, groups, weights[-n]), short_message("weights"))
    row("short integer weights", list(values, groups, as.integer(weights[-n])),
        short_message("weights"))
    row("short logical weights", list(values, groups, as.logical(weights[-n])),
        short_message("weights"))
    row("short complex weights", list(values, groups, as.complex(weights[-n])),
        short_message("weights"))
    row("short groups, integer values", list(as.integer(values), groups[-n], weights),
        short_message("groups"))
    # Weights are checked before groups.
    row("short groups and weights", list(values, integer(0), numeric(0)),
        sprintf("`weights` has 0 elements but `values` has %d", n))
    row("too-long values", list(1:2^31, 1L, 1), paste("`values`", too_long))
    row("error coercing values", list(values + 1i, groups, weights), imaginary)
    row("error coercing weights", list(values, groups, weights + 1i), imaginary)
    row("error coercing groups", list(values, groups + 1i, weights), imaginary)
  }
  add("tie totals: bad values", "rcpp_tie_weight_totals", list("a", weights), incompatible)
  add("tie totals: bad weights", "rcpp_tie_weight_totals", list(values, as.list(weights)),
      incompatible)
  add("tie totals: short weights", "rcpp_tie_weight_totals", list(values, weights[-n]),
      short_message("weights"))
  add("tie totals: short logical weights", "rcpp_tie_weight_totals",
      list(as.integer(values), as.logical(weights[-n])), short_message("weights"))
  add("tie totals: too-long values", "rcpp_tie_weight_totals", list(1:2^31, 1),
      paste("`values`", too_long))
  add("tie totals: error coercing values", "rcpp_tie_weight_totals",
      list(values + 1i, weights), imaginary)
  add("tie totals: error coercing weights", "rcpp_tie_weight_totals",
      list(values, weights + 1i), imaginary)
  add("group totals: bad groups", "rcpp_group_weight_totals", list("a", weights), incompatible)
  add("group totals: bad weights", "rcpp_group_weight_totals", list(groups, as.list(weights)),
      incompatible)
  add("group totals: short weights", "rcpp_group_weight_totals", list(groups, weights[-n]),
      short_message("weights", "groups"))
  add("group totals: too-long groups", "rcpp_group_weight_totals", list(1:2^31, 1),
      paste("`groups`", too_long))
  add("group totals: error coercing groups", "rcpp_group_weight_totals",
      list(groups + 1i, weights), imaginary)
  add("group totals: error coercing weights", "rcpp_group_weight_totals",
      list(groups, weights + 1i), imaginary)
  add("replicates: margins of another type", "rcpp_monte_carlo_statistics",
      list(c(1, 2), 3L, 1L), "`level_totals` must be an integer vector.")
  add("replicates: margins that differ", "rcpp_monte_carlo_statistics",
      list(c(1L, 2L), 4L, 1L), "the margins must be non-negative, with equal sums")
  add("replicates: a negative count", "rcpp_monte_carlo_statistics",
      list(c(1L, 2L), 3L, -1L), "`replicates` must be one non-negative integer.")
  # The routines of the analytic test: the moment sums read (values,
  # weights), the others (values, groups, weights) with groups ranked 1 to n.
  add("moment sums: bad values", "rcpp_analytic_moment_sums", list("a", weights), incompatible)
  add("moment sums: short weights", "rcpp_analytic_moment_sums", list(values, weights[-n]),
      short_message("weights"))
  add("moment sums: too-long values", "rcpp_analytic_moment_sums", list(1:2^31, 1),
      paste("`values`", too_long))
  add("moment sums: error coercing weights", "rcpp_analytic_moment_sums",
      list(values, weights + 1i), imaginary)
  row_routines <- c(permutations = "rcpp_row_permutation_statistics",
                    contributions = "rcpp_row_pair_contributions")
  for (kind in names(row_routines)) {
    routine <- row_routines[[kind]]
    extra <- if (kind == "permutations") list(2L) else list()
    row <- function(failure, args, message) {
      add(paste0(kind, ": ", failure), routine, c(args, extra), message)
    }
    row("bad groups", list(values, as.list(groups), weights), incompatible)
    row("short groups", list(values, groups[-n], weights), short_message("groups"))
    row("short weights", list(values, groups, weights[-n]), short_message("weights"))
    row("too-long values", list(1:2^31, 1L, 1), paste("`values`", too_long))
    row("error coercing groups", list(values, groups + 1i, weights), imaginary)
    row("groups out of range", list(values, groups + n, weights), "ranks from 1")
  }
  add("permutations: a negative count", "rcpp_row_permutation_statistics",
      list(values, groups, weights, -1L), "`replicates` must be one non-negative integer.")
  # The exact distribution's routines read a column-major table of counts,
  # its number of rows, (the tails) the observed S, and a work limit.
  cells <- c(2, 1, 0, 1, 3, 2)
  exact <- c(tails = "rcpp_exact_trend_tails", distribution = "rcpp_exact_trend_distribution")
  for (kind in names(exact)) {
    routine <- exact[[kind]]
    row <- function(failure, table = cells, levels = 3L, observed = 4, limit = Inf) {
      args <- if (kind == "tails") {
        list(table, levels, observed, limit)
      } else {
        list(table, levels, limit)
      }
      list(failure = failure, args = args)
    }
    rows_of_kind <- list(
      row("integer cells", table = as.integer(cells)), row("partial column", levels = 4L),
      row("missing levels", levels = NA_integer_), row("negative count", table = -cells),
      row("fractional count", table = cells / 2), row("missing count", table = c(cells[-1], NA)),
      row("huge total", table = c(cells[-1], 2^31)), row("no limit", limit = NULL),
      row("negative limit", limit = -1))
    messages <- c("`cells` must be a double vector.", "not a whole number of columns",
                  "`levels` must be one integer", "non-negative whole numbers",
                  "non-negative whole numbers", "non-negative whole numbers",
                  "`cells` must total at most", "`work_limit` must be one non-negative number.",
                  "`work_limit` must be one non-negative number.")
    for (j in seq_along(rows_of_kind)) {
      add(paste0("exact ", kind, ": ", rows_of_kind[[j]]$failure), routine,
          rows_of_kind[[j]]$args, messages[j])
    }
  }
  add("exact tails: observed off the grid", "rcpp_exact_trend_tails",
      list(cells, 3L, 4.25, Inf), "`observed` must be one finite multiple of 1/2.")
  add("exact tails: missing observed", "rcpp_exact_trend_tails",
      list(cells, 3L, NA_real_, Inf), "`observed` must be one finite multiple of 1/2.")
  prediction <- "rcpp_exact_work_prediction"
  add("work prediction: integer levels", prediction, list(c(3L, 3L), c(4, 2)),
      "`level_totals` must be a double vector.")
  add("work prediction: missing group", prediction, list(c(3, 3), c(4, NA)),
      "`group_totals` must hold non-negative whole numbers.")
  add("work prediction: fractional level", prediction, list(c(3.5, 2.5), c(4, 2)),
      "`level_totals` must hold non-negative whole numbers.")
  add("work prediction: infinite group", prediction, list(c(3, 3), c(Inf, 2)),
      "`group_totals` must hold non-negative whole numbers.")
  add("work prediction: unequal sums", prediction, list(c(3, 3), c(4, 3)),
      "must have the same sum.")
  add("work counted: a negative limit", "rcpp_exact_work_counted", list(cells, 3L, 4, -1),
      "`work_limit` must be one non-negative number.")
  add("work counted: observed off the grid", "rcpp_exact_work_counted",
      list(cells, 3L, 4.25, Inf), "`observed` must be one finite multiple of 1/2.")
  screen <- function(responses = values, labels = groups, screen_weights = weights,
                     rows = n, correct = FALSE, threads = 2L, order = 0L, top = 0L,
                     analytic = FALSE) {
    list(responses, labels, screen_weights, rows, correct, threads, order, top, analytic)
  }
  add("screen: integer responses", "rcpp_trend_screen", screen(responses = seq_len(n)),
      "`responses` must be a double vector.")
  add("screen: double groups", "rcpp_trend_screen", screen(labels = as.double(groups)),
      "`groups` must be an integer vector.")
  add("screen: short weights", "rcpp_trend_screen", screen(screen_weights = weights[-n]),
      "`weights` must be NULL or a double vector of length `n`.")
  add("screen: a partial column", "rcpp_trend_screen", screen(responses = c(values, 1)),
      "not a whole number of columns")
  add("screen: no threads", "rcpp_trend_screen", screen(threads = 0L),
      "`threads` must be one integer from 1 to 1024.")
  add("threaded statistic: no threads", "rcpp_brismolt_within",
      list(values, groups, weights, Inf, 0L), "`threads` must be one integer from 1 to 1024.")
  add("threaded rounded: threads as a double", "rcpp_brismolt_rounded_threads",
      list(values, groups, weights, 2), "`threads` must be one integer from 1 to 1024.")
  add("thread blocks: none", "rcpp_set_statistic_block_rows", list(0L),
      "`rows` must be one integer from 1 to")
  add("screen: a missing top", "rcpp_trend_screen", screen(top = NA_integer_),
      "`top` must be one integer")
  add("screen: an unknown order", "rcpp_trend_screen", screen(order = 3L),
      "`order` must be one integer from 0 to 2.")
  add("screen: a missing flag", "rcpp_trend_screen", screen(correct = NA),
      "`correct` must be TRUE or FALSE.")
  add("screen: a missing weight type", "rcpp_trend_screen", screen(analytic = NA),
      "`analytic` must be TRUE or FALSE.")
  add("screen: a negative weight", "rcpp_trend_screen",
      screen(screen_weights = c(-1, weights[-1])), "cannot screen these columns")
  add("screen: a corrected analytic test", "rcpp_trend_screen",
      screen(screen_weights = seq_len(n) / 2, correct = TRUE, analytic = TRUE),
      "cannot screen these columns")
  strata <- list(c(3, 4, 2))
  add("untied work: sizes as integers", "rcpp_untied_exact_work", list(list(3:4), 5),
      "`strata[[1]]` must be a double vector of group sizes.")
  add("untied tails: a negative size", "rcpp_untied_exact_tails", list(list(c(3, -1)), 2),
      "`strata[[1]]` must hold whole, non-negative group sizes.")
  add("untied tails: no list", "rcpp_untied_saddlepoint_tails", list(c(3, 4), 2),
      "`strata` must be a list of vectors of group sizes.")
  add("untied tails: a stratum too large", "rcpp_untied_exact_distribution",
      list(list(c(2^31, 1))), "`strata[[1]]` must hold whole, non-negative group sizes.")
  add("untied tails: integer statistics", "rcpp_untied_saddlepoint_tails", list(strata, 2L),
      "`statistics` must be a double vector.")
  add("routed tails: a pattern past the list", "rcpp_untied_routed_tails",
      list(list(strata), 2L, 5, Inf, 0L), "`pattern` must hold numbers of the patterns")
  add("routed tails: an unknown tail", "rcpp_untied_routed_tails",
      list(list(strata), 1L, 5, Inf, 4L), "`wanted` must be one of 0L, 1L, 2L and 3L.")
  add("screen tails: counts not a matrix", "rcpp_untied_screen_tails",
      list(c(3, 4), 1L, 5, Inf, 0L, 1L), "`counts` must be a double matrix.")
  add("screen tails: a fractional count", "rcpp_untied_screen_tails",
      list(matrix(c(3, 4.5)), 1L, 5, Inf, 0L, 2L), "`counts` must hold whole, non-negative")
  add("screen tails: no threads", "rcpp_untied_screen_tails",
      list(matrix(c(3, 4)), 1L, 5, Inf, 0L, NA_integer_),
      "`threads` must be one integer from 1 to 1024.")
  add("group counts: double labels", "rcpp_screen_group_counts", list(matrix(1.5), NULL),
      "`labels` must be an integer matrix.")
  add("group counts: short rows", "rcpp_screen_group_counts",
      list(matrix(1:4, 2), TRUE), "`rows` must be NULL or a logical vector")
  add("reference kernel: labels spread wide", "rcpp_screen_reference_kernel",
      list(as.double(1:70), 1:70, 70L, 2L), "labels spread over more than 64 values")
  add("reference kernel: no threads", "rcpp_screen_reference_kernel",
      list(c(1, 2), 1:2, 2L, 0L), "`threads` must be one integer from 1 to 1024.")
  add("reference kernel: ragged responses", "rcpp_screen_reference_kernel",
      list(c(1, 2, 3), 1:2, 2L, 1L), "`responses` has 3 elements, not a whole number")
  rows
}

with_warnings_as_errors <- function(code) {
  old_options <- options(warn = 2)
  on.exit(options(old_options))
  force(code)
}
