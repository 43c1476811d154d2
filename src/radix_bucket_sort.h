// Sorting a bucket of sweep items that fits in cache, by key: MSD radix
// passes on the bits where the bucket's keys differ, insertion sort for the
// small pieces.
#ifndef BRISMOLT_RADIX_BUCKET_SORT_H
#define BRISMOLT_RADIX_BUCKET_SORT_H

#include <cstddef>

#include "tie_block_sweep.h"

namespace brismolt {

// `scratch` holds at least `count` items. Returns the buffer, `items` or
// `scratch`, that holds the sorted items; the other is left in any order.
SweepItem* radix_sort_bucket(SweepItem* items, SweepItem* scratch, std::size_t count);

}  // namespace brismolt

#endif
