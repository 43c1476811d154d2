// What infinite and NaN weights make of the exact sum: the rounded path's
// answer when one of them is in a contributing pair.
#ifndef BRISMOLT_NONFINITE_WEIGHT_PAIRS_H
#define BRISMOLT_NONFINITE_WEIGHT_PAIRS_H

#include <cstdint>
#include <optional>

#include "common/group_ranks.h"
#include "common/interrupt_poll.h"

namespace brismolt {

// Over the pairs that contribute (groups[i] < groups[j], values[i] <=
// values[j], neither value NaN): NaN when a product is NaN (a NaN weight, or
// an infinite one times zero) or when products of +Inf and -Inf both occur;
// otherwise +-Inf when a product is infinite. nullopt when no contributing
// pair has a non-finite weight, so that such weights can count as zero.
// O(n log n), polling between blocks of observations; may throw
// std::bad_alloc, and whatever `poll` throws.
std::optional<double> nonfinite_weight_pairs(std::int32_t n, const double* values,
                                             const GroupRanks& ranks,
                                             const double* weights,
                                             InterruptPoll poll = nullptr);

}  // namespace brismolt

#endif
