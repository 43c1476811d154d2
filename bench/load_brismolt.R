# Loads Brismolt from `path`, the library a benchmark was given on its
# command line, or from the usual library path when it was given none (NA).
load_brismolt <- function(path) {
  if (is.na(path)) library(Brismolt) else library(Brismolt, lib.loc = path)
}
