# Ctrl-C during a long computation: a child R process runs the plain pair
# loop on enough pairs for about half a minute and receives SIGINT part-way
# (at its 5000th poll, about a second in), twice; then the once-rounded
# statistic on 2 * 10^7 observations (at its 120th poll of about 360), once;
# then a screen with real weights on two threads (whose workers' progress
# is polled every tenth of a second: at its 10th poll), twice. R
# sets up some of its interrupt handling the first time an interrupt reaches
# it through native code, so only the later rounds are held to leaving no
# pairlist behind (of the screen's, the second: its first leaves one, once).

# The script is pasted from literals, as R's parser copies overlapping memory
# (which valgrind reports) when it reads a string literal much over a kilobyte.
# Round 3 has weights over hundreds of binades: the widest exact sums.
child_script <- function(library_path, directory) {
  paste0(child_script_start(library_path, directory), '
invisible(.Call("rcpp_set_statistic_path", "plain", PACKAGE = "Brismolt"))
n <- 180000L
values <- as.double(seq_len(n))
groups <- seq_len(n) %% 7L
weights <- rep(1, n)
run <- function(routine, values, groups, weights) {
  tryCatch({
    .Call(routine, values, groups, weights, PACKAGE = "Brismolt")
    "finished"
  }, interrupt = function(condition) "interrupted")
}
for (k in 1:200) run("rcpp_brismolt", c(1, 2), 1:2, c(1, 1))
', '
run_screen <- function(routine, values, groups, weights) {
  tryCatch({
    .Call(routine, values, groups, weights, nrow(values), FALSE, 2L, 0L, 0L, FALSE,
          PACKAGE = "Brismolt")
    "finished"
  }, interrupt = function(condition) "interrupted")
}
routine <- "rcpp_brismolt"
for (round in 1:5) {
  if (round == 4) {
    n <- 10000L
    values <- matrix(rnorm(n * 64), n, 64)
    groups <- matrix(sample(0:2, n * 400, replace = TRUE), n, 400)
    weights <- runif(n)
    routine <- "rcpp_trend_screen"
    run <- run_screen
  }
  if (round == 3) {
    set.seed(1)
    n <- 2e7
    values <- runif(n)
    groups <- sample.int(10L, n, replace = TRUE)
    weights <- 10^runif(n, -150, 150)
    routine <- "rcpp_brismolt_rounded"
  }', child_round_report("run(routine, values, groups, weights)"), '}
')
}

test_that("SIGINT stops a long pair loop at once, the rounded statistic and a threaded screen, as a catchable interrupt", {
  skip_on_cran()
  skip_on_os("windows")
  skip_if_not(file.exists(file.path(system.file(package = "Brismolt"), "Meta", "package.rds")),
              "Brismolt is not an installed package")
  rounds <- interrupted_rounds(child_script, c(5000, 5000, 120, 10, 10))
  for (round in seq_along(rounds)) {
    result <- rounds[[round]]
    cat(sprintf("\ninterrupt latency, round %d: %.4f s\n", round, result$latency))
    expect_identical(result$outcome, "interrupted", label = paste("round", round))
    expect_lt(result$latency, 2)
    if (round > 1 && round != 4) {
      expect_identical(result$pairlists_left, 0L,
                       label = paste("pairlists left preserved by interrupted call", round))
    }
  }
})
