// Where the total weight of each tie block goes when a sort of the statistic
// finds them for the test's null moments, which need them and would
// otherwise sort again.
#ifndef BRISMOLT_TIE_TOTALS_SINK_H
#define BRISMOLT_TIE_TOTALS_SINK_H

#include <cstddef>
#include <vector>

#include "common/tie_block_sweep.h"

namespace brismolt {

class TieTotalsSink {
 public:
  virtual ~TieTotalsSink() = default;

  // The next blocks' totals, in increasing order of the value.
  virtual void add_totals(const double* totals, std::size_t count) = 0;

  void add_total(double total) { add_totals(&total, 1); }

  // One bucket's items, sorted (stably: tied items in order of position);
  // weight_of(item) is the item's weight. Equal values never span buckets,
  // so that each block is summed here whole, in order of position; a
  // bucket's totals are handed over together.
  template <typename Item, typename WeightOf>
  void add_bucket(const Item* items, std::size_t count, WeightOf&& weight_of) {
    bucket_totals_.resize(count);
    std::size_t blocks = 0;
    for (std::size_t start = 0; start < count;) {
      const std::size_t end = tie_block_end(items, start, count);
      double total = 0;
      for (std::size_t k = start; k < end; ++k) total += weight_of(items[k]);
      bucket_totals_[blocks++] = total;
      start = end;
    }
    add_totals(bucket_totals_.data(), blocks);
  }

 private:
  std::vector<double> bucket_totals_;
};

// The totals kept, in order.
class TieTotalsVector final : public TieTotalsSink {
 public:
  explicit TieTotalsVector(std::vector<double>& totals) : totals_(totals) { totals_.clear(); }
  void add_totals(const double* totals, std::size_t count) override {
    totals_.insert(totals_.end(), totals, totals + count);
  }

 private:
  std::vector<double>& totals_;
};

}  // namespace brismolt

#endif
