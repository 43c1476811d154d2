# Median seconds per call of f(), each timing covering enough calls to last
# well above the clock's resolution.
median_seconds <- function(f, repeats = 15L, least_seconds = 0.05) {
  calls <- 1L
  repeat {
    elapsed <- system.time(for (k in seq_len(calls)) f())[["elapsed"]]
    if (elapsed >= least_seconds) break
    calls <- calls * 2L
  }
  times <- vapply(seq_len(repeats), function(r) {
    system.time(for (k in seq_len(calls)) f())[["elapsed"]] / calls
  }, numeric(1))
  median(times)
}
