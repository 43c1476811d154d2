// The pair loop made fast without changing a bit: it adds exactly the plain
// loop's products in exactly its order, and skips only the pairs for which
// the plain loop adds nothing. It therefore returns the plain loop's result
// for every input, whatever the weights.
#ifndef BRISMOLT_FAST_PAIR_LOOP_H
#define BRISMOLT_FAST_PAIR_LOOP_H

#include <cstdint>
#include <optional>

#include "common/interrupt_poll.h"
#include "loop/cpu_features.h"

namespace brismolt {

// With use_avx2, the AVX2 loop runs where cpu_has_avx2(); otherwise, and
// everywhere else, the scalar one. Returns nullopt, having added nothing,
// when its working memory (a few times the input) cannot be had.
std::optional<double> fast_pair_loop(std::int32_t n, const double* values,
                                     const std::int32_t* groups,
                                     const double* weights, bool use_avx2,
                                     InterruptPoll poll);

}  // namespace brismolt

#endif
