# The native routine called directly through .Call, as a caller that skips
# brismolt()'s checks would.

test_that("the routine agrees with the naive loop to the bit on every path", {
  set.seed(1)
  cases <- replicate(2000, random_case(), simplify = FALSE)
  expected <- vapply(cases, function(case) {
    n <- length(case$values)
    naive_statistic(case$values, case$groups[seq_len(n)], case$weights[seq_len(n)])
  }, numeric(1))
  for (path in statistic_paths) {
    got <- with_statistic_path(path, vapply(cases, function(case) {
      call_routine(case$values, case$groups, case$weights)
    }, numeric(1)))
    expect_same_bits(got, expected, label = paste("path", path))
  }
})

test_that("every path agrees with the plain loop on larger tables", {
  set.seed(7)
  tables <- list(
    ties_unit_weights = list(round(rnorm(3000), 1), sample(1:10, 3000, TRUE), rep(1, 3000)),
    distinct_integer_weights = list(rnorm(2500), sample(1:5, 2500, TRUE),
                                    sample(0:9, 2500, TRUE)),
    sorted_groups_real_weights = list(rnorm(2000), sort(sample(1:5, 2000, TRUE)),
                                      rexp(2000)),
    many_labels_dyadic = list(sample(1:50, 2049, TRUE) + 0, sample(-1e6:1e6, 2049),
                              sample(-4:4, 2049, TRUE) / 8)
  )
  for (name in names(tables)) {
    args <- tables[[name]]
    expected <- with_statistic_path("plain", call_routine(args[[1]], args[[2]], args[[3]]))
    for (path in statistic_paths) {
      got <- with_statistic_path(path, call_routine(args[[1]], args[[2]], args[[3]]))
      expect_same_bits(got, expected, label = paste(name, "on path", path))
    }
  }
})

test_that("the result is a bare double of length one", {
  values <- structure(c(a = 1, b = 2, c = 3), class = "myclass", extra = TRUE)
  result <- call_routine(values, 1:3, c(1, 1, 1))
  expect_identical(typeof(result), "double")
  expect_null(attributes(result))
  expect_identical(result, 3)
  expect_same_bits(call_routine(numeric(0), integer(0), numeric(0)), 0)
  expect_same_bits(call_routine(numeric(0), NA, raw(0)), 0)
  expect_same_bits(call_routine(c(1, 2), 1:2, c(-0, 1)), 0)
})

test_that("every accepted type is coerced as R coerces it", {
  values <- c(0, 2, 1, 1, 3)
  groups <- c(1L, 2L, 2L, 3L, 3L)
  weights <- c(1, 0, 2, 1, 1)
  as_type <- list(
    logical = as.logical, integer = as.integer, double = as.double,
    complex = as.complex, raw = as.raw
  )
  for (type in names(as_type)) {
    convert <- as_type[[type]]
    expect_identical(call_routine(convert(values), groups, weights),
                     call_routine(as.double(convert(values)), groups, weights),
                     label = paste("values as", type))
    expect_identical(call_routine(values, convert(groups), weights),
                     call_routine(values, as.integer(convert(groups)), weights),
                     label = paste("groups as", type))
    expect_identical(call_routine(values, groups, convert(weights)),
                     call_routine(values, groups, as.double(convert(weights))),
                     label = paste("weights as", type))
  }
  # Double labels are truncated by R's coercion: 1.5 and 1.9 are one group.
  expect_identical(call_routine(c(1, 2, 3), c(1.5, 1.9, 2), c(1, 1, 1)), 2)
})

test_that("a type that cannot be coerced fails with the same message in every position", {
  bad <- list(
    NULL = NULL, character = c("1", "2"), list = list(1, 2), closure = function(x) x,
    builtin = sum, environment = globalenv(), symbol = quote(x),
    expression = expression(1, 2)
  )
  good <- list(values = c(1, 2), groups = 1:2, weights = c(1, 1))
  for (routine in statistic_routines) {
    for (type in names(bad)) {
      for (position in names(good)) {
        args <- good
        args[position] <- list(bad[[type]])
        error <- tryCatch(call_native(routine, args), error = identity)
        expect_s3_class(error, "error")
        expect_identical(conditionMessage(error), "not compatible with requested type",
                         label = paste(routine, type, "as", position))
      }
    }
  }
})

test_that("every routine fails as its contract says, naming the argument", {
  failures <- routine_failures()
  with_warnings_as_errors(for (name in names(failures)) {
    failure <- failures[[name]]
    expect_error(call_native(failure$routine, failure$args), failure$message, fixed = TRUE,
                 label = name)
  })
})

test_that("arguments are converted in the order values, weights, groups", {
  imaginary <- c(1 + 1i, 2 + 0i)
  # A failure for values comes before the coercion warning for weights ...
  expect_no_warning(expect_error(call_routine("a", 1:2, imaginary), "not compatible"))
  # ... the warning for weights before the failure for groups ...
  expect_warning(expect_error(call_routine(c(1, 2), "a", imaginary), "not compatible"),
                 "imaginary parts discarded")
  # ... and a failure for weights before the warning for groups.
  expect_no_warning(expect_error(call_routine(c(1, 2), imaginary, "a"), "not compatible"))
})

test_that("groups and weights longer than values are cut to its length", {
  expect_identical(call_routine(c(1, 2), c(1L, 2L, 0L, -4L), c(1, 3, NaN, Inf)),
                   call_routine(c(1, 2), c(1L, 2L), c(1, 3)))
})

test_that("the caller's vectors are left unchanged", {
  values <- c(3, 1, NaN, 2)
  groups <- c(2L, 1L, 2L, NA)
  weights <- c(0.5, 2, 1, -1)
  complex_weights <- as.complex(weights)
  call_routine(values, groups, weights)
  call_routine(values, groups, complex_weights)
  expect_identical(values, c(3, 1, NaN, 2))
  expect_identical(groups, c(2L, 1L, 2L, NA))
  expect_identical(weights, c(0.5, 2, 1, -1))
  expect_identical(complex_weights, as.complex(c(0.5, 2, 1, -1)))
})

test_that("repeated calls give the same bits", {
  set.seed(2)
  values <- rnorm(300)
  groups <- sample(1:4, 300, replace = TRUE)
  weights <- rexp(300)
  first <- call_routine(values, groups, weights)
  for (k in 1:20) expect_identical(call_routine(values, groups, weights), first)
})

test_that("integer weights count observations that many times", {
  set.seed(3)
  for (k in 1:50) {
    n <- sample(1:30, 1)
    values <- sample(1:6, n, replace = TRUE) + 0
    groups <- sample(-2:2, n, replace = TRUE)
    weights <- sample(0:4, n, replace = TRUE)
    expect_identical(call_routine(values, groups, weights),
                     call_routine(rep(values, weights), rep(groups, weights),
                                  rep(1, sum(weights))))
  }
})

test_that("an increasing relabelling of the groups leaves the statistic unchanged", {
  set.seed(4)
  values <- c(rnorm(200), rep(0.5, 20))
  groups <- sample(1:5, 220, replace = TRUE)
  weights <- rnorm(220)
  expected <- call_routine(values, groups, weights)
  expect_identical(call_routine(values, 1000L * groups - 3000L, weights), expected)
  expect_identical(call_routine(values, c(NA, -9L, 0L, 44L, 45L)[groups], weights), expected)
})

test_that("the tie-totals routine sums weights per value, in value order", {
  tie_totals <- function(values, weights) {
    .Call("rcpp_tie_weight_totals", values, weights, PACKAGE = "Brismolt")
  }
  expect_identical(tie_totals(c(2, 1, 2, NaN, -0, 0), c(1, 2, 3, 4, 5, 6)), c(11, 2, 4))
  expect_identical(tie_totals(c(2L, 1L), as.raw(c(1, 2))), c(2, 1))
})

test_that("the group-totals routine sums weights per label, in label order", {
  group_totals <- function(groups, weights) {
    .Call("rcpp_group_weight_totals", groups, weights, PACKAGE = "Brismolt")
  }
  expect_identical(group_totals(c(3L, -1L, 3L, NA, 7L), c(1, 2, 3, 4, 0.5)), c(4, 2, 4, 0.5))
  expect_identical(group_totals(c(1e9L, -1e9L, 1e9L), c(1, 2, 3)), c(2, 4))
  expect_identical(group_totals(integer(0), numeric(0)), numeric(0))
})
