# Time against n for the plain pair loop, the fast pair loop and the sort
# path, drawn on log-log axes into bench/scaling.png. Each point is the median
# of a few runs through the native routine with the path forced.
library(Brismolt)

source(file.path("bench", "median_seconds.R"))

time_path <- function(path, n, weights_of) {
  set.seed(n)
  values <- rnorm(n)
  groups <- sample.int(10L, n, replace = TRUE)
  weights <- weights_of(n)
  .Call("rcpp_set_statistic_path", path, PACKAGE = "Brismolt")
  on.exit(.Call("rcpp_set_statistic_path", "auto", PACKAGE = "Brismolt"))
  run <- function() .Call("rcpp_brismolt", values, groups, weights, PACKAGE = "Brismolt")
  median_seconds(run, repeats = if (n <= 1e5) 5L else 3L)
}

unit_weights <- function(n) rep(1, n)
real_weights <- function(n) runif(n, 0.5, 2)

series <- list(
  list(label = "plain loop (any weights)", path = "plain", weights = real_weights,
       n = c(1e2, 3e2, 1e3, 3e3, 1e4, 3e4)),
  list(label = "fast loop (any weights)", path = "vector", weights = real_weights,
       n = c(1e2, 3e2, 1e3, 3e3, 1e4, 3e4, 1e5)),
  list(label = "sort path (unit weights)", path = "sort", weights = unit_weights,
       n = c(1e2, 1e3, 1e4, 1e5, 1e6, 1e7))
)
for (k in seq_along(series)) {
  s <- series[[k]]
  series[[k]]$seconds <- vapply(s$n, function(n) time_path(s$path, n, s$weights), 0)
  cat(sprintf("%-26s %s\n", s$label,
              paste(sprintf("n=%g: %.3gs", s$n, series[[k]]$seconds), collapse = ", ")))
}

out <- file.path("bench", "scaling.png")
png(out, width = 900, height = 620, res = 110, type = "cairo")
all_n <- unlist(lapply(series, `[[`, "n"))
all_s <- unlist(lapply(series, `[[`, "seconds"))
colours <- c("#b2182b", "#ef8a62", "#2166ac")
plot(range(all_n), range(all_s), type = "n", log = "xy",
     xlab = "n (observations)", ylab = "seconds (median)",
     main = "Brismolt: time to compute the statistic, 10 groups")
for (k in seq_along(series)) {
  lines(series[[k]]$n, series[[k]]$seconds, type = "b", pch = 19,
        col = colours[k], lwd = 2)
}
legend("topleft", legend = vapply(series, `[[`, "", "label"), col = colours,
       lwd = 2, pch = 19, bty = "n")
invisible(dev.off())
cat("wrote", out, "\n")
