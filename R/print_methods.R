# Printing the test and its null distribution.

#' @export
print.brismolt_test <- function(x, ...) {
  # print.htest words the alternative about the null value for "less" and
  # "greater" only.
  shown <- x
  shown$alternative <- c(two.sided = "two.sided", increasing = "greater",
                         decreasing = "less")[[x$alternative]]
  class(shown) <- "htest"
  if (is.null(x$p.value.conf.int)) {
    print(shown, ...)
    return(invisible(x))
  }
  # The Monte Carlo p-value's interval goes next to it, on its line, to as
  # many digits as print.htest gives the p-value.
  lines <- utils::capture.output(print(shown, ...))
  at <- grep("p-value [=<]", lines)[1L]
  digits <- list(...)$digits
  if (is.null(digits)) digits <- getOption("digits")
  interval <- x$p.value.conf.int
  shown_digits <- max(1L, digits - 3L)
  lines[at] <- paste0(lines[at], " (", format(100 * attr(interval, "conf.level")),
                      "% interval ", format(interval[1], digits = shown_digits), " to ",
                      format(interval[2], digits = shown_digits), ")")
  writeLines(lines)
  invisible(x)
}

#' @export
print.brismolt_null <- function(x, digits = getOption("digits"), ...) {
  shown <- function(number) format(number, digits = digits)
  cat("\n\tNull distribution of the trend statistic S",
      if (x$type == "exact") "(exact permutation distribution)" else
        "(normal approximation)", "\n\n")
  cat("data:  ", x$data.name, "\n", sep = "")
  if (!is.null(x$strata)) cat("strata: ", x$strata, "\n", sep = "")
  if (x$type == "exact") {
    cat(length(x$statistic), " possible values of S, from ", shown(x$statistic[1L]),
        " to ", shown(x$statistic[length(x$statistic)]), "\n", sep = "")
  }
  cat("mean ", shown(x$mean), ", variance ", shown(x$variance), " (standard deviation ",
      shown(sqrt(max(x$variance, 0))), ")\n\n", sep = "")
  invisible(x)
}
