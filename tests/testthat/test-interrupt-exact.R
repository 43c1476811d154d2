# Ctrl-C during the exact distribution: a child R process runs exact calls
# of many seconds (the work limit lifted) and receives SIGINT part-way (at
# the 1000th poll, of about 4300 in the tails and 17000 in the whole
# distribution), four times: in the tails, in the whole distribution, and in
# each again.
# Every function is called once on a small table first, so that none is
# loaded (as pairlists) during a round; and R sets up some of its interrupt
# handling the first time an interrupt reaches it through a routine, so only
# the second round of each is held to leaving no pairlist behind.

exact_child <- function(library_path, directory) {
  paste0(child_script_start(library_path, directory), '
options(brismolt.exact_work = Inf)
# The pruned tails take about 10 s on 300 observations, the whole
# distribution about 30 s on 240.
x <- rep(1:6, length.out = 300)
g <- rep(1:3, length.out = 300)
cells <- unclass(table(x[1:240], g[1:240])) + 0
calls <- list(function() brismolt_test(x, g, method = "exact"),
              function() Brismolt:::exact_distribution(cells))
calls <- c(calls, calls)
brismolt_test(c(1, 1, 2), c(1, 2, 2), method = "exact")
Brismolt:::exact_distribution(matrix(c(1, 1, 0, 1), 2))
for (round in 1:4) {', child_round_report('tryCatch({ calls[[round]](); "finished" },
                      interrupt = function(condition) "interrupted")'), '}
')
}

test_that("SIGINT stops the exact distribution within about a second, leaving nothing preserved", {
  skip_on_cran()
  skip_on_os("windows")
  skip_if_not(file.exists(file.path(system.file(package = "Brismolt"), "Meta", "package.rds")),
              "Brismolt is not an installed package")
  rounds <- interrupted_rounds(exact_child, rep(1000, 4))
  for (round in seq_along(rounds)) {
    result <- rounds[[round]]
    cat(sprintf("\nexact distribution's interrupt latency, round %d: %.4f s\n", round,
                result$latency))
    expect_identical(result$outcome, "interrupted", label = paste("round", round))
    expect_lt(result$latency, 2)
    if (round > 2) {
      expect_identical(result$pairlists_left, 0L,
                       label = paste("pairlists left preserved by interrupted call", round))
    }
  }
})
