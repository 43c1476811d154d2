/*
 * Runs the fast loop once on the leading rows, discards its sum and scales the elapsed time, which
 * includes building the candidates.
 */
#include "loop/pair_loop_time.h"

#include <algorithm>
#include <chrono>
#include <new>

#include "loop/fast_pair_loop.h"

namespace brismolt {

namespace {

// About 10^8 pairs: tens of milliseconds, long enough for a steady rate.
constexpr std::int32_t kTimedRows = std::int32_t{1} << 13;

}  // namespace

double estimated_pair_loop_seconds(std::int32_t n, const double* values,
                                   const std::int32_t* groups,
                                   const double* weights, bool use_avx2,
                                   InterruptPoll poll) {
  const std::int32_t timed = std::min(n, kTimedRows);
  // Without rows there is nothing to time, and the division below would be by zero.
  if (timed == 0) return 0.0;
  const auto start = std::chrono::steady_clock::now();
  if (!fast_pair_loop(timed, values, groups, weights, use_avx2, poll)) {
    throw std::bad_alloc();
  }
  const std::chrono::duration<double> elapsed =
      std::chrono::steady_clock::now() - start;
  const double scale = static_cast<double>(n) / timed;
  // For n = 65536, timed is 8192 and scale 8, so the measured time counts 64 times.
  return elapsed.count() * scale * scale;
}

}  // namespace brismolt
