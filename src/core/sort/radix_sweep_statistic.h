// The sort path for many distinct values: the observations are scattered by
// the top bits of their keys into buckets that fit in cache, and each bucket
// is sorted and swept while it is still there.
#ifndef BRISMOLT_RADIX_SWEEP_STATISTIC_H
#define BRISMOLT_RADIX_SWEEP_STATISTIC_H

#include <cstdint>

#include "sort/sort_path_input.h"

namespace brismolt {

// The doubled statistic D of tie_block_sweep.h. May throw std::bad_alloc.
std::int64_t radix_sweep_doubled_statistic(const SortPathInput& input);

}  // namespace brismolt

#endif
