# SIGINT in each phase of the native routines, not only in their loops and
# sweeps: a child R process makes one call on enough observations for the
# phase to last seconds, once per delay, and is signalled that long into each
# call. The delays put the signal in the setup (group ranks, weight scans,
# pair candidates, the non-finite pre-pass, the scatter into buckets), in the
# whole-array sorts (tie and group totals, the moment sums, the Monte Carlo
# set-up) or in the sweep that follows. R sets up some of its interrupt
# handling the first time an interrupt reaches it through native code, so
# only the later calls of a child are held to leaving no pairlist preserved.

phase_cases <- list(
  "pair candidates (real weights, exact)" = list(
    setup = "n <- 1e7; v <- runif(n); g <- sample.int(3L, n, TRUE); w <- runif(n)",
    call = "rcpp_brismolt(v, g, w)", delays = c(0.5, 2)),
  "sort path (unit weights past 2^26)" = list(
    setup = paste("n <- 2^27; v <- as.double(sample.int(1e6, n, TRUE));",
                  "g <- rep(1:3, length.out = n); w <- rep(1, n)"),
    call = "rcpp_brismolt(v, g, w)", delays = c(0.3, 1.5)),
  "rounded: ranking and bucketing" = list(
    setup = "n <- 1e8; v <- runif(n); g <- rep(1:3, length.out = n); w <- runif(n)",
    call = "rcpp_brismolt_rounded(v, g, w)", delays = c(0.3, 1.5)),
  "rounded: the non-finite pre-pass" = list(
    setup = paste("n <- 5e7; v <- runif(n); g <- rep(1:3, length.out = n);",
                  "w <- runif(n); w[n] <- Inf"),
    call = "rcpp_brismolt_rounded(v, g, w)", delays = c(1, 1.8)),
  "tie totals: the sort" = list(
    setup = "n <- 1e8; v <- runif(n); w <- runif(n)",
    call = "rcpp_tie_weight_totals(v, w)", delays = c(1, 3)),
  "group totals: ranks of labels spread wider than n" = list(
    setup = "n <- 1e8; g <- sample.int(.Machine$integer.max, n, TRUE); w <- runif(n)",
    call = "rcpp_group_weight_totals(g, w)", delays = c(1, 3)),
  "analytic moment sums: the sort and sweeps" = list(
    setup = "n <- 1e8; v <- runif(n); w <- runif(n)",
    call = "rcpp_analytic_moment_sums(v, w)", delays = c(1, 3.5)),
  "Monte Carlo set-up (row permutations)" = list(
    setup = "n <- 5e7; v <- runif(n); g <- rep(1:3, length.out = n); w <- runif(n)",
    call = "rcpp_row_permutation_statistics(v, g, w, 1L)", delays = c(0.5, 2.5)),
  "row contributions: the sort and sweep" = list(
    setup = "n <- 3e7; v <- runif(n); g <- rep(1:3, length.out = n); w <- runif(n)",
    call = "rcpp_row_pair_contributions(v, g, w)", delays = c(1, 3))
)

# The call `routine(arguments)` of a case as a .Call of the routine.
native_call <- function(call) {
  sub("^([a-z_]+)\\((.*)\\)$", ".Call('\\1', \\2, PACKAGE = 'Brismolt')", call)
}

phase_child <- function(library_path, directory, case) {
  c(sprintf("library(Brismolt, lib.loc = %s)", deparse(library_path)),
    "compiler::enableJIT(0)",
    "preserved_pairlists <- function() { gc(); memory.profile()[['pairlist']] }",
    "set.seed(1)", case$setup,
    sprintf("for (round in seq_len(%d)) {", length(case$delays)),
    "  before <- preserved_pairlists()",
    sprintf("  writeLines(as.character(Sys.getpid()), file.path(%s, paste0('ready', round)))",
            deparse(directory)),
    sprintf("  outcome <- tryCatch({%s; 'finished'}, interrupt = function(condition) 'interrupted')",
            native_call(case$call)),
    "  stopped_at <- as.numeric(Sys.time())",
    "  after <- preserved_pairlists()",
    sprintf(paste0("  writeLines(c(outcome, format(stopped_at, digits = 17), before, after), ",
                   "file.path(%s, paste0('result', round)))"), deparse(directory)),
    "}")
}

test_that("SIGINT interrupts every phase of the native routines within about a second, leaving nothing preserved", {
  skip_unless_memory(8)
  package_path <- system.file(package = "Brismolt")

  for (name in names(phase_cases)) {
    case <- phase_cases[[name]]
    directory <- tempfile("phase")
    dir.create(directory)
    script <- file.path(directory, "child.R")
    writeLines(phase_child(dirname(package_path), directory, case), script)
    system2(file.path(R.home("bin"), "Rscript"), c("--vanilla", shQuote(script)),
            wait = FALSE, stdout = FALSE, stderr = FALSE)
    for (round in seq_along(case$delays)) {
      delay <- case$delays[round]
      label <- sprintf("%s, signalled after %g s", name, delay)
      ready_file <- file.path(directory, paste0("ready", round))
      expect_true(wait_for_file(ready_file, 120), label = label)
      pid <- as.integer(readLines(ready_file))
      Sys.sleep(delay)
      signalled_at <- as.numeric(Sys.time())
      tools::pskill(pid, tools::SIGINT)
      reported <- wait_for_file(file.path(directory, paste0("result", round)), 60)
      expect_true(reported, label = label)
      if (!reported) {
        tools::pskill(pid, tools::SIGKILL)
        break
      }
      result <- readLines(file.path(directory, paste0("result", round)))
      latency <- as.numeric(result[2]) - signalled_at
      cat(sprintf("\ninterrupt latency, %s: %.3f s\n", label, latency))
      expect_identical(result[1], "interrupted", label = label)
      expect_lt(latency, 2, label = label)
      if (round > 1) {
        expect_identical(as.integer(result[4]) - as.integer(result[3]), 0L,
                         label = paste("pairlists left preserved,", label))
      }
    }
    unlink(directory, recursive = TRUE)
  }
})
