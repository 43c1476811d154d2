# brismolt(threads =) on one large sample against a reference in the same
# run: a parallel sort of the same keys on the same thread runner
# (bench/statistic_threads_reference.cpp), interleaved with the statistic
# so that the machine's load weighs on both alike. Prints each one's
# speed-up over its own one thread at 2, 4 and 8 threads, their ratio, and
# the targets: at 8 threads, the statistic's speed-up at least 0.8 of the
# reference's and at least 4.
# Run from the package root after installing the package into a library on
# .libPaths() (compiling the reference needs Rcpp and a compiler):
#   R_LIBS=/path/to/lib Rscript bench/statistic_threads.R [n]

library(Brismolt)

available_gb <- function() {
  line <- grep("^MemAvailable:", readLines("/proc/meminfo"), value = TRUE)
  as.numeric(gsub("[^0-9]", "", line)) / 2^20
}

arguments <- commandArgs(trailingOnly = TRUE)
# About 4 GB at 10^8: the data and the statistic's items, or the
# reference's.
n <- if (length(arguments) > 0L) as.numeric(arguments[1]) else if (available_gb() >= 12) 1e8 else 5e7
if (n < 1e8) cat(sprintf("(n = %.0e: less than 12 GB of memory is free for 10^8)\n", n))

Sys.setenv(PKG_CPPFLAGS = paste0("-I", normalizePath(file.path("src", "core"))))
Rcpp::sourceCpp(file.path("bench", "statistic_threads_reference.cpp"))

set.seed(20261231)
values <- rnorm(n)
groups <- sample.int(5L, n, replace = TRUE)
thread_counts <- c(1L, 2L, 4L, 8L)
repeats <- 5L

kernels <- list(
  "brismolt()" = function(threads) brismolt(values, groups, threads = threads),
  # The same call with no R around it: NULL weights are unit weights.
  "native statistic" = function(threads) {
    .Call("rcpp_brismolt_within", values, groups, NULL, Inf, threads, PACKAGE = "Brismolt")
  },
  "reference sort" = function(threads) parallel_key_sort(values, threads)
)
seconds <- array(NA_real_, c(repeats, length(thread_counts), length(kernels)),
                 dimnames = list(NULL, thread_counts, names(kernels)))
results <- list()
for (r in seq_len(repeats)) {
  for (t in seq_along(thread_counts)) {
    for (k in names(kernels)) {
      gc()
      seconds[r, t, k] <- system.time(
        result <- kernels[[k]](thread_counts[t]))[["elapsed"]]
      if (k != "reference sort") results[[length(results) + 1L]] <- result
    }
  }
}
stopifnot(all(vapply(results, identical, logical(1), results[[1]])))

median_seconds <- apply(seconds, c(2, 3), median)
speed_up <- sweep(1 / median_seconds, 2, median_seconds[1, ], `*`)
cat(sprintf("n = %.0e, rnorm responses, 5 groups, unit weights; median of %d, load %s\n",
            n, repeats, paste(readLines("/proc/loadavg"), collapse = "")))
cat(sprintf("%-18s %s\n", "threads", paste(sprintf("%8d", thread_counts), collapse = "")))
for (k in names(kernels)) {
  cat(sprintf("%-18s %s  s\n", k, paste(sprintf("%8.3f", median_seconds[, k]), collapse = "")))
  cat(sprintf("%-18s %s  x\n", "  speed-up", paste(sprintf("%8.2f", speed_up[, k]), collapse = "")))
}
for (k in c("brismolt()", "native statistic")) {
  ratio <- speed_up[, k] / speed_up[, "reference sort"]
  cat(sprintf("%s speed-up / reference's: %s\n", k,
              paste(sprintf("%d threads %.2f", thread_counts[-1], ratio[-1]), collapse = ", ")))
}
at_8 <- speed_up["8", "brismolt()"]
ratio_8 <- at_8 / speed_up["8", "reference sort"]
cat(sprintf("brismolt() at 8 threads / reference's speed-up: %.2f (target >= 0.80) %s\n",
            ratio_8, if (ratio_8 >= 0.8) "met" else "NOT met"))
cat(sprintf("brismolt() at 8 threads / one thread: %.2f (target >= 4) %s\n",
            at_8, if (at_8 >= 4) "met" else "NOT met"))
