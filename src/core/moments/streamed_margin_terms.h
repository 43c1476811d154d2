// The terms of margin_terms() from totals handed over one at a time, in
// order, with no vector of them: for a sort that finds a large sample's tie
// totals, whose margin would otherwise be stored and read twice.
#ifndef BRISMOLT_MOMENTS_STREAMED_MARGIN_TERMS_H
#define BRISMOLT_MOMENTS_STREAMED_MARGIN_TERMS_H

#include <cstddef>
#include <cstdint>

#include "common/long_double_sum.h"
#include "common/tie_totals_sink.h"
#include "null_moments.h"

namespace brismolt {

// margin_terms() needs the running sum from the top before the first total;
// given the margin's sum, it is that sum less the running sum from the
// bottom, the same long double when every running sum is exact: totals that
// are multiples of one power of two 2^-e whose sum is below 2^64 2^-e (the
// sort path's weights, whose sum is at most 2^31 2^-e).
class StreamedMarginTerms final : public TieTotalsSink {
 public:
  explicit StreamedMarginTerms(double sum) : sum_(sum) {}

  void add_totals(const double* totals, std::size_t count) override {
    for (std::size_t k = 0; k < count; ++k) {
      const double total = totals[k];
      const double from_top = static_cast<double>(sum_ - below_);
      below_ += total;
      const double above = from_top - total;
      const double below = static_cast<double>(below_) - total;
      const double difference = above - below;
      pairs_.add(total * above);
      spread_.add(total * (difference * difference));
      if (total > 0) ++positive_;
    }
  }

  MarginTerms terms() const {
    MarginTerms terms;
    terms.pairs = pairs_.value();
    terms.spread = spread_.value();
    terms.positive = positive_;
    return terms;
  }

 private:
  long double sum_;
  long double below_ = 0;
  LongDoubleSum pairs_;
  LongDoubleSum spread_;
  std::int64_t positive_ = 0;
};

}  // namespace brismolt

#endif
