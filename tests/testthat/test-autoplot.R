# The ggplot2 pictures: what they show, read from the built plot.

test_that("autoplot() shows the picture plot() draws, each panel a facet", {
  skip_if_not_installed("ggplot2")
  result <- brismolt_test(fetal_weight ~ dose, data = litters, alternative = "decreasing")
  plot <- ggplot2::autoplot(result)
  expect_s3_class(plot, "ggplot")
  picture <- drawn(plot(result))
  expect_identical(attr(plot, "picture"), picture)
  built <- ggplot2::ggplot_build(plot)
  expect_identical(as.character(built$layout$layout$panel),
                   c("probability\nper unit of S", "p-value"))
  # The bars and their shaded tail, in the first panel.
  bars <- built$data[[1]]
  expect_equal(bars$ymax, picture$distribution$data$height)
  expect_identical(unique(bars$PANEL), factor(1, levels = 1:2))
  tail <- built$data[[2]]
  expect_equal(sum((tail$xmax - tail$xmin) * tail$ymax), sum(picture$distribution$data$tail))
  # The observed p-value, on the log scale of the second panel.
  points <- Filter(function(layer) "shape" %in% names(layer) && nrow(layer) == 1L, built$data)
  expect_equal(points[[1]]$y, log10(result$p.value))
  expect_identical(as.character(points[[1]]$PANEL), "2")
  expect_identical(plot$labels$title, picture$main)
  # The p-value axis reads as p-values, the distribution's from 0.
  p_scale <- built$layout$panel_scales_y[[2]]
  expect_true(all(p_scale$get_breaks() <= 0, na.rm = TRUE))
  expect_identical(built$layout$panel_params[[1]]$y.range[1], 0)

  # One panel, of a null distribution with an observed S.
  null <- brismolt_null(c(1.2, 3.4, 2.2, 5.1, 4.4, 6.0), c(1, 1, 2, 2, 3, 3))
  spikes <- ggplot2::autoplot(null, observed = 8, alternative = "increasing",
                              which = "distribution")
  built <- ggplot2::ggplot_build(spikes)
  expect_identical(nrow(built$layout$layout), 1L)
  expect_equal(built$data[[1]]$yend, null$probability)
  expect_identical(built$data[[1]]$colour == "#D55E00", null$statistic >= 8)
  expect_error(ggplot2::autoplot(result, which = "both"), "`which` must name panels")
  expect_error(ggplot2::autoplot(result, bins = 3), "bins")
})

test_that("the autoplot methods are registered with ggplot2 loaded after Brismolt", {
  skip_if_not_installed("ggplot2")
  script <- tempfile(fileext = ".R")
  on.exit(unlink(script))
  writeLines(c("library(Brismolt)",
               "stopifnot(!isNamespaceLoaded('ggplot2'))",
               "result <- brismolt_test(c(1, 3, 2, 4), c(1, 1, 2, 2))",
               "cat(class(ggplot2::autoplot(result))[1])"),
             script)
  libraries <- paste(.libPaths(), collapse = .Platform$path.sep)
  output <- system2(file.path(R.home("bin"), "Rscript"), c("--vanilla", script),
                    stdout = TRUE, stderr = TRUE, env = paste0("R_LIBS=", libraries))
  expect_identical(output, "gg")
})
