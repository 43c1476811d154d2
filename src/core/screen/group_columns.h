// A screen's group columns made ready for the sweeps, on the worker threads.
#ifndef BRISMOLT_GROUP_COLUMNS_H
#define BRISMOLT_GROUP_COLUMNS_H

#include <cstdint>
#include <vector>

#include "interrupt_poll.h"
#include "screen/pair_sweep.h"
#include "trend_screen.h"

namespace brismolt {

// Each column's labels with their range. A sweep holds one total per value
// in the range, so a column whose labels spread over more than max(n, 64)
// values (identifiers, or doses coded in thousands) is given labels of its
// own, 0, 1, ... in the same order; then resetting the totals never costs
// more than the sweep.
class GroupColumns {
 public:
  // Reads the columns on `threads` threads while the calling thread answers
  // `poll`. May throw std::bad_alloc, and whatever `poll` throws.
  GroupColumns(const ScreenColumns& columns, std::int32_t threads, InterruptPoll poll);

  const GroupColumn& operator[](std::int64_t group) const {
    return columns_[static_cast<std::size_t>(group)];
  }

 private:
  std::vector<GroupColumn> columns_;
  // Empty but for the columns given labels of their own.
  std::vector<std::vector<std::int32_t>> dense_labels_;
};

}  // namespace brismolt

#endif
