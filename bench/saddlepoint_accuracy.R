# The tail accuracy of the p-value approximations for untied responses:
# the saddlepoint approximation (alone, and as method = "saddlepoint" gives
# it, exact where that costs next to nothing) and the normal one, each
# against the exact tail, over a table of shapes (2 to 10 groups, balanced
# and very unbalanced, N from 30 to 5000) and values of S from the middle
# of the distribution to its end, down to p = 1e-300. Prints the worst
# relative error of each in bands of p and where it was found; with a
# second argument, draws the relative errors against p to that PNG file
# (the figure of the README and the vignette: vignettes/tail-accuracy.png).
# Target: the saddlepoint within 1% of the exact p wherever the exact p is
# computable, from p = 0.5 down to 1e-300.
#
#   Rscript --vanilla bench/saddlepoint_accuracy.R [library] [figure.png]
#   (from the top of the tree)
arguments <- commandArgs(trailingOnly = TRUE)
source(file.path("bench", "load_brismolt.R"))
load_brismolt(arguments[1])
figure <- if (length(arguments) >= 2L) arguments[2] else NA

shapes <- list(c(10, 10, 10), c(15, 15), c(25, 5), c(28, 1, 1), c(3, 3, 3, 3, 3, 3, 3, 3, 3, 3),
               c(6, 6, 6, 6, 6), c(100, 100, 100), c(50, 30, 10, 5, 3, 2), c(200, 20),
               c(960, 39, 1), c(900, 95, 5), c(980, 20), c(250, 250, 250, 250),
               c(100, 100, 100, 100, 100, 100, 100, 100, 100, 100), c(1000, 1000),
               c(4990, 10), c(4000, 900, 100), c(2500, 2500))
shares <- c(0.01, 0.03, 0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9, 0.95, 0.98, 0.99, 0.995,
            0.999, 1)
ns <- asNamespace("Brismolt")
rows <- list()
for (sizes in shapes) {
  largest <- sum(sizes * (rev(cumsum(rev(sizes))) - sizes))
  mean <- largest / 2
  s <- unique(round(mean + shares * (largest - mean)))
  s <- unique(c(s, largest - 0:5))
  s <- s[s > mean]
  # The exact tails where they can be computed to full accuracy.
  routed <- ns$untied_routed_tails(list(list(sizes)), rep(1L, length(s)), s, Inf, "upper")
  exact <- routed$tails[, "upper"]
  keep <- routed$exact & exact >= 1e-300
  if (!any(keep)) next
  s <- s[keep]
  exact <- exact[keep]
  approximation <- ns$untied_null_saddlepoint_tails(list(sizes), s)[, "upper"]
  method <- ns$untied_routed_tails(list(list(sizes)), rep(1L, length(s)), s,
                                   ns$untied_exact_budget("saddlepoint"), "upper")$tails[, "upper"]
  sd <- sqrt((sum(sizes)^2 * (2 * sum(sizes) + 3) - sum(sizes^2 * (2 * sizes + 3))) / 72)
  normal <- pnorm((s - mean - 0.5) / sd, lower.tail = FALSE)
  rows[[length(rows) + 1L]] <- data.frame(
    shape = paste(sizes, collapse = "/"), N = sum(sizes), S = s, from_end = largest - s,
    exact = exact, saddlepoint = approximation / exact - 1, method = method / exact - 1,
    normal = normal / exact - 1)
}
results <- do.call(rbind, rows)
bands <- cut(results$exact, c(0, 1e-300, 1e-100, 1e-30, 1e-10, 1e-4, 0.5 + 1e-9),
             labels = c("<1e-300", "1e-300..1e-100", "1e-100..1e-30", "1e-30..1e-10",
                        "1e-10..1e-4", "1e-4..0.5"))
worst <- function(column, subset = TRUE) {
  values <- abs(results[[column]])
  values[!subset] <- NA
  at <- which.max(values)
  sprintf("%.2e (%s, S %g from the end, p = %.2e)", values[at], results$shape[at],
          results$from_end[at], results$exact[at])
}
cat(sprintf("%d values of S over %d shapes, exact p from %.1e to %.2f\n\n", nrow(results),
            length(unique(results$shape)), min(results$exact), max(results$exact)))
cat("worst relative error of the one-sided p against the exact one, by band of p:\n")
for (band in levels(bands)) {
  subset <- bands == band
  if (!any(subset)) next
  cat(sprintf("  %-15s saddlepoint alone %.2e, method = \"saddlepoint\" %.2e, normal %.2e\n",
              band, max(abs(results$saddlepoint[subset])), max(abs(results$method[subset])),
              max(abs(results$normal[subset]))))
}
cat("\nworst overall:\n")
cat("  method = \"saddlepoint\":", worst("method"), "\n")
cat("  saddlepoint alone:      ", worst("saddlepoint"), "\n")
cat("  saddlepoint alone, N >= 30, groups >= 5, >= 20 steps from the end:",
    worst("saddlepoint", results$N >= 30 & results$from_end >= 20 &
            !grepl("(^|/)[1-4](/|$)", results$shape)), "\n")
cat("  normal:                 ", worst("normal"), "\n")
cat(sprintf("\nmethod = \"saddlepoint\" within 1%% everywhere: %s\n",
            all(abs(results$method) <= 0.01)))

if (!is.na(figure)) {
  grDevices::png(figure, width = 7, height = 4.5, units = "in", res = 120)
  graphics::par(mar = c(4.2, 4.5, 1, 1))
  # Errors below 1e-7 (exact agreement included) are drawn at 1e-7.
  relative <- function(x) pmax(abs(x), 1e-7)
  top <- max(relative(results$normal))
  graphics::plot(results$exact, relative(results$normal), log = "xy", pch = 1, col = "grey55",
                 xlab = "exact one-sided p-value", ylab = "relative error of the p-value",
                 ylim = c(1e-7, top * 1e30), xaxt = "n", yaxt = "n")
  graphics::points(results$exact, relative(results$method), pch = 19, col = "black", cex = 0.7)
  at <- 10^seq(-300, 0, by = 50)
  graphics::axis(1, at = at, labels = parse(text = paste0("10^", log10(at))))
  y_at <- 10^pretty(c(-6, log10(top)), n = 6)
  graphics::axis(2, at = y_at, labels = parse(text = paste0("10^", log10(y_at))), las = 1)
  graphics::abline(h = 0.01, lty = 2)
  graphics::legend("topright", c("normal approximation", "saddlepoint (method = \"saddlepoint\")",
                            "1% error"), pch = c(1, 19, NA), lty = c(NA, NA, 2),
                   col = c("grey55", "black", "black"), bty = "n", cex = 0.85)
  grDevices::dev.off()
  cat("figure:", figure, "\n")
}
