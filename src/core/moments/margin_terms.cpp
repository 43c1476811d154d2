#include "common/no_fp_contraction.h"

#include <cstddef>

#include "common/long_double_sum.h"
#include "null_moments.h"

namespace brismolt {

// The weight above and below a total are running sums kept in long double,
// each stored as a double, less the total.
MarginTerms margin_terms(const std::vector<double>& totals) {
  // A screen asks for the terms of many short margins, each thread from
  // its own buffer; a long margin (a large sample's ties) gets one of its
  // own, which is not kept after the call.
  constexpr std::size_t kLongestKept = std::size_t{1} << 16;
  thread_local std::vector<double> kept;
  std::vector<double> own;
  const std::size_t count = totals.size();
  std::vector<double>& from_top = count <= kLongestKept ? kept : own;
  from_top.resize(count);
  long double running = 0;
  for (std::size_t k = count; k-- > 0;) {
    running += totals[k];
    from_top[k] = static_cast<double>(running);
  }
  MarginTerms terms;
  LongDoubleSum pairs;
  LongDoubleSum spread;
  running = 0;
  for (std::size_t k = 0; k < count; ++k) {
    const double total = totals[k];
    running += total;
    const double above = from_top[k] - total;
    const double below = static_cast<double>(running) - total;
    const double difference = above - below;
    pairs.add(total * above);
    spread.add(total * (difference * difference));
    if (total > 0) ++terms.positive;
  }
  terms.pairs = pairs.value();
  terms.spread = spread.value();
  return terms;
}

// Totals of one: sum of (m - 1 - k) and of (m - 1 - 2k)^2 over k < m.
MarginTerms unit_margin_terms(std::int64_t count) {
  const long double m = static_cast<long double>(count);
  MarginTerms terms;
  terms.pairs = static_cast<double>(m * (m - 1) / 2);
  terms.spread = static_cast<double>(m * (m * m - 1) / 3);
  terms.positive = count;
  return terms;
}

}  // namespace brismolt
