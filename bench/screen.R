# brismolt_screen() against the CRAN package fastJT (the classical unweighted
# standardised statistic for every pair of columns), on 2000 markers
# (genotypes 0/1/2, minor allele frequency 0.15-0.5) x 20 normal traits of
# n = 1000 individuals, each on one thread; then 4 and 8 threads against one,
# and the time per test at n = 100, 1000, 10^4 and 10^5. Ratios are measured
# in this run, the two sides timed alternately. Targets: at least 50 times
# fastJT's speed (aim: 100), 4 threads at least 3 times one, 8 threads at
# least 5 times.
#
#   Rscript --vanilla bench/screen.R [library]   (from the top of the tree)
#
# library is where Brismolt is installed (default: the usual library path).
# fastJT is installed from CRAN into build/bench-library when it is not there
# yet: it is only this benchmark's yardstick, never a dependency.
arguments <- commandArgs(trailingOnly = TRUE)
source(file.path("bench", "load_brismolt.R"))
load_brismolt(arguments[1])
options(brismolt.progress = FALSE)

peer_library <- file.path("build", "bench-library")
if (!requireNamespace("fastJT", lib.loc = peer_library, quietly = TRUE)) {
  dir.create(peer_library, recursive = TRUE, showWarnings = FALSE)
  repos <- getOption("repos")
  if (is.null(repos) || identical(unname(repos["CRAN"]), "@CRAN@")) {
    repos <- c(CRAN = "https://cloud.r-project.org")
  }
  utils::install.packages("fastJT", lib = peer_library, repos = repos, quiet = TRUE)
}
library(fastJT, lib.loc = peer_library)

make_screen <- function(n, markers, traits) {
  frequencies <- runif(markers, 0.15, 0.5)
  genotypes <- vapply(frequencies, function(f) rbinom(n, 2, f), integer(n))
  colnames(genotypes) <- paste0("snp", seq_len(markers))
  phenotypes <- matrix(rnorm(n * traits), n, traits,
                       dimnames = list(NULL, paste0("trait", seq_len(traits))))
  list(genotypes = genotypes, traits = phenotypes)
}

elapsed <- function(f) {
  gc()
  system.time(f())[["elapsed"]]
}

range_text <- function(x, digits = 3) {
  paste0(format(min(x), digits = digits), "-", format(max(x), digits = digits))
}

set.seed(2026)
data <- make_screen(1000, 2000, 20)
ours <- function(threads = 1L) {
  brismolt_screen(data$traits, data$genotypes, threads = threads)
}
peer <- function() {
  fastJT(Y = data$traits, X = data$genotypes, outTopN = NA, numThreads = 1L)
}

# fastJT's J is markers x traits; the screen's rows go trait by trait.
z_ours <- matrix(ours()$z, nrow = ncol(data$genotypes))
z_peer <- unclass(peer()$J)
agreement <- max(abs(z_ours - z_peer) / pmax(1, abs(z_peer)))
cat(sprintf("z against fastJT on the same data: largest relative difference %.2g (%s)\n",
            agreement, if (agreement < 1e-9) "equal" else "DIFFERENT"))

runs <- 3L
ours_seconds <- peer_seconds <- numeric(runs)
for (run in seq_len(runs)) {
  peer_seconds[run] <- elapsed(peer)
  ours_seconds[run] <- elapsed(ours)
}
tests <- ncol(data$genotypes) * ncol(data$traits)
speedups <- peer_seconds / ours_seconds
cat(sprintf(paste0("2000 markers x 20 traits, n = 1000, one thread: fastJT %s s, ",
                   "brismolt_screen %s s (%s us per test); speed-up %s ",
                   "(target >= 50, aim 100): %s\n"),
            range_text(peer_seconds), range_text(ours_seconds),
            range_text(1e6 * ours_seconds / tests), range_text(speedups),
            if (min(speedups) >= 50) "met" else "NOT MET"))

# Threads: rounds of 1, 4 and 8 threads in turn, each timing a few calls
# (about 0.1 s, well above the clock's resolution); the ratios are those of
# the same round. The machine's load is shown, as other work skews them.
load_average <- function() {
  if (file.exists("/proc/loadavg")) {
    paste(strsplit(readLines("/proc/loadavg"), " ")[[1]][1:3], collapse = " ")
  } else {
    "unknown"
  }
}
thread_counts <- c(1L, 4L, 8L)
calls <- 2L
rounds <- 7L
cat(sprintf("threads on the same data (%d rounds of %d calls each; load average before: %s):\n",
            rounds, calls, load_average()))
per_call <- matrix(NA_real_, rounds, length(thread_counts),
                   dimnames = list(NULL, thread_counts))
for (round in seq_len(rounds)) {
  for (threads in thread_counts) {
    per_call[round, as.character(threads)] <- elapsed(function() {
      for (k in seq_len(calls)) ours(threads)
    }) / calls
  }
}
targets <- c("4" = 3, "8" = 5)
for (threads in thread_counts) {
  key <- as.character(threads)
  line <- sprintf("  %d thread%s: %s ms per screen (median %.1f)", threads,
                  if (threads == 1L) " " else "s", range_text(1000 * per_call[, key]),
                  1000 * median(per_call[, key]))
  if (threads > 1L) {
    ratio <- per_call[, "1"] / per_call[, key]
    line <- paste0(line, sprintf(", %s times as fast as 1 (median %.2f; target >= %g): %s",
                                 range_text(ratio), median(ratio), targets[[key]],
                                 if (median(ratio) >= targets[[key]]) "met" else "NOT MET"))
  }
  cat(line, "\n", sep = "")
}
cat(sprintf("  load average after: %s\n", load_average()))

cat("time per test, 20 traits, one thread:\n")
for (n in c(100, 1000, 1e4, 1e5)) {
  markers <- max(10, round(2e7 / (n * 20)))
  case <- make_screen(n, markers, 20)
  seconds <- vapply(1:3, function(run) {
    elapsed(function() brismolt_screen(case$traits, case$genotypes))
  }, numeric(1))
  per_test <- seconds / (markers * 20)
  cat(sprintf("  n = %-6s %5d markers: %s us per test, %s ns per observation\n",
              format(n, scientific = FALSE), markers, range_text(1e6 * per_test),
              range_text(1e9 * per_test / n)))
}
