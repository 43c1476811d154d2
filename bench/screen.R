# brismolt_screen() against the CRAN package fastJT (the classical unweighted
# standardised statistic for every pair of columns), on 2000 markers
# (genotypes 0/1/2, minor allele frequency 0.15-0.5) x 20 normal traits of
# n = 1000 individuals, each on one thread; then 4 and 8 threads against one,
# and the time per test at n = 100, 1000, 10^4 and 10^5. Ratios are measured
# in this run, the two sides timed alternately. Targets: at least 50 times
# fastJT's speed (aim: 100), 4 threads at least 3 times one, 8 threads at
# least 5 times.
#
#   Rscript --vanilla bench/screen.R [library] [thread_seconds]
#   (from the top of the tree)
#
# library is where Brismolt is installed (default: the usual library path);
# thread_seconds how long the threads are compared (default 30).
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

# Threads: one call with 1, 4 and 8 threads in turn, round after round for
# `thread_seconds` (default 30), each timed to the microsecond. A lone busy
# core of a virtual machine can run much faster in some spells than in
# others (here from about 60 to 130 ms for the one-thread screen, a few
# seconds at a time, while several busy cores run steadily), so the rounds
# are spread over enough time for those spells to fall on every thread
# count alike; the ratios are those of the medians. The machine's load is
# shown, as other work skews them.
load_average <- function() {
  if (file.exists("/proc/loadavg")) {
    paste(strsplit(readLines("/proc/loadavg"), " ")[[1]][1:3], collapse = " ")
  } else {
    "unknown"
  }
}
seconds_of <- function(f) {
  start <- Sys.time()
  f()
  as.double(Sys.time() - start, units = "secs")
}
thread_counts <- c(1L, 4L, 8L)
thread_seconds <- as.numeric(if (is.na(arguments[2])) 30 else arguments[2])
cat(sprintf("threads on the same data (rounds for %g s; load average before: %s):\n",
            thread_seconds, load_average()))
for (threads in thread_counts) ours(threads)
per_call <- NULL
finish <- Sys.time() + thread_seconds
while (Sys.time() < finish) {
  per_call <- rbind(per_call, vapply(thread_counts, function(threads) {
    seconds_of(function() ours(threads))
  }, numeric(1)))
}
colnames(per_call) <- thread_counts
quartiles <- function(x) paste(format(1000 * stats::quantile(x, c(0.25, 0.75)), digits = 3),
                               collapse = "-")
targets <- c("4" = 3, "8" = 5)
cat(sprintf("  %d rounds\n", nrow(per_call)))
for (threads in thread_counts) {
  key <- as.character(threads)
  line <- sprintf("  %d thread%s: median %.1f ms per screen (quartiles %s, fastest %.1f)",
                  threads, if (threads == 1L) " " else "s", 1000 * median(per_call[, key]),
                  quartiles(per_call[, key]), 1000 * min(per_call[, key]))
  if (threads > 1L) {
    ratio <- median(per_call[, "1"]) / median(per_call[, key])
    line <- paste0(line, sprintf(", %.2f times as fast as 1 (target >= %g): %s", ratio,
                                 targets[[key]],
                                 if (ratio >= targets[[key]]) "met" else "NOT MET"))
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

# Memory: the peak resident memory of one screen beyond its inputs, in a
# child process (Linux: the peak is reset by writing "5" to
# /proc/self/clear_refs), for 20 traits of n = 1000 and two numbers of
# markers. Every test costs its row of the result; with `top` the peak
# should grow with neither the markers nor the tests, only with the threads
# (each holds its own O(n) buffers). The child maps every allocation of
# 64 kB or more afresh (glibc's MALLOC_MMAP_THRESHOLD_), so that the screen
# cannot reuse memory freed earlier, unseen by the resident size.
if (file.exists("/proc/self/clear_refs")) {
  source(file.path("bench", "child_number.R"))
  Sys.setenv(MALLOC_MMAP_THRESHOLD_ = "65536")
  library_path <- if (is.na(arguments[1])) NA else normalizePath(arguments[1])
  peak_bytes <- function(markers, top, threads) {
    child_number(c(
      attach_brismolt_line(library_path),
      "set.seed(1)",
      # dim<- leaves no freed copy of the inputs behind for the screen to
      # reuse unseen.
      sprintf("genotypes <- rbinom(1000 * %d, 2, 0.3)", markers),
      sprintf("dim(genotypes) <- c(1000L, %d)", markers),
      "traits <- rnorm(1000 * 20)",
      "dim(traits) <- c(1000L, 20L)",
      "invisible(brismolt_screen(traits[, 1:2], genotypes[, 1:10]))",
      "invisible(gc(full = TRUE))",
      peak_memory_lines(sprintf("brismolt_screen(traits, genotypes, top = %s, threads = %d)",
                                deparse(top), threads))))
  }
  cat("peak memory beyond the inputs, 20 traits, n = 1000:\n")
  for (markers in c(2000L, 20000L)) {
    for (threads in c(1L, 8L)) {
      all <- peak_bytes(markers, NULL, threads)
      best <- peak_bytes(markers, 5L, threads)
      cat(sprintf(paste0("  %5d markers, %d thread%s: every test %6.1f MB (%.0f bytes a ",
                         "test), top = 5 %5.2f MB\n"),
                  markers, threads, if (threads == 1L) " " else "s", all / 2^20,
                  all / (20 * markers), best / 2^20))
    }
  }
  Sys.unsetenv("MALLOC_MMAP_THRESHOLD_")
}
