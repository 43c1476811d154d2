// The sort path for many distinct values: the bucket sweep of
// common/bucket_sweep.h with the integer sweep of sort/integer_weight_sweep.h.
#ifndef BRISMOLT_RADIX_SWEEP_STATISTIC_H
#define BRISMOLT_RADIX_SWEEP_STATISTIC_H

#include <cstdint>

#include "common/interrupt_poll.h"
#include "common/thread_split.h"
#include "sort/sort_path_input.h"

namespace brismolt {

// The doubled statistic D of common/tie_block_sweep.h, the same for any
// split among threads. May throw std::bad_alloc.
std::int64_t radix_sweep_doubled_statistic(const SortPathInput& input,
                                           InterruptPoll poll = nullptr,
                                           const ThreadSplit& split = ThreadSplit{});

}  // namespace brismolt

#endif
