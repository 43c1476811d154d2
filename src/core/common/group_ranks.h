// Group labels are arbitrary int32 values; the sort path needs them as dense
// ranks 0 .. count - 1 in label order.
#ifndef BRISMOLT_GROUP_RANKS_H
#define BRISMOLT_GROUP_RANKS_H

#include <cstdint>
#include <memory>

#include "common/interrupt_poll.h"
#include "common/thread_split.h"

namespace brismolt {

class GroupRanks {
 public:
  // Reads the first n labels, polling between blocks of them, on the
  // split's threads. May throw std::bad_alloc, and whatever `poll` throws.
  GroupRanks(std::int32_t n, const std::int32_t* groups, InterruptPoll poll = nullptr,
             const ThreadSplit& split = ThreadSplit{});

  // The number of distinct labels.
  std::int32_t count() const { return count_; }

  std::int32_t rank_of(std::int32_t i) const {
    if (by_label_) {
      return table_[static_cast<std::uint32_t>(groups_[i]) -
                    static_cast<std::uint32_t>(lowest_label_)];
    }
    return table_[i];
  }

 private:
  void rank_by_label(std::int32_t n, std::uint32_t span, InterruptPoll poll,
                     const ThreadSplit& split);
  void rank_by_sorting(std::int32_t n, InterruptPoll poll);

  const std::int32_t* groups_;
  std::int32_t lowest_label_ = 0;
  std::int32_t count_ = 0;
  // Labels close together (the usual case) index a table of ranks by label;
  // otherwise the table holds each observation's rank.
  bool by_label_ = true;
  std::unique_ptr<std::int32_t[]> table_;
};

}  // namespace brismolt

#endif
