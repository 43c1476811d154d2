// The dynamic program behind the exact distribution of S. The levels are
// dealt out in ascending order; after each, the state is the vector of counts
// already given to each group, and the level's contribution to 2S depends
// only on its own cells and that state:
//   sum over groups b of c_b (2 U_b + C_b),
// U_b and C_b the counts below group b given to earlier levels and to this
// one. Each state holds the probabilities of the partial 2S over the range
// it occupies; tables reaching the same state are merged. The level's split
// given the state has the probability prod_k C(m_k, c_k) / C(M, t), m_k what
// group k has left and M their sum.
//
// For tails, a state's future adds to 2S exactly X = 2 sum_b f_b U_b (f_b
// what group b has left) plus what the remaining observations add among
// themselves, between 0 and 2 sum_{a<b} f_a f_b. A partial 2S whose every
// completion lies on one side of the observed value leaves the program: its
// probability goes to that tail at once. What stays is a band that narrows
// to the observed value.
//
// Error bound: every probability is a sum of products of nonnegative
// numbers, so the computed one is the exact one times (1 + e) with |e| at
// most m units of 2^-53 (to first order), m the longest chain of roundings
// any term meets: per level 2t + 2G + 4 in its split's probability (t the
// level's count, G the number of groups) plus the number of splits merged
// into one state, and at the end the widest range of 2S summed into a tail.
// Below 2^-1022 (subnormal numbers) each operation may add an absolute
// error of 2^-1075 instead.
#ifndef BRISMOLT_EXACT_LEVEL_DYNAMIC_PROGRAM_H
#define BRISMOLT_EXACT_LEVEL_DYNAMIC_PROGRAM_H

#include <cstdint>
#include <vector>

#include "exact/count_table.h"
#include "common/interrupt_poll.h"

namespace brismolt {

// What visiting one split and making one new state cost, in updates of one
// probability (measured).
constexpr double kSplitCost = 16;
constexpr double kStateCost = 64;
// The most numbers (probabilities, or counts of the states' used vectors)
// the states after one level may hold: 1 GB of them. Past it the count is
// infinite, whatever the work.
constexpr double kMostHeldNumbers = 0x1p27;
// The most binomial coefficients worth a table (a quarter of a gigabyte);
// beyond, each one is computed when needed, in min(c, m - c) steps.
constexpr double kMostTabledBinomials = 0x1p24;

struct ProgramOutcome {
  // The work done or counted, in updates of one probability.
  double work = 0;
  // Distribution: P(2S = lowest + j) in probability[j].
  std::int64_t lowest = 0;
  std::vector<double> probability;
  // Tails: P(2S <= observed), P(2S >= observed).
  double lower = 0;
  double upper = 0;
};

enum class ProgramMode { distribution, tails };

// Both take a table with at least one level and one group and no row or
// column of zeros, as exact_trend_distribution leaves it: the largest level
// and group totals are read from nonempty ranges, and the work counted, which
// chooses between the table and its transpose, is only that of levels and
// groups holding observations.

// Counts the work of run_level_program(), stopping once it passes `limit`;
// infinite when the states after one level would hold more than 2^27
// numbers (1 GB), or could not be numbered in 62 bits.
double level_program_work(const CountTable& table, ProgramMode mode,
                          std::int64_t doubled_observed, double limit, InterruptPoll poll);

ProgramOutcome run_level_program(const CountTable& table, ProgramMode mode,
                                 std::int64_t doubled_observed, InterruptPoll poll);

}  // namespace brismolt

#endif
