# Every path and every coercing argument type under gctorture, which collects
# garbage at each allocation: an object the routine forgot to protect is then
# freed and reused at once, and the result comes back with the wrong type,
# length or value. Torture is on around the calls only.

# The arguments are evaluated first, so that only the routine (and, when it
# fails, the making of its error) runs under torture.
tortured_call <- function(values, groups, weights) {
  force(values)
  force(groups)
  force(weights)
  tryCatch({
    gctorture(TRUE)
    result <- .Call("rcpp_brismolt", values, groups, weights, PACKAGE = "Brismolt")
    gctorture(FALSE)
    result
  }, error = function(condition) {
    gctorture(FALSE)
    condition
  })
}

coerced_cases <- function() {
  values <- c(0, 2, 1, 1, 3, 0)
  groups <- c(1L, 2L, 2L, 3L, 3L, 1L)
  weights <- c(1, 0, 2, 1, 3, 1)
  converters <- list(logical = as.logical, integer = as.integer, double = as.double,
                     complex = as.complex, raw = as.raw)
  cases <- list(native = list(values, groups, weights))
  for (type in names(converters)) {
    convert <- converters[[type]]
    cases[[paste("values as", type)]] <- list(convert(values), groups, weights)
    cases[[paste("groups as", type)]] <- list(values, convert(groups), weights)
    cases[[paste("weights as", type)]] <- list(values, groups, convert(weights))
    cases[[paste("all as", type)]] <- list(convert(values), convert(groups), convert(weights))
  }
  cases
}

test_that("results survive gctorture on every path and argument type", {
  skip_on_cran()
  cases <- coerced_cases()
  expected <- vapply(cases, function(case) {
    naive_statistic(as.double(case[[1]]), as.integer(case[[2]]), as.double(case[[3]]))
  }, numeric(1))
  for (path in statistic_paths) {
    with_statistic_path(path, for (name in names(cases)) {
      case <- cases[[name]]
      result <- tortured_call(case[[1]], case[[2]], case[[3]])
      label <- paste(path, name)
      expect_identical(typeof(result), "double", label = label)
      expect_length(result, 1)
      expect_null(attributes(result), label = label)
      expect_same_bits(result, expected[[name]], label = label)
    })
  }
})

test_that("errors survive gctorture with their messages", {
  skip_on_cran()
  old_options <- options(warn = 2)
  on.exit(options(old_options))
  failures <- list(
    list(list(c(1, 2, 3), 1:2, c(1, 1, 1)), "`groups` has 2 elements but `values` has 3"),
    list(list(c(1, 2, 3), c(1, 2, 3), c(TRUE, FALSE)), "`weights` has 2 elements but `values` has 3"),
    list(list(1:2, c(1, 2), "a"), "not compatible with requested type"),
    list(list(1:2, c(1, 2), c(1 + 1i, 2)), "imaginary parts discarded")
  )
  for (failure in failures) {
    args <- failure[[1]]
    error <- tortured_call(args[[1]], args[[2]], args[[3]])
    expect_s3_class(error, "error")
    expect_match(conditionMessage(error), failure[[2]], fixed = TRUE)
  }
})
