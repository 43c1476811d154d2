# For the tests that run a child R process: waiting for a file it writes,
# the memory the machine has free, and the skip for machines or runs that
# cannot host large inputs.
# Under AddressSanitizer (its runtime preloaded, and so inherited by the
# child) the child reserves terabytes of shadow address space, which no
# address-space limit admits, and needs several times the memory.

# Whether `path` has a line within `seconds`.
wait_for_file <- function(path, seconds) {
  deadline <- Sys.time() + seconds
  while (!file.exists(path) || length(readLines(path, warn = FALSE)) == 0) {
    if (Sys.time() > deadline) return(FALSE)
    Sys.sleep(0.01)
  }
  TRUE
}

available_memory_gb <- function() {
  meminfo <- tryCatch(readLines("/proc/meminfo"), error = function(e) character())
  line <- grep("^MemAvailable:", meminfo, value = TRUE)
  if (length(line) == 0) return(0)
  as.numeric(gsub("[^0-9]", "", line)) / 2^20
}

skip_unless_memory <- function(gb) {
  skip_on_cran()
  skip_on_os("windows")
  skip_if(grepl("libasan", Sys.getenv("LD_PRELOAD")), "large inputs under AddressSanitizer")
  skip_if(available_memory_gb() < gb, sprintf("needs %g GB of free memory", gb))
  skip_if_not(file.exists(file.path(system.file(package = "Brismolt"), "Meta", "package.rds")),
              "Brismolt is not an installed package")
}
