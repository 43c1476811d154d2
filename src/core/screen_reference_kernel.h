// For the benchmarks alone: the screen's working set with nothing around
// it, the yardstick of how far its threads can go on this machine. It reads
// the group columns' ranges by the screen's own pass, sorts every response
// column with the screen's sort, then sweeps blocks of 8 responses against
// a run of group columns (the screen's blocks), counting concordant pairs
// with running counts per group; each step shares its blocks dynamically
// among the same threads as the screen's (run_blocks on the worker pool).
// S is right for untied responses of unit weight, the only ones it is for.
#ifndef BRISMOLT_SCREEN_REFERENCE_KERNEL_H
#define BRISMOLT_SCREEN_REFERENCE_KERNEL_H

#include <cstdint>

#include "trend_screen.h"

namespace brismolt {

// S of every pair, at response * group_count + group of `statistics`.
// Throws std::invalid_argument for a group column whose labels spread over
// more than 64 values (once numbered as the screen numbers them), std::bad_alloc when memory runs out, and what the
// poll throws.
void screen_reference_kernel(const ScreenColumns& columns, std::int32_t threads,
                             InterruptPoll poll, double* statistics);

}  // namespace brismolt

#endif
