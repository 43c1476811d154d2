// The statistic in O(n log n) time, by sorting the observations by value and
// summing the weights exactly in integers. It applies only when the weights
// make that exact sum equal to the pair loop's rounded one (see
// exact_integer_weights.h), and then it returns the loop's bits.
#ifndef BRISMOLT_SORTED_PAIR_STATISTIC_H
#define BRISMOLT_SORTED_PAIR_STATISTIC_H

#include <cstdint>
#include <optional>

namespace brismolt {

// nullopt when the weights are not eligible or the O(n) working memory
// cannot be allocated; the caller then runs a pair loop.
std::optional<double> sorted_pair_statistic(std::int32_t n, const double* values,
                                            const std::int32_t* groups,
                                            const double* weights);

}  // namespace brismolt

#endif
