// The statistic's reference definition: the double loop over every ordered
// pair, adding one rounded term at a time. Every faster path must return
// exactly what this returns.
#ifndef BRISMOLT_PLAIN_PAIR_LOOP_H
#define BRISMOLT_PLAIN_PAIR_LOOP_H

#include <cstdint>

#include "common/interrupt_poll.h"

namespace brismolt {

double plain_pair_loop(std::int32_t n, const double* values,
                       const std::int32_t* groups, const double* weights,
                       InterruptPoll poll);

}  // namespace brismolt

#endif
