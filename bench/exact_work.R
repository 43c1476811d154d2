# The exact program's work predicted from the margins against the work
# counted and the time measured, over a table of tied shapes near the limit,
# and the time per unit of work that calibrates the limit (2^31, documented
# as about a second). Then the refusal of problems far beyond the limit:
# the prediction alone, the native routine as brismolt_test() calls it, and
# brismolt_test() itself. With a second library, the time of the exact tails
# and distribution within the limit (2^31), where the other build may count
# the work before running, in this build and in that one, each in its own R
# process, alternately.
#
#   Rscript bench/exact_work.R [library] [library to compare with]
arguments <- commandArgs(trailingOnly = TRUE)
source(file.path("bench", "load_brismolt.R"))
load_brismolt(arguments[1])

native <- function(routine, ...) .Call(routine, ..., PACKAGE = "Brismolt")
predict_work <- get("exact_work_prediction", asNamespace("Brismolt"))

# The table with these margins that fills the levels group by group (the
# work depends on the margins alone).
table_with_margins <- function(levels, groups) {
  cells <- matrix(0, length(levels), length(groups))
  l <- 1L
  k <- 1L
  while (l <= length(levels) && k <= length(groups)) {
    cell <- min(levels[l], groups[k])
    cells[l, k] <- cells[l, k] + cell
    levels[l] <- levels[l] - cell
    groups[k] <- groups[k] - cell
    if (levels[l] == 0) l <- l + 1L
    if (groups[k] == 0) k <- k + 1L
  }
  cells
}

elapsed <- function(expression) system.time(expression)[["elapsed"]]

even <- function(total, parts) {
  base <- rep(total %/% parts, parts)
  base + c(rep(1, total - sum(base)), rep(0, parts - (total - sum(base))))
}
shapes <- list(
  "3 levels x 4 groups, N = 90" = list(even(90, 3), even(90, 4)),
  "3 x 5, N = 60" = list(even(60, 3), even(60, 5)),
  "5 x 4, N = 60" = list(even(60, 5), even(60, 4)),
  "5 x 5, N = 50" = list(even(50, 5), even(50, 5)),
  "10 x 3, N = 120" = list(even(120, 10), even(120, 3)),
  "20 x 3, N = 160" = list(even(160, 20), even(160, 3)),
  "8 x 6, N = 40" = list(even(40, 8), even(40, 6)),
  "4 x 8, N = 32" = list(even(32, 4), even(32, 8)),
  "2 x 3, N = 1500" = list(even(1500, 2), even(1500, 3)),
  "weights 1-4, 2 groups, N = 400" = list(rep(1:4, 40), even(400, 2)),
  "weights 1-4, 3 groups (1:2:7), N = 300" = list(rep(1:4, 30), c(30, 60, 210))
)

cat("Predicted against counted work, and the runs' times: the distribution, and\n",
    "the tails at the middle of the range of S, where pruning helps least\n", sep = "")
cat(sprintf("%-38s %9s %9s %5s %6s %7s | %9s %9s %5s %6s %7s\n", "shape", "dist",
            "counted", "ratio", "s", "ns/unit", "tails", "counted", "ratio", "s", "ns/unit"))
per_unit <- c()
for (name in names(shapes)) {
  margins <- shapes[[name]]
  cells <- table_with_margins(margins[[1]], margins[[2]])
  predicted <- predict_work(margins[[1]], margins[[2]])
  n <- colSums(cells)
  middle <- floor((sum(n)^2 - sum(n^2)) / 2) / 2
  counted <- native("rcpp_exact_work_counted", cells, nrow(cells), middle, Inf)
  distribution_seconds <- elapsed(native("rcpp_exact_trend_distribution", cells, nrow(cells), Inf))
  tails_seconds <- elapsed(native("rcpp_exact_trend_tails", cells, nrow(cells), middle, Inf))
  cat(sprintf("%-38s %9.3g %9.3g %5.2f %6.3f %7.2f | %9.3g %9.3g %5.2f %6.3f %7.2f\n", name,
              predicted[["distribution"]], counted[1], predicted[["distribution"]] / counted[1],
              distribution_seconds, 1e9 * distribution_seconds / counted[1],
              predicted[["tails"]], counted[2], predicted[["tails"]] / counted[2],
              tails_seconds, 1e9 * tails_seconds / counted[2]))
  # Calibration from the runs long enough for their fixed costs not to count.
  per_unit <- c(per_unit, c(distribution = distribution_seconds / counted[1],
                            tails = tails_seconds / counted[2])[counted >= 1e8])
}
for (mode in c("distribution", "tails")) {
  unit <- per_unit[names(per_unit) == mode]
  cat(sprintf(paste0("Time per unit of work counted, %s (runs of 10^8 units or more): median ",
                     "%.2f ns, range %.2f - %.2f ns; the limit 2^31 is then %.1f s (median), ",
                     "%.1f - %.1f s\n"), mode, 1e9 * median(unit), 1e9 * min(unit),
              1e9 * max(unit), 2^31 * median(unit), 2^31 * min(unit), 2^31 * max(unit)))
}

cat("\nRefusals far beyond the limit (default 2^31): seconds for the prediction from\n",
    "the margins, and for the native tails routine on the table (its refusal)\n", sep = "")
set.seed(1)
slow <- list(
  "4 groups x 5 levels, N = 200" = list(sample(1:5, 200, TRUE), rep(1:4, 50)),
  "4 x 5, N = 1000" = list(sample(1:5, 1000, TRUE), rep(1:4, 250)),
  "4 x 5, N = 10^4" = list(sample(1:5, 1e4, TRUE), rep(1:4, 2500)),
  "5 x 5, N = 100" = list(sample(1:5, 100, TRUE), rep(1:5, 20)),
  "6 groups x 10 levels, N = 400" = list(sample(1:10, 400, TRUE), rep(1:6, length.out = 400)),
  "8 x 10, N = 200" = list(sample(1:10, 200, TRUE), rep(1:8, 25))
)
for (name in names(slow)) {
  x <- slow[[name]][[1]]
  g <- slow[[name]][[2]]
  cells <- unclass(table(x, g))
  storage.mode(cells) <- "double"
  prediction_seconds <- elapsed(for (i in 1:100) work <- predict_work(rowSums(cells), colSums(cells))) / 100
  refusal_seconds <- elapsed(refusal <- native("rcpp_exact_trend_tails", cells, nrow(cells),
                                               sum(cells) / 2, 2^31))
  test_seconds <- elapsed(try(brismolt_test(x, g, method = "exact"), silent = TRUE))
  cat(sprintf("  %-30s predicted %7.3g: prediction %.3f ms, native refusal %.3f s, brismolt_test %.3f s%s\n",
              name, work[["tails"]], 1000 * prediction_seconds, refusal_seconds, test_seconds,
              if (is.na(refusal[1])) "" else "  (not refused)"))
}
# Margins of 10^6 levels: frequency weights 1..20 in 2 groups (states past
# the memory, found at the middle level), and untied responses in groups of
# 10^6 - 1 and 1 (every level predicted). Median of 5.
w <- as.double(sample(1:20, 1e6, TRUE))
halves <- c(sum(w) %/% 2, sum(w) - sum(w) %/% 2)
ones <- rep(1, 1e6)
large <- list("weights 1-20, n = 10^6, 2 groups" = list(w, halves),
              "untied 10^6, groups 10^6 - 1 and 1" = list(ones, c(1e6 - 1, 1)))
for (name in names(large)) {
  margins <- large[[name]]
  work <- predict_work(margins[[1]], margins[[2]])
  times <- replicate(5, elapsed(predict_work(margins[[1]], margins[[2]])))
  cat(sprintf("  %-34s predicted %9.3g: prediction %.1f ms\n", name, work[["tails"]],
              1000 * median(times)))
}

# Within the limit: the runs in this build and another.
other <- if (length(arguments) >= 2L) arguments[2] else NA
if (!is.na(other)) {
  within <- c("5 x 4, N = 60", "5 x 5, N = 50", "10 x 3, N = 120", "8 x 6, N = 40",
              "weights 1-4, 2 groups, N = 400")
  run_seconds <- function(library, name) {
    margins <- shapes[[name]]
    cells <- table_with_margins(margins[[1]], margins[[2]])
    n <- colSums(cells)
    code <- sprintf(paste0(
      "suppressMessages(library(Brismolt, lib.loc = '%s')); cells <- matrix(c(%s), %d); ",
      "t <- system.time(.Call('rcpp_exact_trend_tails', cells, %dL, %s, 2^31, ",
      "PACKAGE = 'Brismolt'))[['elapsed']]; ",
      "d <- system.time(.Call('rcpp_exact_trend_distribution', cells, %dL, 2^31, ",
      "PACKAGE = 'Brismolt'))[['elapsed']]; cat(t, d)"),
      library, paste(cells, collapse = ", "), nrow(cells), nrow(cells),
      format(floor((sum(n)^2 - sum(n^2)) / 2) / 2), nrow(cells))
    as.numeric(strsplit(system2(file.path(R.home("bin"), "Rscript"), c("-e", shQuote(code)),
                                stdout = TRUE), " ")[[1]])
  }
  this <- if (is.na(arguments[1])) .libPaths()[1] else arguments[1]
  cat("\nWithin the limit: seconds of the tails / the distribution, best of 3 (this, other)\n")
  for (name in within) {
    times <- list(this = NULL, other = NULL)
    for (run in 1:3) {
      times$this <- rbind(times$this, run_seconds(this, name))
      times$other <- rbind(times$other, run_seconds(other, name))
    }
    best <- lapply(times, function(t) apply(t, 2, min))
    cat(sprintf("  %-32s tails %.3f / %.3f s (%.2fx)  distribution %.3f / %.3f s (%.2fx)\n", name,
                best$this[1], best$other[1], best$this[1] / best$other[1],
                best$this[2], best$other[2], best$this[2] / best$other[2]))
  }
}
