# Ctrl-C during the exact distribution: a child R process runs an exact test
# of tens of seconds (the work limit lifted) and receives SIGINT part-way,
# four times: in the tails, in the whole distribution, and in each again.
# Every function is called once on a small table first, so that none is
# loaded (as pairlists) during a round; and R sets up some of its interrupt
# handling the first time an interrupt reaches it through a routine, so only
# the second round of each is held to leaving no pairlist behind.

exact_child <- function(library_path, directory) {
  sprintf(paste0('
library(Brismolt, lib.loc = %s)
compiler::enableJIT(0)
directory <- %s
options(brismolt.exact_work = Inf)
preserved_pairlists <- function() { gc(); memory.profile()[["pairlist"]] }
x <- rep(1:6, length.out = 240)
g <- rep(1:3, length.out = 240)
cells <- unclass(table(x, g)) + 0
calls <- list(function() brismolt_test(x, g, method = "exact"),
              function() Brismolt:::exact_distribution(cells))
calls <- c(calls, calls)
brismolt_test(c(1, 1, 2), c(1, 2, 2), method = "exact")
Brismolt:::exact_distribution(matrix(c(1, 1, 0, 1), 2))
for (round in 1:4) {
  before <- preserved_pairlists()
  writeLines(as.character(Sys.getpid()), file.path(directory, paste0("ready", round)))
  outcome <- tryCatch({ calls[[round]](); "finished" },
                      interrupt = function(condition) "interrupted")
  stopped_at <- as.numeric(Sys.time())
  after <- preserved_pairlists()
  writeLines(c(outcome, format(stopped_at, digits = 17), before, after),
             file.path(directory, paste0("result", round)))
}
'), deparse(library_path), deparse(directory))
}

test_that("SIGINT stops the exact distribution within about a second, leaving nothing preserved", {
  skip_on_cran()
  skip_on_os("windows")
  skip_if_not(file.exists(file.path(system.file(package = "Brismolt"), "Meta", "package.rds")),
              "Brismolt is not an installed package")
  rounds <- interrupted_rounds(exact_child, 4L, delay = 1.5)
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
