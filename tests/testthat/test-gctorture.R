# Every routine, path and coercing argument type under gctorture, which
# collects garbage at each allocation: an object a routine forgot to protect
# is then freed and reused at once, and the result comes back with the wrong
# type, length or value. Torture is on around the calls only.

# The arguments are evaluated first, so that only the routine (and, when it
# fails, the making of its error) runs under torture.
tortured_call <- function(routine, ...) {
  invisible(list(...))
  tryCatch({
    gctorture(TRUE)
    result <- .Call(routine, ..., PACKAGE = "Brismolt")
    gctorture(FALSE)
    result
  }, error = function(condition) {
    gctorture(FALSE)
    condition
  })
}

converters <- list(logical = as.logical, integer = as.integer, double = as.double,
                   complex = as.complex, raw = as.raw)

coerced_cases <- function() {
  values <- c(0, 2, 1, 1, 3, 0)
  groups <- c(1L, 2L, 2L, 3L, 3L, 1L)
  weights <- c(1, 0, 2, 1, 3, 1)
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

expect_tortured_double <- function(result, expected, label) {
  expect_identical(typeof(result), "double", label = label)
  expect_length(result, length(expected))
  expect_null(attributes(result), label = label)
  expect_same_bits(result, expected, label = label)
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
      result <- tortured_call("rcpp_brismolt", case[[1]], case[[2]], case[[3]])
      expect_tortured_double(result, expected[[name]], paste(path, name))
    })
  }
  # Integer weights: the loop is exact, so the once-rounded sum has its bits.
  for (name in names(cases)) {
    case <- cases[[name]]
    result <- tortured_call("rcpp_brismolt_rounded", case[[1]], case[[2]], case[[3]])
    expect_tortured_double(result, expected[[name]], paste("rounded", name))
  }
})

# The total weight at each distinct value, in increasing order of the value.
tie_totals_reference <- function(values, weights) {
  values <- as.double(values)
  keep <- !is.na(values)
  as.vector(tapply(as.double(weights)[keep], values[keep], sum))
}

test_that("tie totals survive gctorture for every argument type", {
  skip_on_cran()
  values <- c(0, 2, 1, 1, 3, 0)
  weights <- c(1, 0, 2, 1, 3, 1)
  cases <- list(`20 distinct values` = list(20:1, as.double(1:20)))
  for (type in names(converters)) {
    convert <- converters[[type]]
    cases[[paste("values as", type)]] <- list(convert(values), weights)
    cases[[paste("weights as", type)]] <- list(values, convert(weights))
    cases[[paste("both as", type)]] <- list(convert(values), convert(weights))
  }
  for (name in names(cases)) {
    case <- cases[[name]]
    result <- tortured_call("rcpp_tie_weight_totals", case[[1]], case[[2]])
    expect_tortured_double(result, tie_totals_reference(case[[1]], case[[2]]),
                           paste("tie totals,", name))
  }
  expect_tortured_double(tortured_call("rcpp_tie_weight_totals", c(NaN, NA), c(1, 2)),
                         numeric(0), "tie totals of NaN values only")
})

test_that("the group totals and the Monte Carlo replicates survive gctorture", {
  skip_on_cran()
  groups <- c(3L, 1L, 3L, 2L, 1L)
  weights <- c(1, 2, 3, 4, 5)
  for (type in names(converters)) {
    convert <- converters[[type]]
    expect_tortured_double(tortured_call("rcpp_group_weight_totals", convert(groups), weights),
                           as.vector(rowsum(weights, as.integer(convert(groups)))),
                           paste("group totals, groups as", type))
    expect_tortured_double(tortured_call("rcpp_group_weight_totals", groups, convert(weights)),
                           as.vector(rowsum(as.double(convert(weights)), groups)),
                           paste("group totals, weights as", type))
  }
  # One value level per group's worth of weight: every table has S = 2 of 4 pairs.
  set.seed(9)
  replicates <- tortured_call("rcpp_monte_carlo_statistics", c(2L, 2L), c(2L, 2L), 6L)
  expect_identical(typeof(replicates), "double")
  expect_length(replicates, 6L)
  expect_true(all(replicates %in% c(0, 1, 2, 3, 4)))
})

test_that("errors survive gctorture with their messages", {
  skip_on_cran()
  failures <- routine_failures()
  with_warnings_as_errors(for (name in names(failures)) {
    failure <- failures[[name]]
    error <- do.call(tortured_call, c(list(failure$routine), failure$args), quote = TRUE)
    expect_s3_class(error, "error")
    expect_match(conditionMessage(error), failure$message, fixed = TRUE, label = name)
  })
})
