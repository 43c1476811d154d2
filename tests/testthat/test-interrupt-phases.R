# SIGINT in each phase of the native routines, not only in their loops and
# sweeps: a child R process makes one call on enough observations for the
# phase to last seconds, once per marked poll, and is signalled when the
# call has made that many polls for an interrupt. The polls (those made in
# the first 0.3 to 3.5 seconds of each call on an idle machine) put the
# signal in the setup (group ranks, weight scans, pair candidates, the
# non-finite pre-pass, the scatter into buckets), in the whole-array sorts
# (tie and group totals, the moment sums, the Monte Carlo set-up) or in the
# sweep that follows. R sets up some of its interrupt handling the first
# time an interrupt reaches it through native code, so only the later calls
# of a child are held to leaving no pairlist preserved.

phase_cases <- list(
  "pair candidates (real weights, exact)" = list(
    setup = "n <- 1e7; v <- runif(n); g <- sample.int(3L, n, TRUE); w <- runif(n)",
    call = "rcpp_brismolt(v, g, w)", polls = c(50, 250)),
  "sort path (unit weights past 2^26)" = list(
    setup = paste("n <- 2^27; v <- as.double(sample.int(1e6, n, TRUE));",
                  "g <- rep(1:3, length.out = n); w <- rep(1, n)"),
    call = "rcpp_brismolt(v, g, w)", polls = c(400, 700)),
  "rounded: ranking and bucketing" = list(
    setup = "n <- 1e8; v <- runif(n); g <- rep(1:3, length.out = n); w <- runif(n)",
    call = "rcpp_brismolt_rounded(v, g, w)", polls = c(250, 450)),
  "rounded: the non-finite pre-pass" = list(
    setup = paste("n <- 5e7; v <- runif(n); g <- rep(1:3, length.out = n);",
                  "w <- runif(n); w[n] <- Inf"),
    call = "rcpp_brismolt_rounded(v, g, w)", polls = c(200, 700)),
  "tie totals: the sort" = list(
    setup = "n <- 1e8; v <- runif(n); w <- runif(n)",
    call = "rcpp_tie_weight_totals(v, w)", polls = c(250, 950)),
  "group totals: ranks of labels spread wider than n" = list(
    setup = "n <- 1e8; g <- sample.int(.Machine$integer.max, n, TRUE); w <- runif(n)",
    call = "rcpp_group_weight_totals(g, w)", polls = c(450, 1150)),
  "analytic moment sums: the sort and sweeps" = list(
    setup = "n <- 1e8; v <- runif(n); w <- runif(n)",
    call = "rcpp_analytic_moment_sums(v, w)", polls = c(250, 1050)),
  "Monte Carlo set-up (row permutations)" = list(
    setup = "n <- 5e7; v <- runif(n); g <- rep(1:3, length.out = n); w <- runif(n)",
    call = "rcpp_row_permutation_statistics(v, g, w, 1L)", polls = c(40, 600)),
  "row contributions: the sort and sweep" = list(
    setup = "n <- 3e7; v <- runif(n); g <- rep(1:3, length.out = n); w <- runif(n)",
    call = "rcpp_row_pair_contributions(v, g, w)", polls = c(150, 400))
)

# The call `routine(arguments)` of a case as a .Call of the routine.
native_call <- function(call) {
  sub("^([a-z_]+)\\((.*)\\)$", ".Call('\\1', \\2, PACKAGE = 'Brismolt')", call)
}

phase_child <- function(case) {
  function(library_path, directory) {
    paste0(child_script_start(library_path, directory), "\nset.seed(1)\n", case$setup, "\n",
           sprintf("for (round in seq_len(%d)) {", length(case$polls)),
           child_round_report(sprintf(paste("tryCatch({%s; 'finished'},",
                                            "interrupt = function(condition) 'interrupted')"),
                                      native_call(case$call))),
           "}\n")
  }
}

test_that("SIGINT interrupts every phase of the native routines within about a second, leaving nothing preserved", {
  skip_unless_memory(8)
  for (name in names(phase_cases)) {
    case <- phase_cases[[name]]
    rounds <- interrupted_rounds(phase_child(case), case$polls)
    for (round in seq_along(rounds)) {
      result <- rounds[[round]]
      if (is.null(result)) break
      label <- sprintf("%s, signalled at poll %g", name, case$polls[round])
      cat(sprintf("\ninterrupt latency, %s: %.3f s\n", label, result$latency))
      expect_identical(result$outcome, "interrupted", label = label)
      expect_lt(result$latency, 2, label = label)
      if (round > 1) {
        expect_identical(result$pairlists_left, 0L, label = paste("pairlists left preserved,", label))
      }
    }
  }
})
