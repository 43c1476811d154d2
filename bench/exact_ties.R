# Exact p-values with ties: the time of brismolt_test(method = "exact") on
# tied ordinal data (equal groups, each response drawn uniformly from the
# levels, so that S lies near its mean, where pruning helps least), the
# untied case's time against another build, and the largest N the exact
# test reaches within 1 s and 10 s for 2, 3 and 4 groups at 5 levels.
# Target: about a second or less for each of the four sizes.
#
#   Rscript bench/exact_ties.R [library] [library to compare with]
#
# library is where Brismolt is installed (default: the usual library path);
# the untied case is also timed with the build in the second library, when
# given, each in its own R process, alternately.
arguments <- commandArgs(trailingOnly = TRUE)
source(file.path("bench", "load_brismolt.R"))
load_brismolt(arguments[1])
options(brismolt.exact_work = Inf)

tied_sample <- function(groups, levels, n, seed = 1) {
  set.seed(seed)
  list(x = sample.int(levels, n, replace = TRUE), g = rep(seq_len(groups), length.out = n))
}

seconds <- function(sample, runs = 3L) {
  times <- vapply(seq_len(runs), function(run) {
    system.time(brismolt_test(sample$x, sample$g, method = "exact"))[["elapsed"]]
  }, numeric(1))
  range(times)
}

cat("Exact p-values with ties (seconds, range of 3 runs)\n")
sizes <- data.frame(groups = c(3, 4, 2, 5), levels = c(5, 4, 20, 5), n = c(150, 80, 500, 50))
for (k in seq_len(nrow(sizes))) {
  size <- sizes[k, ]
  time <- seconds(tied_sample(size$groups, size$levels, size$n))
  cat(sprintf("  %d groups x %2d levels, N = %3d: %.3f - %.3f s%s\n", size$groups,
              size$levels, size$n, time[1], time[2], if (time[2] <= 1) "" else "  (over 1 s)"))
}

# The untied case, N = 100 in 4 groups: the Gaussian binomials' route.
untied_seconds <- function(library) {
  code <- sprintf(paste0(
    "suppressMessages(library(Brismolt%s)); set.seed(1); x <- rnorm(100); ",
    "g <- rep(1:4, 25); times <- replicate(50, system.time(brismolt_test(x, g, ",
    "method = 'exact'))[['elapsed']]); cat(sum(times) / 50)"),
    if (is.na(library)) "" else paste0(", lib.loc = '", library, "'"))
  as.numeric(system2(file.path(R.home("bin"), "Rscript"), c("-e", shQuote(code)),
                     stdout = TRUE))
}
libraries <- c(this = if (is.na(arguments[1])) NA else arguments[1],
               other = if (length(arguments) >= 2L) arguments[2] else NA)
compared <- if (is.na(libraries[["other"]])) "this" else c("this", "other")
untied <- matrix(NA_real_, 3L, length(compared), dimnames = list(NULL, compared))
for (run in 1:3) {
  for (build in compared) untied[run, build] <- untied_seconds(libraries[[build]])
}
cat("Untied, N = 100 in 4 groups (ms per test, range of 3 runs of 50):\n")
for (build in compared) {
  cat(sprintf("  %-5s %.2f - %.2f ms\n", build, 1000 * min(untied[, build]),
              1000 * max(untied[, build])))
}

# The largest N (a multiple of the number of groups) whose test takes at
# most `budget` seconds, by doubling and then bisection.
largest_n <- function(groups, budget, levels = 5L) {
  time_at <- function(n) seconds(tied_sample(groups, levels, n), runs = 1L)[1]
  low <- groups * 4L
  high <- low
  while (time_at(high) <= budget) {
    low <- high
    high <- high * 2L
  }
  while (high - low > max(groups, low %/% 50L)) {
    middle <- (low + high) %/% 2L
    if (time_at(middle) <= budget) low <- middle else high <- middle
  }
  low
}
cat("Largest N within a time, 5 levels, equal groups (to within 2%):\n")
for (groups in 2:4) {
  cat(sprintf("  %d groups: N = %d within 1 s, N = %d within 10 s\n", groups,
              largest_n(groups, 1), largest_n(groups, 10)))
}
