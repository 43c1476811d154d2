// The total weight of each group, for the trend test's null moments.
#ifndef BRISMOLT_GROUP_WEIGHT_TOTALS_H
#define BRISMOLT_GROUP_WEIGHT_TOTALS_H

#include <cstdint>
#include <vector>

#include "common/interrupt_poll.h"

namespace brismolt {

// One total per distinct label among the first n, in increasing order of the
// label; each is the sum of its weights in order of position. Polls between
// blocks of observations. May throw std::bad_alloc, and whatever `poll`
// throws.
std::vector<double> group_weight_totals(std::int32_t n, const std::int32_t* groups,
                                        const double* weights,
                                        InterruptPoll poll = nullptr);

}  // namespace brismolt

#endif
