// What each row adds to S: the weighted pairs it forms with the rows of
// other groups, as the lower or the higher member. The leave-one-out values
// of S, for the trend test's jackknife interval, are S minus these.
#ifndef BRISMOLT_ROW_PAIR_CONTRIBUTIONS_H
#define BRISMOLT_ROW_PAIR_CONTRIBUTIONS_H

#include <cstdint>
#include <vector>

#include "common/interrupt_poll.h"

namespace brismolt {

// For each of the first n rows, in their order, the sum over rows j of
// other groups of w_i w_j c(x_i, x_j) when g_i < g_j and of w_j w_i
// c(x_j, x_i) when g_j < g_i (NaN for a row with a NaN value, which takes
// no part). Groups are ranks 1 .. n. Summed in doubles, in O(n log n),
// polling between blocks of rows. May throw std::invalid_argument for a rank
// out of range, std::bad_alloc, and whatever `poll` throws.
std::vector<double> row_pair_contributions(std::int32_t n, const double* values,
                                           const std::int32_t* groups,
                                           const double* weights,
                                           InterruptPoll poll = nullptr);

}  // namespace brismolt

#endif
