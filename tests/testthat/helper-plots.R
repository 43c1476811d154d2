# The value of a plotting call, drawn on a null device: the plots are tested
# on what they return of what they drew, not on how it looks.
drawn <- function(expr) {
  grDevices::pdf(NULL)
  on.exit(grDevices::dev.off())
  expr
}
