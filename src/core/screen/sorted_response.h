// One response column sorted once for all the group columns it is tested
// against.
#ifndef BRISMOLT_SORTED_RESPONSE_H
#define BRISMOLT_SORTED_RESPONSE_H

#include <cstdint>
#include <vector>

#include "screen/screen_moments.h"
#include "trend_screen.h"

namespace brismolt {

// The rows a response column can use (response and weight present, weight
// positive: a zero weight adds nothing to S or to any total) in increasing
// order of the response, equal responses in order of position, with the tie
// terms over all of them.
class SortedResponse {
 public:
  static constexpr std::int32_t kNone = -1;

  // Sorts column `response` unless it is the one already held. May throw
  // std::bad_alloc.
  void sort(const ScreenColumns& columns, std::int32_t response);

  std::int32_t response() const { return response_; }
  const std::vector<std::int32_t>& positions() const { return positions_; }
  // Where each run of equal responses ends, in the sorted order.
  const std::vector<std::int32_t>& tie_ends() const { return tie_ends_; }
  bool untied() const { return tie_ends_.size() == positions_.size(); }
  // The weights in the sorted order (one each without weights).
  const std::vector<double>& weights() const { return weights_; }
  // The terms of the tie totals when every row is in the test.
  const MarginTerms& tie_terms() const { return tie_terms_; }

 private:
  struct Item {
    std::uint64_t key;
    std::int32_t position;
  };

  std::int32_t response_ = kNone;
  std::vector<std::int32_t> positions_;
  std::vector<std::int32_t> tie_ends_;
  std::vector<double> weights_;
  std::vector<double> tie_totals_;
  MarginTerms tie_terms_;
  std::vector<Item> items_;
  std::vector<Item> scratch_;
};

}  // namespace brismolt

#endif
