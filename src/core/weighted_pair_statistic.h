// The weighted trend statistic over ordered groups, free of any R header so
// that it can be built and tested on its own.
#ifndef BRISMOLT_WEIGHTED_PAIR_STATISTIC_H
#define BRISMOLT_WEIGHTED_PAIR_STATISTIC_H

#include <cstdint>
#include <exception>

#include "common/interrupt_poll.h"
#include "common/thread_split.h"

namespace brismolt {

// S = sum over ordered pairs (i, j) with groups[i] < groups[j] of
// weights[i] * weights[j] * c(i, j), where c is 1 if values[i] < values[j],
// 1/2 if they are equal and 0 otherwise (a NaN response is in no pair).
//
// The result is, bit for bit, the plain left-to-right sum that visits i and
// then j in increasing order, each addition rounded to double. The first n
// elements of each array are read; n may be zero.
double weighted_pair_statistic(std::int32_t n, const double* values,
                               const std::int32_t* groups,
                               const double* weights);

// The ways of computing S. Every one returns the same bits; `automatic`
// picks the fastest that applies. A forced path that does not apply to the
// input (the sort path on weights it cannot sum exactly, the vector loop on a
// CPU without AVX2) falls back to the next slower one.
enum class StatisticPath { automatic, sort, vector_loop, scalar_loop, plain_loop };

// Reads a path's name: "auto", "sort", "vector", "scalar" or "plain".
// Returns false, leaving `path` alone, for any other name.
bool parse_statistic_path(const char* name, StatisticPath* path);

// Any n is computed, however long the loop takes. Throws std::bad_alloc
// when the working memory of every way fast enough cannot be had (from 2^14
// rows up the plain loop is not taken as a way out).
double weighted_pair_statistic_with(StatisticPath path, std::int32_t n,
                                    const double* values,
                                    const std::int32_t* groups,
                                    const double* weights, InterruptPoll poll);

// Up to this many rows the loop takes seconds at most, and is never refused.
constexpr std::int32_t kRowsAlwaysLooped = std::int32_t{1} << 16;

// What a caller that allowed at most some seconds of loop is told instead.
class PairLoopTooSlow : public std::exception {
 public:
  explicit PairLoopTooSlow(double estimated_seconds)
      : estimated_seconds_(estimated_seconds) {}
  double estimated_seconds() const { return estimated_seconds_; }
  const char* what() const noexcept override {
    return "the pair loop would take longer than allowed";
  }

 private:
  double estimated_seconds_;
};

// The same, but throws PairLoopTooSlow instead of starting a pair loop
// estimated to take more than loop_seconds; HUGE_VAL allows any time. Only
// inputs beyond kRowsAlwaysLooped rows are timed.
// The sort path shares its work among the split's threads, with the same
// bits; the pair loops, whose order of additions is their result, take one.
// Null weights are unit weights, which the sort path reads from no array:
// only the loops, for the inputs the sort path does not take, need them
// written out.
double weighted_pair_statistic_within(StatisticPath path, std::int32_t n,
                                      const double* values,
                                      const std::int32_t* groups,
                                      const double* weights, InterruptPoll poll,
                                      double loop_seconds,
                                      const ThreadSplit& split = ThreadSplit{});

}  // namespace brismolt

#endif
