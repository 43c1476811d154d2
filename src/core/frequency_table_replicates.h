// The Monte Carlo null of the trend test with integer frequency weights.
// A replicate shuffles the group labels of the expanded data over the fixed
// order of the responses: level after level (ascending), the level's weight
// is split among the groups by drawing without replacement from what the
// groups have left, and S grows by what the level's draws meet at lower
// levels and within the level. No replicate sorts or expands anything.
#ifndef BRISMOLT_FREQUENCY_TABLE_REPLICATES_H
#define BRISMOLT_FREQUENCY_TABLE_REPLICATES_H

#include <cstdint>
#include <vector>

#include "common/interrupt_poll.h"
#include "replicates/random_stream.h"

namespace brismolt {

// The total weight at each distinct response, ascending, and in each group,
// ascending by rank: non-negative, with equal sums of at most 2^31 - 1.
struct FrequencyMargins {
  std::vector<std::int32_t> level_totals;
  std::vector<std::int32_t> group_totals;
};

// True when the margins meet the conditions above.
bool valid_frequency_margins(const FrequencyMargins& margins);

// S of `replicates` random tables with the given (valid) margins, into
// statistics[0 .. replicates), drawn from `random`. Each S is exact before
// one rounding to double.
void simulate_table_statistics(const FrequencyMargins& margins, std::int32_t replicates,
                               RandomStream& random, InterruptPoll poll, double* statistics);

}  // namespace brismolt

#endif
