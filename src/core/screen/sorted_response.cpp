/*
 * Filters a column's usable rows, radix-sorts them by an integer key, then walks the result once
 * to fill the parallel position and weight arrays and the end and total of each tie run.
 */
#include "common/no_fp_contraction.h"

#include "screen/sorted_response.h"

#include <cmath>
#include <cstddef>

#include "common/order_preserving_key.h"
#include "common/radix_sort.h"

namespace brismolt {

void SortedResponse::sort(const ScreenColumns& columns, std::int32_t response) {
  if (response == response_) return;
  // Nothing counts as held until the last line, so a sort that throws midway is redone on the next
  // call, not taken for finished.
  response_ = kNone;
  const std::size_t n = static_cast<std::size_t>(columns.n);
  const double* values = columns.responses + static_cast<std::size_t>(response) * n;
  items_.clear();
  for (std::size_t k = 0; k < n; ++k) {
    if (std::isnan(values[k])) continue;
    // The negated test drops a NaN weight too.
    if (columns.weights != nullptr && !(columns.weights[k] > 0)) continue;
    items_.push_back({order_preserving_key(values[k]), static_cast<std::int32_t>(k)});
  }
  scratch_.resize(items_.size());
  const Item* sorted = radix_sort(items_.data(), scratch_.data(), items_.size());

  positions_.clear();
  tie_ends_.clear();
  weights_.clear();
  tie_totals_.clear();
  double tie_total = 0;
  for (std::size_t k = 0; k < items_.size(); ++k) {
    // A new key closes the run before it: responses 1, 1, 3 with weights 2, 1, 4 push end 2 and
    // total 3 here; the last run is closed after the loop.
    if (k > 0 && sorted[k].key != sorted[k - 1].key) {
      tie_ends_.push_back(static_cast<std::int32_t>(k));
      tie_totals_.push_back(tie_total);
      tie_total = 0;
    }
    const std::int32_t position = sorted[k].position;
    const double weight = columns.weights != nullptr ? columns.weights[position] : 1.0;
    positions_.push_back(position);
    weights_.push_back(weight);
    tie_total += weight;
  }
  if (!items_.empty()) {
    tie_ends_.push_back(static_cast<std::int32_t>(items_.size()));
    tie_totals_.push_back(tie_total);
  }
  tie_terms_ = margin_terms(tie_totals_);
  response_ = response;
}

}  // namespace brismolt
