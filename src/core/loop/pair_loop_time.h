// How long the pair loop would take, so that a caller can refuse to start
// days of work it did not ask for.
#ifndef BRISMOLT_PAIR_LOOP_TIME_H
#define BRISMOLT_PAIR_LOOP_TIME_H

#include <cstdint>
#include <exception>

#include "common/interrupt_poll.h"

namespace brismolt {

// Up to this many rows the loop takes seconds at most, and is never refused.
constexpr std::int32_t kRowsAlwaysLooped = std::int32_t{1} << 16;

// The fast loop's time over all n rows, extrapolated from its measured time
// over the first rows (the pairs grow as n^2).
double estimated_pair_loop_seconds(std::int32_t n, const double* values,
                                   const std::int32_t* groups,
                                   const double* weights, bool use_avx2,
                                   InterruptPoll poll);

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

}  // namespace brismolt

#endif
