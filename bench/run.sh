#!/usr/bin/env bash
# Every benchmark in one command: installs the package into build/library,
# prints each speed target as a ratio measured in this run, and draws
# bench/scaling.png.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh runtime
mkdir -p build/library
R CMD INSTALL --no-multiarch -l build/library . >build/bench-install.log 2>&1 ||
  { cat build/bench-install.log; exit 1; }
./cleanup

export R_LIBS="$PWD/build/library"
for script in bench/sort_path.R bench/pair_loop.R bench/trend_test.R bench/monte_carlo.R \
  bench/parallel_monte_carlo.R bench/screen.R bench/screen_threads.R \
  bench/screen_methods.R bench/auto_choice.R bench/exact_work.R bench/saddlepoint_accuracy.R \
  bench/statistic_threads.R bench/scaling.R; do
  echo "== $script"
  Rscript --vanilla "$script"
done
