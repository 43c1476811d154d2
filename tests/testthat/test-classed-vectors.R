# Classed vectors: integer64 converted exactly or refused; dates, times and
# durations as responses are their numbers; anything else is refused with
# its class named.

test_that("integer64 values, groups and weights are their exact numbers", {
  skip_if_not_installed("bit64")
  i64 <- bit64::as.integer64
  x <- c(1, 2, 3, 4)
  g <- c(1, 1, 2, 2)
  w <- c(2, 2, 2, 2)
  expect_identical(brismolt(x, g, i64(w)), 16)
  expect_identical(brismolt(i64(x), i64(g), i64(w)), brismolt(x, g, w))
  expect_identical(brismolt(x, g, i64(w), exact = FALSE), 16)
  expect_identical(brismolt_test(x, g, i64(w))$statistic,
                   brismolt_test(x, g, w)$statistic)
  # Past 2^53 only some integers are doubles: 2^53 + 2 is, 2^53 + 1 is not.
  expect_identical(brismolt(i64(c("1", "9007199254740994")), 1:2), 1)
  for (call in list(
    quote(brismolt(i64(c("1", "9007199254740993")), 1:2)),
    quote(brismolt(x, g, i64(c("1", "1", "1", "-9007199254740993")))),
    quote(brismolt(x, i64(c("1", "1", "9007199254740993", "2")))),
    quote(brismolt_test(i64(c("1", "9007199254740993")), 1:2)))) {
    expect_error(eval(call), "integer64 vector holding -?9007199254740993, which no double",
                 label = deparse(call))
  }
})

test_that("Date, POSIXct and difftime responses are their numbers", {
  days <- as.Date("2024-01-01") + c(3, 1, 4, 1, 5, 9)
  g <- c(1, 1, 2, 2, 3, 3)
  w <- c(1, 2, 1, 2, 1, 2)
  responses <- list(Date = days,
                    POSIXct = as.POSIXct(days) + c(0, 1, 0, 1, 0, 1),
                    difftime = as.difftime(c(3, 1, 4, 1, 5, 9), units = "mins"))
  for (kind in names(responses)) {
    x <- responses[[kind]]
    numbers <- as.double(unclass(x))
    expect_identical(brismolt(x, g, w), brismolt(numbers, g, w), label = kind)
    expect_identical(brismolt_test(x, g, w)$p.value, brismolt_test(numbers, g, w)$p.value,
                     label = kind)
  }
})

test_that("other classed arguments are refused with their class named", {
  setClass("BrismoltProbe", representation(x = "numeric"))
  on.exit(removeClass("BrismoltProbe"))
  probe <- new("BrismoltProbe", x = 1:3)
  days <- as.Date("2024-01-01") + 0:2
  cases <- list(
    list(quote(brismolt(as.POSIXlt(days), 1:3)), "`values` must be a numeric vector, not an object of class \"POSIXlt\"/\"POSIXt\""),
    list(quote(brismolt(probe, 1:3)), "`values` must be a numeric vector, not an object of class \"BrismoltProbe\""),
    list(quote(brismolt(1:3, 1:3, days)), "`weights` must be NULL or a numeric vector, not an object of class \"Date\""),
    list(quote(brismolt(1:3, days)), "`groups` must be a factor or a numeric, integer or logical vector, not an object of class \"Date\""),
    list(quote(brismolt_test(probe, 1:3)), "not an object of class \"BrismoltProbe\""))
  for (case in cases) {
    expect_error(eval(case[[1]]), case[[2]], fixed = TRUE, label = deparse(case[[1]]))
  }
})
