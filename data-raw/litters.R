# Makes data/litters.rda: a simulated developmental toxicity study in the
# style of the classical litter-based designs. Pregnant dams are dosed with
# one of five doses; each row is one litter, with its number of live pups and
# their mean fetal weight. Mean weight falls with dose, litters vary around
# their dose mean, and the mean of a larger litter is more precise, which is
# why litters are weighted by their number of pups.
#
# Run from the package root: Rscript data-raw/litters.R
set.seed(20261222)

doses <- c(0, 0.1, 0.25, 0.5, 1)           # g/kg body weight per day
litters_per_dose <- c(12, 11, 12, 10, 11)

dose <- rep(doses, litters_per_dose)
pups <- pmax(3L, rpois(length(dose), lambda = 12 - 3 * dose))
dose_mean <- 0.96 - 0.14 * dose            # g
litter_effect <- rnorm(length(dose), sd = 0.04)
pup_noise <- rnorm(length(dose), sd = 0.09 / sqrt(pups))
fetal_weight <- round(dose_mean + litter_effect + pup_noise, 3)

litters <- data.frame(
  litter = seq_along(dose),
  dose = dose,
  pups = as.integer(pups),
  fetal_weight = fetal_weight
)
save(litters, file = file.path("data", "litters.rda"), compress = "xz")
