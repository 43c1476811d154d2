// What the sort path's two ways of summing read: the observations, their
// group ranks, and their weights as the exact integers w * 2^e.
#ifndef BRISMOLT_SORT_PATH_INPUT_H
#define BRISMOLT_SORT_PATH_INPUT_H

#include <cstdint>

#include "common/group_ranks.h"
#include "common/tie_totals_sink.h"

namespace brismolt {

struct SortPathInput {
  std::int32_t n;
  const double* values;
  const GroupRanks* ranks;
  // Null for unit weights.
  const double* weights;
  // 2^e: the product is exact and an integer of at most 2^26 in magnitude
  // for weights that passed exact_integer_weight_exponent.
  double weight_scale;
  // Where the tie totals go, when the caller wants them.
  TieTotalsSink* ties = nullptr;

  std::int32_t integer_weight(std::int32_t i) const {
    return weights == nullptr ? 1 : static_cast<std::int32_t>(weights[i] * weight_scale);
  }
};

}  // namespace brismolt

#endif
