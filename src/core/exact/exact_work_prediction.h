// The work and memory of the exact program predicted from the table's
// margins alone, without visiting its states: so that a problem far beyond
// the limit is refused in microseconds, and the cheaper orientation chosen
// without running either one's count.
//
// After the levels before l (P observations), the states are the
// compositions u of P into the groups, u_k <= n_k, every one reachable; the
// splits of level l (t observations) from a state are the compositions of
// t into the groups' remainders; a state's partial 2S spans the values
// from the lowest to the highest over the partial tables with its margins,
//   2 e2(u) - (pairs tied at the highest) - (pairs tied at the lowest) + 1,
// e2(u) the pairs of observations in different groups and the tied pairs
// those in different groups at one level, when the groups fill the levels in
// their order (the highest) or in reverse order (the lowest). The numbers
// of compositions come from the saddle point (exact/bounded_compositions.h),
// the spans from the tilted mean state and its variances, the splits from
// the mean state's remainders. Only the large levels and the ends of runs
// of small ones (about 64 per factor e of the observations) cost passes
// over the groups; every other level costs a few operations (some 20 ns),
// so the whole costs little more than reading the margins. Measured
// against the count over shapes of 2 to 8 groups and 2 to 2000 levels, the
// distribution's prediction lies between 1 and 3.3 times the work, down to
// half of it for a few large levels among groups of one or two; the tails'
// (observed value in the middle) between 0.9 and 15 times, the largest
// factors for two groups, one of them small, where the bands are narrow.
#ifndef BRISMOLT_EXACT_EXACT_WORK_PREDICTION_H
#define BRISMOLT_EXACT_EXACT_WORK_PREDICTION_H

#include <vector>

#include "exact/level_dynamic_program.h"

namespace brismolt {

struct PredictedWork {
  // Updates of one probability, as level_program_work() counts them;
  // infinite where that count is (states past kMostHeldNumbers, or keys
  // past 62 bits).
  double work = 0;
  // The most numbers the states after one level hold.
  double held_numbers = 0;
};

struct PredictedWorks {
  PredictedWork distribution;
  // The distribution's plus the running sums of every state, the ranges
  // clipped to the bands a state must stay in to have completions on both
  // sides of the observed value (for any observed value): an upper bound of
  // the same order as the work at the middle of the range, where the
  // fewest partial tables leave early.
  PredictedWork tails;
};

// The program's work on a table whose level totals (in the program's order)
// and group totals are these, zeros skipped; both sums equal.
PredictedWorks predicted_level_program_work(const std::vector<double>& level_totals,
                                            const std::vector<double>& group_totals);

}  // namespace brismolt

#endif
