#' Many trend tests at once: every response against every group column
#'
#' Tests every response column against every group column, as a genome-wide
#' association study tests each marker's genotype (an ordered group) against
#' each trait, or a screen tests each gene's expression across dose groups.
#' Each test is the one that [brismolt_test()] gives for that pair: the same
#' \eqn{S} to the last bit, the same estimate and \eqn{z}, and the p-value
#' of the method in its column `p.method`. With `method = "auto"` (the
#' default) a pair of untied responses of unit weight gets the p-value of
#' `brismolt_test(method = "saddlepoint")`: the exact tail where it costs
#' about a millisecond at most (small designs, and far tails at any size;
#' then the same bits as `brismolt_test(method = "exact")`), and the
#' saddlepoint approximation otherwise, which keeps its relative accuracy
#' far into the tails where genome-wide thresholds sit. For untied responses
#' the null depends on the group sizes alone, so the tests of one group
#' column share it, and its exact tails are computed once for all of them. Other pairs (tied responses, frequency weights other than one,
#' unequal analytic weights) get the normal approximation, as with
#' `method = "asymptotic"`, which gives it to every pair: the p-value of
#' [stats::pnorm()] to within a few units in its last place. The work is native, p-values included: each
#' response column is sorted once, then every group column is swept over
#' that order with running totals per group; no R code runs per test. An
#' integer matrix of groups (genotypes coded 0, 1, 2) is read in place.
#'
#' Rows missing the response, the group label or the weight are left out of
#' that pair's test only, as [brismolt_test()] leaves them out. With analytic
#' weights, what depends on the response column alone (its sort and the sums
#' over its weighted pairs that the null variance needs) is computed once for
#' all the pairs that miss no group label.
#'
#' Two kinds of test give no p-value. A pair with observations of positive
#' weight in fewer than two groups (a monomorphic marker, say), for which
#' [brismolt_test()] stops with an error, gets `NA` throughout; one whose
#' null variance is not positive (all its responses tied), for which
#' [brismolt_test()] warns, gets a `NaN` z and p-value. Either draws one
#' warning for the whole screen, with the number of such tests.
#'
#' `threads` threads share the tests, in blocks of a few responses against
#' a run of group columns, and then the exact and saddlepoint tails: the
#' calling thread and worker threads started once and kept for later calls
#' (no more than the machine has cores, or than there is work for). The
#' result does not depend on their number. An interrupt (Ctrl-C) stops the workers within a fraction of a
#' second. When the future.apply package is installed and a future plan other
#' than sequential is set (for instance `future::plan(future::multisession)`,
#' a cluster, or a batchtools backend), blocks of group columns are screened
#' on the plan's workers, each with `threads` threads; the result is
#' identical to the one without a plan. An interrupt stops the workers of
#' this machine within their current block (about 0.25 seconds). Runs
#' expected to take more than about
#' 2 seconds show a progress bar through the progressr package in interactive
#' sessions, as the Monte Carlo test does (see [brismolt_test()]):
#' `options(brismolt.progress = FALSE)` turns it off, `TRUE` on elsewhere.
#'
#' @param responses The responses: a numeric vector (one column), or a
#'   numeric matrix or data frame with one column per response.
#' @param groups The ordered groups: a factor, a numeric, integer or logical
#'   vector, or a matrix or data frame of such columns (factors in a data
#'   frame), with as many rows as `responses`. Each column is one grouping,
#'   ordered as in [brismolt_test()]: a factor by its levels, numbers by
#'   value.
#' @param weights `NULL` (every weight one) or one finite non-negative
#'   weight per row (`NA` leaves the row out), as in [brismolt_test()]:
#'   whole numbers for frequency weights.
#' @param weight_type What the weights mean, as in [brismolt_test()]:
#'   `"frequency"` (a row of weight w stands for w identical observations)
#'   or `"analytic"` (each row is one observation with its weight, and the
#'   null distribution permutes the rows). The analytic test of a pair
#'   whose weights are all equal is the unweighted one, with S on the scale
#'   of the weights; for other analytic weights, `correct = TRUE` is an
#'   error, since half a pair has no meaning there.
#' @param alternative `"two.sided"`, `"increasing"` (or `"greater"`) or
#'   `"decreasing"` (or `"less"`), as in [brismolt_test()].
#' @param correct `TRUE` for the continuity correction of the normal
#'   approximation, which moves S half a unit towards the null in the
#'   direction that makes the p-value larger, as in [brismolt_test()]: every
#'   pair then gets the corrected normal approximation, whatever `method`.
#' @param top `NULL` for every test, or a positive whole number \eqn{k} to
#'   keep only the \eqn{k} tests with the smallest p-values of each response
#'   (fewer when there are fewer group columns), in increasing order of the
#'   p-value, ties and tests without a p-value last in the order of the group
#'   columns. Only \eqn{k} tests per response are ever held.
#' @param adjust `"none"`, or a method of [stats::p.adjust()] by which to
#'   adjust the p-values over all tests with one, in the column `p.adjusted`.
#'   With `top`, only `"bonferroni"` is possible: the other methods need every
#'   p-value.
#' @param threads The number of threads, a whole number from 1 to 1024; at
#'   most as many as the machine has cores run.
#' @param method `"auto"` or `"asymptotic"` (the normal approximation for
#'   every pair); see Details. With `top` and `"auto"`, every test is
#'   computed before the best are kept.
#'
#' @return A data frame with one row per test, ordered by response and then
#'   by group column (by p-value within a response with `top`):
#'   \item{response, group}{The columns tested: factors whose levels are the
#'     columns' names in column order (`response1`, `group1`, ... where the
#'     columns have none, [make.unique()] where names repeat), so that
#'     `as.character()` gives the names and `as.integer()` the column
#'     numbers.}
#'   \item{statistic}{\eqn{S}.}
#'   \item{estimate}{The concordance probability, as in [brismolt_test()].}
#'   \item{z}{The standardised statistic.}
#'   \item{p.value}{The p-value.}
#'   \item{p.method}{How it was obtained: `"exact"`, `"saddlepoint"` or
#'     `"normal"` (`NA` without a test).}
#'   \item{p.adjusted}{The adjusted p-value, when `adjust` is not `"none"`.}
#'
#' @seealso [brismolt_test()] for one test with all its details and the
#'   exact and Monte Carlo p-values.
#' @concept genome-wide association
#' @concept multiple testing
#' @concept parallel
#'
#' @examples
#' # 200 markers (genotypes 0, 1, 2) against two traits of 300 individuals;
#' # marker 7 raises the first trait.
#' set.seed(1)
#' markers <- matrix(rbinom(300 * 200, 2, 0.3), 300, 200,
#'                   dimnames = list(NULL, paste0("snp", 1:200)))
#' traits <- data.frame(height = rnorm(300) + 0.5 * markers[, 7],
#'                      weight = rnorm(300))
#' hits <- brismolt_screen(traits, markers, alternative = "increasing",
#'                         top = 3, adjust = "bonferroni")
#' hits
#'
#' # Every test is the single test of that pair.
#' all_tests <- brismolt_screen(traits, markers)
#' all_tests[7, ]
#' brismolt_test(traits$height, markers[, 7], method = "asymptotic")
#'
#' # Each individual measured with its own precision: analytic weights.
#' precision <- runif(300, 0.5, 2)
#' brismolt_screen(traits, markers, precision, weight_type = "analytic", top = 1)
#' @export
brismolt_screen <- function(responses, groups, weights = NULL,
                            weight_type = c("frequency", "analytic"),
                            alternative = c("two.sided", "increasing", "decreasing"),
                            correct = FALSE, top = NULL, adjust = "none",
                            threads = 1L, method = c("auto", "asymptotic")) {
  weight_type <- match_choice(weight_type, "weight_type",
                              choices_of(brismolt_screen, "weight_type"))
  method <- match_choice(method, "method", choices_of(brismolt_screen, "method"))
  alternative <- match_alternative(alternative)
  check_flag(correct, "correct")
  # The rows are compared before either argument is converted: a copy of the
  # wrong one could be as large as memory.
  rows <- screen_rows(responses)
  if (screen_rows(groups) != rows) {
    transposed <- (is.matrix(responses) || is.data.frame(responses)) &&
      ncol(responses) == screen_rows(groups)
    stop("`groups` must have as many rows as `responses` (", rows, "), not ",
         screen_rows(groups), ".",
         if (transposed) paste0(" `responses` has one column per row of `groups`: ",
                                "if its rows are the variables (genes in rows), pass ",
                                "t(responses)."),
         call. = FALSE)
  }
  responses <- screen_responses(responses)
  groups <- screen_groups(groups, nrow(responses$values))
  if (!is.null(weights)) {
    check_weights(weights)
    if (length(weights) != nrow(responses$values)) {
      stop("`weights` must have one element per row of `responses` (",
           nrow(responses$values), "), not ", length(weights), ".", call. = FALSE)
    }
    weights <- as.double(weights)
    check_test_weights(weights[!is.na(weights)], weight_type)
  }
  scale <- 1
  analytic <- weight_type == "analytic" && !is.null(weights)
  if (analytic) {
    policy <- analytic_weight_policy(weights[!is.na(weights) & weights > 0], correct)
    if (!policy$analytic) {
      # S on the scale of the weights given.
      scale <- policy$unit
      weights <- as.double(weights > 0)
      analytic <- FALSE
    }
  }
  top <- check_top(top)
  adjust <- check_adjust(adjust, top)
  threads <- check_threads(threads)

  order <- match(alternative, c("two.sided", "increasing", "decreasing")) - 1L
  # With p-values other than the normal ones, the best tests are found
  # among all of them.
  # The continuity correction is the normal approximation's: asked for, it
  # is every pair's p-value.
  if (correct) method <- "asymptotic"
  routed <- method != "asymptotic"
  tests <- screen_tests(responses$values, groups$labels, weights, analytic, correct,
                        threads, order, if (routed) 0L else top)
  unit_weights <- !analytic && (is.null(weights) || all(weights %in% c(0, 1, NA)))
  tests <- screen_p_values(tests, responses$values, groups$labels, weights, unit_weights,
                           method, alternative, threads)
  if (routed && top > 0L) tests <- screen_best_tests(tests, top)
  if (scale != 1) tests$statistic <- in_given_units(tests$statistic, scale, 2)
  screen_frame(tests, responses$names, groups$names, adjust)
}

# The number of rows of a screen's responses or groups: a data frame's or a
# matrix's rows, a vector's length.
screen_rows <- function(x) {
  if (is.data.frame(x) || is.matrix(x)) nrow(x) else length(x)
}

# The responses as a double matrix with its column names.
screen_responses <- function(responses) {
  if (is.data.frame(responses)) {
    numeric <- vapply(responses, is.numeric, logical(1))
    if (!all(numeric)) {
      stop("`responses` must have numeric columns only; column \"",
           names(responses)[!numeric][1], "\" is ",
           describe_type(responses[[which(!numeric)[1]]]), ".", call. = FALSE)
    }
    names <- names(responses)
    values <- matrix(as.double(unlist(responses, use.names = FALSE)),
                     nrow = nrow(responses))
  } else {
    if (!is.numeric(responses) || is.factor(responses)) {
      stop("`responses` must be a numeric vector, matrix or data frame, not ",
           describe_type(responses), ".", call. = FALSE)
    }
    values <- if (is.matrix(responses)) responses else matrix(responses, ncol = 1L)
    names <- colnames(values)
    if (!is.double(values)) storage.mode(values) <- "double"
  }
  list(values = values, names = column_names(names, ncol(values), "response"))
}

# The groups as an integer matrix of labels whose order within each column is
# the groups' order (the native screen numbers labels spread wider than the
# rows itself).
screen_groups <- function(groups, n) {
  if (is.data.frame(groups)) {
    names <- column_names(names(groups), length(groups), "group")
    labels <- vapply(seq_along(groups), function(j) {
      rank_groups(groups[[j]], paste0("groups$", names[j]))
    }, integer(nrow(groups)))
    labels <- matrix(labels, nrow = nrow(groups))
  } else if (is.matrix(groups)) {
    names <- column_names(colnames(groups), ncol(groups), "group")
    labels <- matrix_group_labels(groups)
  } else {
    names <- column_names(NULL, 1L, "group")
    labels <- matrix(rank_groups(groups, "groups"), ncol = 1L)
  }
  list(labels = labels, names = names)
}

# A matrix of integers (genotypes, doses coded 0, 1, 2, ...) is its own
# labels, read in place; so are doubles that are all whole numbers of the
# integer range. Other matrices are ranked column by column.
matrix_group_labels <- function(groups) {
  if (is.integer(groups) && is.null(oldClass(groups))) return(groups)
  if (is.logical(groups)) storage.mode(groups) <- "integer"
  if (is.double(groups) && is.null(oldClass(groups)) && length(groups) > 0L) {
    # min() and max() read the matrix in place, where range() copies it.
    span <- suppressWarnings(c(min(groups, na.rm = TRUE), max(groups, na.rm = TRUE)))
    if (all(is.finite(span)) && span[1] >= -.Machine$integer.max &&
        span[2] <= .Machine$integer.max && all(groups == trunc(groups), na.rm = TRUE)) {
      storage.mode(groups) <- "integer"
    }
  }
  if (is.integer(groups)) return(groups)
  labels <- vapply(seq_len(ncol(groups)), function(j) {
    rank_groups(groups[, j], paste0("groups[, ", j, "]"))
  }, integer(nrow(groups)))
  matrix(labels, nrow = nrow(groups))
}

column_names <- function(names, count, prefix) {
  if (is.null(names)) return(default_column_names(prefix, count))
  absent <- which(is.na(names) | names == "")
  names[absent] <- paste0(prefix, absent)
  names
}

# prefix1, prefix2, ..., prefixcount. Pasting 20000 names takes longer than
# R spends on all the rest of a screen of 20000 tests, so the longest made
# for each prefix is kept and its start reused.
default_column_names <- local({
  made <- list()
  function(prefix, count) {
    kept <- made[[prefix]]
    if (length(kept) < count) {
      kept <- paste0(prefix, seq_len(count))
      made[[prefix]] <<- kept
    }
    if (length(kept) == count) kept else kept[seq_len(count)]
  }
})

check_top <- function(top) {
  if (is.null(top)) return(0L)
  if (!is.numeric(top) || length(top) != 1L || !is.finite(top) || top < 1 ||
      top != floor(top)) {
    stop("`top` must be NULL or a positive whole number.", call. = FALSE)
  }
  as.integer(min(top, .Machine$integer.max))
}

check_adjust <- function(adjust, top) {
  if (!is.character(adjust) || length(adjust) != 1L ||
      !adjust %in% stats::p.adjust.methods) {
    stop("`adjust` must be one of ",
         paste0("\"", stats::p.adjust.methods, "\"", collapse = ", "), ".",
         call. = FALSE)
  }
  if (top > 0L && !adjust %in% c("none", "bonferroni")) {
    stop("`adjust = \"", adjust, "\"` needs every p-value, which `top` does ",
         "not keep; use adjust = \"bonferroni\", or top = NULL.", call. = FALSE)
  }
  adjust
}

check_threads <- function(threads) {
  if (!is.numeric(threads) || length(threads) != 1L || !is.finite(threads) ||
      threads < 1 || threads > 1024 || threads != floor(threads)) {
    stop("`threads` must be a whole number from 1 to 1024.", call. = FALSE)
  }
  as.integer(threads)
}

# The tests from the native screen: in this session, or in blocks of group
# columns on the workers of a future plan; with a progress bar on long runs.
# The first group column is screened here, and its time sizes the blocks:
# about screen_block_seconds each, so that a worker abandoned by an
# interrupt (see abandoned()) stops soon.
screen_tests <- function(values, labels, weights, analytic, correct, threads, order,
                         top, progress = monte_carlo_progress_wanted()) {
  parallel <- ncol(labels) > 1L && future_plan_set()
  if (!parallel && !progress) {
    return(screen_block(seq_len(ncol(labels)), values, labels, weights, analytic,
                        correct, threads, order, top))
  }
  first_seconds <- system.time(
    first <- screen_block(1L, values, labels, weights, analytic, correct, threads, order,
                          top))[["elapsed"]]
  rest <- seq_len(ncol(labels))[-1L]
  if (length(rest) == 0L) return(first)
  workers <- if (parallel) future::nbrOfWorkers() else 1
  progress <- progress && first_seconds * length(rest) / workers > monte_carlo_progress_after
  if (!parallel && !progress) {
    rest_tests <- screen_block(rest, values, labels, weights, analytic, correct, threads,
                               order, top)
    return(merge_screen_blocks(list(first, rest_tests), top, order))
  }
  # Columns that take screen_block_seconds at the first column's time (a
  # time the clock cannot tell from 0 read as a millisecond), and at least
  # one block per worker. Each block carries its own group columns, so that
  # a worker is sent its share of them alone.
  per_block <- max(1, min(floor(screen_block_seconds / max(first_seconds, 0.001)),
                          ceiling(length(rest) / workers)))
  blocks <- lapply(split(rest, ceiling(seq_along(rest) / per_block)), function(columns) {
    list(columns = columns, labels = labels[, columns, drop = FALSE])
  })
  run <- function(progressor) {
    if (!is.null(progressor)) progressor(amount = 1L)
    others <- if (parallel) {
      on_workers(function(running) {
        future.apply::future_lapply(blocks, screen_labelled_block, values = values,
                                    weights = weights, analytic = analytic,
                                    correct = correct, threads = threads, order = order,
                                    top = top, progress = progressor, running = running)
      })
    } else {
      lapply(blocks, screen_labelled_block, values = values, weights = weights,
             analytic = analytic, correct = correct, threads = threads, order = order,
             top = top, progress = progressor)
    }
    c(list(first), others)
  }
  parts <- if (progress) {
    with_progress_bar(run(progressr::progressor(steps = ncol(labels))))
  } else {
    run(NULL)
  }
  merge_screen_blocks(parts, top, order)
}

screen_block_seconds <- 0.25

# The tests of a block of group columns that carries its columns' labels
# (`block$labels`) and their indices into all of them (`block$columns`);
# NULL, at once, on a worker abandoned by an interrupt.
screen_labelled_block <- function(block, values, weights, analytic, correct, threads,
                                  order, top, progress = NULL, running = NULL) {
  if (abandoned(running)) return(NULL)
  tests <- screen_block(seq_along(block$columns), values, block$labels, weights, analytic,
                        correct, threads, order, top)
  tests$group <- block$columns[tests$group]
  if (!is.null(progress)) progress(amount = length(block$columns))
  tests
}

# The tests of the group columns `columns` (indices into `labels`), with
# those indices as the group of each test.
screen_block <- function(columns, values, labels, weights, analytic, correct,
                         threads, order, top) {
  some <- length(columns) < ncol(labels)
  if (some) labels <- labels[, columns, drop = FALSE]
  tests <- .Call("rcpp_trend_screen", values, labels,
                 weights, nrow(values), correct, threads, order, top, analytic,
                 PACKAGE = "Brismolt")
  if (some) tests$group <- columns[tests$group]
  tests
}

# The blocks' tests as one screen would give them: by response, then by
# group column, or, with `top`, each response's best `top` in the native
# screen's order.
merge_screen_blocks <- function(parts, top, order) {
  fields <- c("response", "group", "statistic", "estimate", "z", "p_value", "outcome")
  tests <- lapply(stats::setNames(fields, fields), function(field) {
    unlist(lapply(parts, `[[`, field), use.names = FALSE)
  })
  tests$tests_with_z <- sum(vapply(parts, `[[`, numeric(1), "tests_with_z"))
  if (top == 0L) {
    rank <- order(tests$response, tests$group)
  } else {
    key <- switch(order + 1L, -abs(tests$z), -tests$z, tests$z)
    rank <- order(tests$response, is.na(key), key, tests$group)
    rank <- rank[sequence(tabulate(tests$response[rank])) <= top]
  }
  for (field in fields) tests[[field]] <- tests[[field]][rank]
  tests
}

# Each response's `top` tests of smallest p-value, in increasing order of
# it, ties and tests without a p-value last in the order of the group
# columns.
screen_best_tests <- function(tests, top) {
  rank <- order(tests$response, is.na(tests$p_value), tests$p_value, tests$group)
  rank <- rank[sequence(tabulate(tests$response[rank])) <= top]
  for (field in c("response", "group", "statistic", "estimate", "z", "p_value", "outcome",
                  "p_method")) {
    tests[[field]] <- tests[[field]][rank]
  }
  tests
}

# The data frame of the tests, with a warning for the tests without a
# p-value. It is put together as a list: data.frame() would check and copy
# every column, and a column of names would be a vector as long as the tests
# where the factor reuses the native screen's column numbers.
screen_frame <- function(tests, response_names, group_names, adjust) {
  result <- list(response = column_factor(tests$response, response_names),
                 group = column_factor(tests$group, group_names),
                 statistic = tests$statistic,
                 estimate = tests$estimate,
                 z = tests$z,
                 p.value = tests$p_value,
                 p.method = tests$p_method)
  if (adjust != "none") {
    result$p.adjusted <- stats::p.adjust(result$p.value, adjust, n = tests$tests_with_z)
  }
  single_groups <- sum(tests$outcome == 2L)
  if (single_groups > 0L) {
    warning(single_groups, " test(s) with observations of positive weight ",
            "in fewer than two groups: no test (NA).", call. = FALSE)
  }
  no_variance <- sum(tests$outcome == 1L)
  if (no_variance > 0L) {
    warning(no_variance, " test(s) whose null variance of S is not ",
            "positive (all responses tied, or the total weight too small): ",
            "no p-value (NaN).", call. = FALSE)
  }
  structure(result, class = "data.frame", row.names = .set_row_names(length(result$z)))
}

# Column numbers as a factor of the columns' names, in column order
# (duplicated names made unique, as a factor's levels must be).
column_factor <- function(numbers, names) {
  if (anyDuplicated(names)) names <- make.unique(names)
  structure(numbers, levels = names, class = "factor")
}
