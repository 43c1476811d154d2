# The peak extra memory of each function per observation: in a child R
# process holding only its inputs, the peak resident set size is reset
# (Linux: "5" written to /proc/self/clear_refs), one call is made, and the
# peak (VmHWM) less the resident size before the call (VmRSS), over n, is
# the figure. Garbage R has not yet collected counts, as it does for the
# machine. Untied responses (the most distinct levels, the most work for
# the tie totals), five groups as integers and as doubles (24 bytes of input
# per observation with double weights), unit, frequency (1 to 4) and real
# (0.5 to 2) weights.
#
#   Rscript bench/peak_memory.R [n] [library]
#
# n defaults to 1e7; library is where Brismolt is installed (default: the
# usual library path). Linux only.
arguments <- commandArgs(trailingOnly = TRUE)
n <- if (length(arguments) >= 1L) as.numeric(arguments[1]) else 1e7
library_path <- if (length(arguments) >= 2L) normalizePath(arguments[2]) else NA
if (!file.exists("/proc/self/clear_refs")) stop("needs Linux's /proc/self/clear_refs")
source(file.path("bench", "child_number.R"))

calls <- c(
  "brismolt, unit weights" = "brismolt(values, groups)",
  "brismolt, frequency weights" = "brismolt(values, groups, frequencies)",
  "brismolt, unit weights, exact = FALSE" = "brismolt(values, groups, exact = FALSE)",
  "brismolt, frequency weights, exact = FALSE" =
    "brismolt(values, groups, frequencies, exact = FALSE)",
  "brismolt, real weights, exact = FALSE" = "brismolt(values, groups, reals, exact = FALSE)",
  "brismolt_test, unit weights" = "brismolt_test(values, groups)",
  "brismolt_test, frequency weights" = "brismolt_test(values, groups, frequencies)",
  "brismolt_test, analytic weights" =
    "brismolt_test(values, groups, reals, weight_type = 'analytic')")

# Bytes per observation beyond the inputs at the peak of one call.
peak_bytes <- function(call, group_type) {
  code <- c(
    attach_brismolt_line(library_path),
    "set.seed(1)",
    sprintf("n <- %.0f", n),
    "values <- runif(n)",
    sprintf("groups <- sample(as.%s(1:5), n, TRUE)", group_type),
    "frequencies <- as.double(sample.int(4L, n, TRUE))",
    "reals <- runif(n, 0.5, 2)",
    # The functions' own code and the first call's set-up, at a small n.
    sprintf("invisible(local({ n <- 100; values <- values[1:n]; groups <- groups[1:n];
             frequencies <- frequencies[1:n]; reals <- reals[1:n]; %s }))", call),
    "invisible(gc(full = TRUE))",
    peak_memory_lines(call))
  child_number(code) / n
}

cat(sprintf("peak extra bytes per observation at n = %.0f\n", n))
cat(sprintf("%-45s %15s %15s\n", "call", "integer groups", "double groups"))
for (name in names(calls)) {
  cat(sprintf("%-45s %15.1f %15.1f\n", name, peak_bytes(calls[[name]], "integer"),
              peak_bytes(calls[[name]], "double")))
}
