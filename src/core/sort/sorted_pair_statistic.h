// The statistic in O(n log n) time, by sorting the observations by value and
// summing the weights exactly in integers. It applies only when the weights
// make that exact sum equal to the pair loop's rounded one: always under the
// rule of exact_integer_weights.h, and for weights of one sign whenever the
// exact total itself fits a double's significand. It then returns the loop's
// bits.
#ifndef BRISMOLT_SORTED_PAIR_STATISTIC_H
#define BRISMOLT_SORTED_PAIR_STATISTIC_H

#include <cstdint>
#include <optional>

#include "common/interrupt_poll.h"
#include "common/thread_split.h"
#include "common/tie_totals_sink.h"

namespace brismolt {

// nullopt when the loop's sum is not provably exact; the caller then needs a
// pair loop. Polls between blocks of work. Throws std::bad_alloc when the O(n) working memory cannot be had.
// Any split among threads gives the same bits. Null weights are unit
// weights.
std::optional<double> sorted_pair_statistic(std::int32_t n, const double* values,
                                            const std::int32_t* groups,
                                            const double* weights,
                                            InterruptPoll poll = nullptr,
                                            const ThreadSplit& split = ThreadSplit{});

// The same, and, when it is not nullopt, the tie totals of
// rounded_pair_statistic.h found by its sort (or by tie_weight_totals()
// where it needs none) handed to `ties`; when it is nullopt, `ties` may have
// been handed some. The weights must not be null.
std::optional<double> sorted_pair_statistic(std::int32_t n, const double* values,
                                            const std::int32_t* groups,
                                            const double* weights, InterruptPoll poll,
                                            TieTotalsSink& ties,
                                            const ThreadSplit& split = ThreadSplit{});

}  // namespace brismolt

#endif
