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
// the mean state's remainders. Each level costs a few passes over the
// groups, and runs of small levels are taken together (see the .cpp), so the
// whole costs little more than reading the margins.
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

// The program's work on a table whose level totals (in the program's order)
// and group totals are these, zeros skipped; both sums equal. For tails the
// prediction is the distribution's plus the running sums of every state,
// as if no partial table left early: an upper bound of the same order.
PredictedWork predicted_level_program_work(const std::vector<double>& level_totals,
                                           const std::vector<double>& group_totals,
                                           ProgramMode mode);

}  // namespace brismolt

#endif
