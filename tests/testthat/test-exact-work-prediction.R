# The exact program's work predicted from the margins, for the method choice
# before any table is built.

test_that("the prediction reads only the margins, in either orientation", {
  levels <- c(3, 1, 4, 1, 5, 9, 2, 6)
  groups <- c(12, 7, 12)
  work <- exact_work_prediction(levels, groups)
  expect_named(work, c("tails", "distribution"))
  expect_true(all(is.finite(work) & work > 0))
  expect_identical(exact_work_prediction(groups, levels), work)
  expect_identical(exact_work_prediction(c(0, levels, 0), c(groups, 0)), work)
  expect_identical(exact_work_prediction(numeric(0), numeric(0)), c(tails = 0, distribution = 0))
})

test_that("states past the memory or observations past the program predict Inf", {
  beyond <- c(tails = Inf, distribution = Inf)
  expect_identical(exact_work_prediction(rep(200, 5), rep(250, 4)), beyond)
  expect_identical(exact_work_prediction(c(1, 1, rep(1, 49998)), rep(1, 50000)), beyond)
  expect_identical(exact_work_prediction(c(2^31, 1), c(1, 2^31)), beyond)
})

test_that("a problem far beyond the limit is refused without counting its work", {
  # 4 groups of 50 at 5 levels of 40: about 10^13 updates, which the count
  # would take seconds to pass the limit on.
  cells <- matrix(10, 5, 4)
  expect_true(all(exact_work_prediction(rowSums(cells), colSums(cells)) > 16 * 2^31))
  refusal <- exact_tails_or_refusal(5000, cells, 2^31)$refusal
  expect_match(refusal, "past the limit")
  expect_null(exact_distribution_or_refusal(cells, 2^31)$distribution)
})
