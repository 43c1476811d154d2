// The sort path for few distinct values: the integer weights are summed per
// (value level, group rank) in a hash table, and only the levels are sorted.
#ifndef BRISMOLT_VALUE_LEVEL_STATISTIC_H
#define BRISMOLT_VALUE_LEVEL_STATISTIC_H

#include <cstdint>
#include <optional>

#include "common/interrupt_poll.h"
#include "common/thread_split.h"
#include "sort/sort_path_input.h"

namespace brismolt {

// The doubled statistic D of common/tie_block_sweep.h, or nullopt as soon as more
// than `most_levels` distinct values turn up. On threads, also nullopt when
// each thread's table of (level, group) cells would be large. May throw
// std::bad_alloc.
std::optional<std::int64_t> value_level_doubled_statistic(
    const SortPathInput& input, std::int32_t most_levels, InterruptPoll poll = nullptr,
    const ThreadSplit& split = ThreadSplit{});

}  // namespace brismolt

#endif
