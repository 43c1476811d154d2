// The pair loop's input rearranged so that the inner loop touches only the j
// that can contribute to row i, and compares them with one integer each.
//
// Rows whose value is NaN are dropped: they take part in no pair, so the loop
// over the rest adds the same products in the same order. Values and groups
// are replaced by dense ranks (0, 1, ...; equal values, +0 and -0 included,
// share a rank), which order exactly as the doubles and labels do.
//
// The j that row i may pair with form the segment of its group rank g: the
// rows of group rank above g, in row order. When the groups of the kept rows
// are nondecreasing, every segment is a suffix of one column; otherwise each
// group rank gets a list of its own, as long as the lists together stay
// within a few times the input; beyond that (many groups) a segment is the
// stretch of the one column from the first to the last row above g, and the
// loop compares group ranks too.
#ifndef BRISMOLT_PAIR_CANDIDATES_H
#define BRISMOLT_PAIR_CANDIDATES_H

#include <cstdint>
#include <vector>

#include "common/interrupt_poll.h"

namespace brismolt {

// Past the end of every segment, this many entries whose ranks are below
// every rank, so that loops may read whole blocks of up to this many lanes.
constexpr std::int64_t kCandidatePadding = 8;
constexpr std::int32_t kBelowEveryRank = -1;

struct CandidateSegment {
  std::int64_t begin;
  std::int64_t end;
};

struct PairCandidates {
  // The kept rows, in row order.
  std::vector<std::int32_t> row_value_rank;
  std::vector<std::int32_t> row_group_rank;
  std::vector<double> row_weight;

  // The candidate columns that segments index into.
  std::vector<std::int32_t> value_rank;
  std::vector<std::int32_t> group_rank;  // empty unless compare_groups
  std::vector<double> weight;
  std::vector<CandidateSegment> segment_of_group_rank;

  // Whether a segment also holds rows of groups at or below its own, which
  // the loop must then skip by comparing group ranks.
  bool compare_groups = false;
};

// Polls between blocks of work. Throws std::bad_alloc when the memory
// cannot be had, and whatever `poll` throws.
PairCandidates make_pair_candidates(std::int32_t n, const double* values,
                                    const std::int32_t* groups,
                                    const double* weights, InterruptPoll poll = nullptr);

}  // namespace brismolt

#endif
