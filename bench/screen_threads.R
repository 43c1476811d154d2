# brismolt_screen()'s speed-up on threads against a reference kernel's on
# the same data in the same run: the screen's working set with nothing
# around it (the group columns' ranges, every response sorted, then blocks
# of 8 responses x a run of group columns swept with running counts per
# group, each step's blocks shared dynamically among the threads of the
# same worker pool). The reference shows what this machine allows for that
# working set at each thread count; the screen's speed-up over one thread,
# divided by the reference's, is the share of it that the screen reaches.
# Three shapes, n = 1000 each: the benchmark data of bench/screen.R (2000
# markers x 20 traits), one trait x 20000 markers, 20000 responses x one
# grouping. Targets: the ratio >= 0.95 at 4 and 8 threads and >= 0.9 at
# 12; 256 threads no slower than as many as the machine has cores (which is
# what the screen runs when asked for more: met within 5%, the spread of
# two medians of the same work here).
#
#   Rscript --vanilla bench/screen_threads.R [library] [seconds] [method]
#   (from the top of the tree)
#
# library is where Brismolt is installed (default: the usual library path);
# seconds how long each shape's rounds last (default 20); method the
# screen's (default "asymptotic", the native screen alone; "auto" adds the
# saddlepoint p-values of untied responses, computed on one thread).
# Each round times every thread count once, in a random order, the screen
# and the reference alternately, so that the machine's spells of load fall
# on all alike; the figures are medians over the rounds. The load average is printed beside
# them: other work on the machine lowers every speed-up.
arguments <- commandArgs(trailingOnly = TRUE)
source(file.path("bench", "load_brismolt.R"))
load_brismolt(arguments[1])
options(brismolt.progress = FALSE)
seconds <- as.numeric(if (is.na(arguments[2])) 20 else arguments[2])
method <- if (is.na(arguments[3])) "asymptotic" else arguments[3]

load_average <- function() {
  if (!file.exists("/proc/loadavg")) return("unknown")
  paste(strsplit(readLines("/proc/loadavg"), " ")[[1]][1:3], collapse = " ")
}
seconds_of <- function(f) {
  start <- Sys.time()
  f()
  as.double(Sys.time() - start, units = "secs")
}

genotypes <- function(n, markers) {
  vapply(runif(markers, 0.15, 0.5), function(f) rbinom(n, 2, f), integer(n))
}
set.seed(2026)
n <- 1000L
shapes <- list(
  "2000 markers x 20 traits" = list(responses = matrix(rnorm(n * 20), n, 20),
                                    groups = genotypes(n, 2000)),
  "1 trait x 20000 markers" = list(responses = matrix(rnorm(n), n, 1),
                                   groups = genotypes(n, 20000)),
  "20000 responses x 1 grouping" = list(responses = matrix(rnorm(n * 20000), n, 20000),
                                        groups = genotypes(n, 1)))

cores <- parallel::detectCores()
thread_counts <- sort(unique(c(1L, 4L, 8L, 12L, cores, 256L)))
targets <- c("4" = 0.95, "8" = 0.95, "12" = 0.9)
cat(sprintf(paste0("screen (method = \"%s\") and reference kernel, n = %d, %d cores; ",
                   "rounds for %g s a shape\n"), method, n, cores, seconds))
for (shape in names(shapes)) {
  data <- shapes[[shape]]
  screen <- function(threads) {
    brismolt_screen(data$responses, data$groups, threads = threads, method = method)
  }
  reference <- function(threads) {
    .Call("rcpp_screen_reference_kernel", data$responses, data$groups, n, threads,
          PACKAGE = "Brismolt")
  }
  stopifnot(identical(reference(1L), screen(1L)$statistic))
  for (threads in thread_counts) {
    screen(threads)
    reference(threads)
  }
  load_before <- load_average()
  screen_seconds <- reference_seconds <- NULL
  finish <- Sys.time() + seconds
  while (Sys.time() < finish || length(screen_seconds) < 3 * length(thread_counts)) {
    # In a new order every round, so that no thread count always follows
    # another.
    turn <- sample(length(thread_counts))
    round_screen <- round_reference <- numeric(length(thread_counts))
    for (k in turn) {
      round_screen[k] <- seconds_of(function() screen(thread_counts[k]))
      round_reference[k] <- seconds_of(function() reference(thread_counts[k]))
    }
    screen_seconds <- rbind(screen_seconds, round_screen)
    reference_seconds <- rbind(reference_seconds, round_reference)
  }
  screen_median <- apply(screen_seconds, 2, median)
  reference_median <- apply(reference_seconds, 2, median)
  cat(sprintf("\n%s: %d rounds, load average %s before, %s after\n", shape,
              nrow(screen_seconds), load_before, load_average()))
  cat("  threads   screen ms  speed-up   reference ms  speed-up   ratio\n")
  for (k in seq_along(thread_counts)) {
    threads <- thread_counts[k]
    screen_speedup <- screen_median[1] / screen_median[k]
    reference_speedup <- reference_median[1] / reference_median[k]
    ratio <- screen_speedup / reference_speedup
    target <- targets[as.character(threads)]
    verdict <- if (is.na(target)) "" else
      sprintf(" (target >= %.2f: %s)", target, if (ratio >= target) "met" else "NOT MET")
    cat(sprintf("  %7d %11.2f %9.2f %14.2f %9.2f %7.2f%s\n", threads, 1000 * screen_median[k],
                screen_speedup, 1000 * reference_median[k], reference_speedup, ratio, verdict))
  }
  at_cores <- screen_median[thread_counts == cores]
  at_most <- screen_median[thread_counts == 256L]
  cat(sprintf("  256 threads against %d: %.2f times the time (target <= 1: %s)\n", cores,
              at_most / at_cores, if (at_most <= 1.05 * at_cores) "met" else "NOT MET"))
}
