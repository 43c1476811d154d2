# brismolt_test(method = "auto") where it ends on an approximation, against
# method = "asymptotic" on the same data: the time (medians of runs taken
# alternately in this process) and, in child processes, the peak memory
# each call adds. Then the untied exact tails' predicted work against
# their measured time. Targets: auto at most 2 times the asymptotic test's
# time (plus a few milliseconds) and 1.5 times its peak memory, in every
# case; the time per unit of predicted work steady across shapes.
#
#   Rscript --vanilla bench/auto_choice.R [library] [largest n]
#   (from the top of the tree; largest n defaults to 1e7)
arguments <- commandArgs(trailingOnly = TRUE)
library_path <- if (length(arguments) >= 1L && !is.na(arguments[1])) {
  normalizePath(arguments[1])
} else {
  NA
}
largest <- if (length(arguments) >= 2L) as.numeric(arguments[2]) else 1e7
source(file.path("bench", "load_brismolt.R"))
source(file.path("bench", "child_number.R"))
load_brismolt(library_path)

# Each case: code (a line of R) making `x`, `g` and optionally `w`, `strata`.
cases <- c(
  "4 groups x 5 levels, N = 1000" =
    "set.seed(1); g <- rep(1:4, each = 250); x <- sample(1:5, 1000, TRUE)",
  "8 groups x 10 levels, N = 200" =
    "set.seed(1); g <- rep(1:8, each = 25); x <- sample(1:10, 200, TRUE)",
  "6 groups x 10 levels, N = 400" =
    "set.seed(1); g <- rep(1:6, each = 400 / 6 + 1)[1:400]; x <- sample(1:10, 400, TRUE)",
  "frequency weights 1..20, n = 10^6" =
    "set.seed(1); n <- 1e6; x <- sample(1:5, n, TRUE); g <- sample(1:4, n, TRUE); w <- sample(1:20, n, TRUE)",
  "runif(), a few ties, n = 10^6" =
    "set.seed(1); x <- runif(1e6); g <- sample(1:5, 1e6, TRUE)",
  "one tie, 50000 groups of one" = "x <- c(1, 1:49999); g <- 1:50000",
  "untied, 4 groups, n = 2000" = "set.seed(1); x <- rnorm(2000); g <- rep(1:4, 500)",
  "untied, 5 groups, n = 10^5" = "set.seed(1); x <- rnorm(1e5); g <- sample(1:5, 1e5, TRUE)",
  "untied, 10^4 strata of 2" =
    "set.seed(1); x <- rnorm(2e4); g <- rep(1:2, 1e4); strata <- rep(1:1e4, each = 2)",
  "tied, 10^4 strata of 4" =
    "set.seed(1); x <- round(rnorm(4e4)); g <- rep(1:2, 2e4); strata <- rep(1:1e4, each = 4)"
)
if (largest >= 1e7) {
  cases <- c(cases, "untied, 5 groups, n = 10^7" =
               "set.seed(1); x <- rnorm(1e7); g <- sample(1:5, 1e7, TRUE)",
             "runif(), a few ties, n = 10^7" =
               "set.seed(1); x <- runif(1e7); g <- sample(1:5, 1e7, TRUE)")
}

call_of <- function(method) {
  sprintf(paste0("brismolt_test(x, g, if (exists('w')) w, strata = if (exists('strata')) strata, ",
                 "method = '%s')"), method)
}
median_time <- function(call, rounds) {
  stats::median(vapply(seq_len(rounds), function(r) {
    system.time(eval(parse(text = call), globalenv()))[["elapsed"]]
  }, numeric(1)))
}
peak <- function(setup, call) {
  child_number(c(attach_brismolt_line(library_path), setup, peak_memory_lines(call)))
}

cat(sprintf("%-36s %9s %9s %6s %8s %8s %6s  %s\n", "data", "auto s", "asympt. s", "ratio",
            "auto MB", "asym. MB", "ratio", "auto gave"))
for (name in names(cases)) {
  rm(list = intersect(c("x", "g", "w", "strata"), ls(globalenv())), envir = globalenv())
  eval(parse(text = cases[[name]]), globalenv())
  how <- eval(parse(text = call_of("auto")), globalenv())$p.value.method
  rounds <- if (length(get("x", globalenv())) >= 1e6) 3L else 7L
  auto <- asymptotic <- numeric(rounds)
  for (r in seq_len(rounds)) {
    auto[r] <- median_time(call_of("auto"), 1L)
    asymptotic[r] <- median_time(call_of("asymptotic"), 1L)
  }
  memory <- c(peak(cases[[name]], call_of("auto")), peak(cases[[name]], call_of("asymptotic")))
  cat(sprintf("%-36s %9.4f %9.4f %6.2f %8.1f %8.1f %6.2f  %s\n", name, stats::median(auto),
              stats::median(asymptotic), stats::median(auto) / stats::median(asymptotic),
              memory[1] / 2^20, memory[2] / 2^20, memory[1] / memory[2], how))
}

# The untied exact tails: predicted work and time, over shapes and tails.
ns <- asNamespace("Brismolt")
cat("\nuntied exact tails: predicted work against measured time\n")
cat(sprintf("%-22s %10s %12s %9s %14s\n", "group sizes", "S", "work", "seconds", "ns per unit"))
for (sizes in list(c(300, 300), c(100, 100, 100), c(980, 20), c(50, 50, 50, 50), c(2000, 2000))) {
  largest_s <- sum(sizes * (rev(cumsum(rev(sizes))) - sizes))
  for (share in c(0.02, 0.1, 0.3)) {
    s <- round(share * largest_s)
    work <- ns$untied_null_exact_work(list(sizes), s)
    if (work > 2^32) next
    seconds <- median_time(sprintf("Brismolt:::untied_null_exact_tails(list(c(%s)), %g)",
                                   paste(sizes, collapse = ", "), s), 3L)
    cat(sprintf("%-22s %10g %12.3g %9.4f %14.3f\n", paste(sizes, collapse = "/"), s, work,
                seconds, 1e9 * seconds / work))
  }
}
