# brismolt_screen(method = "auto") against method = "asymptotic", timed
# alternately in one run, on the screen benchmark's data (2000 markers x 20
# normal traits, n = 1000) and on a small dose design (2000 genes, 3 doses
# x 6 samples), where auto's p-values are exact; there it is also set
# against a loop of brismolt_test(method = "exact") over the genes, whose
# p-values it must give to the bit. Targets: auto at most 1.5 times the
# asymptotic screen on the first data; at least 50 times the loop on the
# second.
#
#   Rscript --vanilla bench/screen_methods.R [library] [rounds]
#   (from the top of the tree)
arguments <- commandArgs(trailingOnly = TRUE)
source(file.path("bench", "load_brismolt.R"))
load_brismolt(arguments[1])
options(brismolt.progress = FALSE)
rounds <- if (length(arguments) >= 2L) as.integer(arguments[2]) else 15L

# Median seconds of each of two calls, timed alternately.
alternating <- function(first, second, rounds) {
  times <- matrix(NA_real_, rounds, 2L)
  for (r in seq_len(rounds)) {
    times[r, 1L] <- system.time(first())[["elapsed"]]
    times[r, 2L] <- system.time(second())[["elapsed"]]
  }
  apply(times, 2L, stats::median)
}

set.seed(1)
n <- 1000
frequencies <- runif(2000, 0.15, 0.5)
markers <- vapply(frequencies, function(f) rbinom(n, 2, f), integer(n))
traits <- matrix(rnorm(n * 20), n, 20)
seconds <- alternating(function() brismolt_screen(traits, markers, method = "asymptotic"),
                       function() brismolt_screen(traits, markers), rounds)
methods <- table(brismolt_screen(traits, markers)$p.method)
cat(sprintf("2000 markers x 20 traits, n = 1000: asymptotic %.1f ms, auto %.1f ms: ratio %.2f (target <= 1.5)\n",
            1000 * seconds[1], 1000 * seconds[2], seconds[2] / seconds[1]))
cat("  p-values by method:", paste(names(methods), methods, collapse = ", "), "\n")

# 2000 genes over 3 doses x 6 samples, 100 of them rising with dose.
dose <- rep(0:2, each = 6)
genes <- matrix(rnorm(18 * 2000), 18, 2000)
genes[, 1:100] <- genes[, 1:100] + 0.8 * dose
screen <- brismolt_screen(genes, dose, alternative = "increasing")
loop <- function() {
  vapply(seq_len(ncol(genes)), function(j) {
    brismolt_test(genes[, j], dose, alternative = "increasing", method = "exact")$p.value
  }, numeric(1))
}
exact <- loop()
identical_rows <- identical(screen$p.value, exact)
worst <- max(abs(screen$p.value / exact - 1))
seconds <- alternating(function() brismolt_screen(genes, dose, alternative = "increasing"),
                       loop, max(3L, rounds %/% 5L))
cat(sprintf("2000 genes, 3 doses x 6: auto screen %.1f ms, loop of exact tests %.0f ms: %.0f times faster (target >= 50)\n",
            1000 * seconds[1], 1000 * seconds[2], seconds[2] / seconds[1]))
cat(sprintf("  p-values identical to the exact tests: %s (largest relative difference %.1e); all exact: %s\n",
            identical_rows, worst, all(screen$p.method == "exact")))
asymptotic <- brismolt_screen(genes, dose, alternative = "increasing", method = "asymptotic")
cat(sprintf("  hits at BH q < 0.05: auto %d, asymptotic %d, exact loop %d\n",
            sum(p.adjust(screen$p.value, "BH") < 0.05),
            sum(p.adjust(asymptotic$p.value, "BH") < 0.05),
            sum(p.adjust(exact, "BH") < 0.05)))
