// When the weights are integers after one common power-of-two scaling and
// small enough, the statistic can be summed exactly in integers.
#ifndef BRISMOLT_EXACT_INTEGER_WEIGHTS_H
#define BRISMOLT_EXACT_INTEGER_WEIGHTS_H

#include <cstdint>
#include <optional>

#include "common/interrupt_poll.h"
#include "common/thread_split.h"

namespace brismolt {

// The exponent e of the weights' exact integer scaling, or nullopt when there
// is none. Every one of the first n weights being finite, e is the smallest
// integer that makes each w * 2^e an integer (0 when all are zero), and it is
// returned only when A = sum |w| * 2^e and e satisfy
//   A <= 2^26,                           that is A^2 <= 2^52;
//   e <= 536,                            that is 2^-(2e+1) >= 2^-1074;
//   A^2 * 2^-(2e+1) <= the largest double.
// Why that makes every partial sum of the pair loop exact: write a = w * 2^e
// (integers). A contributing term is a_i a_j 2^-2e or half of it, an integer
// multiple of u = 2^-(2e+1), and so is every partial sum, K * u. Each pair
// (i, j) with groups[i] < groups[j] is added at most once and never together
// with (j, i), so |K| <= 2 * sum over unordered pairs |a_i a_j| < A^2 <= 2^52:
// K fits the 53-bit significand, and u at least the smallest subnormal means
// K * u needs no bits below the last one a double has; the third condition
// keeps it below overflow (the product w_i w_j, at most A^2 2^-2e / 4, too).
// Every rounding in the loop is then exact, so the loop returns K * u, which
// an exact integer sum reproduces. A larger e would only make A larger and
// the second condition harder, and the third does not depend on e, so no
// other exponent can succeed where this one fails.
std::optional<int> exact_integer_weight_exponent(std::int32_t n,
                                                 const double* weights);

// The scaling the rule above starts from, under a caller's bound on A: the
// exponent e (at most 536) with A = sum |w| * 2^e <= largest_sum (at most
// 2^62), and whether the nonzero weights share one sign. With one sign every
// product of the pair loop is non-negative, its partial sums never decrease,
// and so none exceeds the total: the loop is exact when the total, rather
// than A^2, fits the significand (sort/sorted_pair_statistic.cpp).
struct IntegerWeightScaling {
  int exponent;
  std::int64_t absolute_sum;
  bool one_sign;
};
// The same for any split of the rows among threads. Null weights are n
// unit weights, read from no array.
std::optional<IntegerWeightScaling> integer_weight_scaling(
    std::int32_t n, const double* weights, std::int64_t largest_sum,
    InterruptPoll poll = nullptr, const ThreadSplit& split = ThreadSplit{});

// Whether a scaling meets the rule above (A <= 2^26 and no overflow).
bool exact_by_weight_total(const IntegerWeightScaling& scaling);

// The first two bounds of the rule above: A, and with it every |a| and every
// partial sum of the a, is at most 2^26; e is at most 536.
constexpr std::int64_t kLargestIntegerWeightSum = std::int64_t{1} << 26;
constexpr int kLargestWeightExponent = 536;

}  // namespace brismolt

#endif
