// Buckets of observations by value for the sort paths' scatter: equal values
// share a bucket, and the buckets come in value order.
#ifndef BRISMOLT_VALUE_BUCKETS_H
#define BRISMOLT_VALUE_BUCKETS_H

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "common/interrupt_poll.h"

namespace brismolt {

struct ValueRange {
  std::int32_t count = 0;  // observations with a non-NaN value
  double lowest_finite = INFINITY;
  double highest_finite = -INFINITY;
};

inline ValueRange value_range(std::int32_t n, const double* values,
                              InterruptPoll poll = nullptr) {
  ValueRange range;
  for_each_row(0, n, poll, [values, &range](std::int32_t i) {
    const double value = values[i];
    if (std::isnan(value)) return;
    ++range.count;
    if (std::isinf(value)) return;
    range.lowest_finite = std::min(range.lowest_finite, value);
    range.highest_finite = std::max(range.highest_finite, value);
  });
  return range;
}

// Buckets of equal width in value, not in key: data that fill a range of
// values evenly spread over several binades, whose keys cluster in the top
// ones. Any monotone map keeps equal values together and buckets in order;
// this one is monotone because each rounded step is, and the clamps send the
// infinities (and a NaN from 0 * inf) to the end buckets.
class ValueBuckets {
 public:
  ValueBuckets(const ValueRange& range, int bucket_bits)
      : count_(std::size_t{1} << bucket_bits),
        highest_(static_cast<double>(count_ - 1)) {
    if (range.highest_finite > range.lowest_finite) {
      // Halves, so that the width cannot overflow.
      offset_ = range.lowest_finite * 0.5;
      scale_ = static_cast<double>(count_) /
               (range.highest_finite * 0.5 - offset_);
    }
  }

  std::size_t count() const { return count_; }

  std::size_t of(double value) const {
    double position = (value * 0.5 - offset_) * scale_;
    position = position > 0 ? position : 0;
    position = position < highest_ ? position : highest_;
    // Through the signed type: x86-64 converts a double to it in one step.
    return static_cast<std::size_t>(static_cast<std::int64_t>(position));
  }

 private:
  std::size_t count_;
  double highest_;
  double offset_ = 0;
  double scale_ = 0;
};

}  // namespace brismolt

#endif
