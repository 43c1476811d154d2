library(testthat)
library(Brismolt)

test_check("Brismolt")
