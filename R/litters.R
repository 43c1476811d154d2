#' Fetal weights in a simulated developmental toxicity study
#'
#' Fifty-six litters of a simulated study in which pregnant dams received one
#' of five doses of a test substance. Each row is one litter: its dose, its
#' number of live pups and their mean fetal weight. Mean weight falls with
#' dose; the mean of a larger litter is more precise, so litters are
#' naturally weighted by their number of pups. Each litter stays one
#' observation, so in [brismolt_test()] these weights are analytic
#' (`weight_type = "analytic"`), not frequencies.
#'
#' @format A data frame with 56 rows and 4 variables:
#' \describe{
#'   \item{litter}{Litter number, 1 to 56.}
#'   \item{dose}{Dose in g/kg body weight per day: 0, 0.1, 0.25, 0.5 or 1.}
#'   \item{pups}{Number of live pups in the litter (integer).}
#'   \item{fetal_weight}{Mean fetal weight of the litter's pups, in grams,
#'     rounded to the milligram.}
#' }
#' @source Simulated; the script that makes it is `data-raw/litters.R` in the
#'   package's source repository.
#' @seealso [brismolt_test()] and [trend_plot()], whose examples use it;
#'   `vignette("brismolt")`, a worked analysis of it.
#' @inherit brismolt_test references
#' @concept dose-response
#' @examples
#' aggregate(fetal_weight ~ dose, data = litters, FUN = mean)
#' with(litters, brismolt(fetal_weight, dose, weights = pups))
#' trend_plot(fetal_weight ~ dose, data = litters, weights = pups)
#' brismolt_test(fetal_weight ~ dose, data = litters, weights = pups,
#'               weight_type = "analytic", alternative = "decreasing")
#' @docType data
#' @keywords datasets
#' @name litters
#' @usage litters
NULL
