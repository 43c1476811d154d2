// The distinct values among the observations, numbered as they first turn
// up, in a small open-addressing table of their keys that stays in cache:
// the few-values paths sum per level as they read, and only the levels are
// sorted.
#ifndef BRISMOLT_VALUE_LEVELS_H
#define BRISMOLT_VALUE_LEVELS_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace brismolt {

class ValueLevels {
 public:
  // The level_of() answer once `most_levels` levels are taken.
  static constexpr std::int32_t kFull = -1;

  // Room for `most_levels` levels (at least one) at most half full. May
  // throw std::bad_alloc.
  explicit ValueLevels(std::int32_t most_levels) : most_levels_(most_levels) {
    while ((std::int64_t{1} << slot_bits_) < 2 * std::int64_t{most_levels}) ++slot_bits_;
    slots_.assign(std::size_t{1} << slot_bits_, Slot{kEmptySlot, 0});
  }

  // The level of the value whose order_preserving_key is `key`, numbered
  // from 0 in order of first appearance, or kFull when the key is new and
  // the table holds most_levels levels already.
  std::int32_t level_of(std::uint64_t key) {
    const std::size_t mask = slots_.size() - 1;
    std::size_t slot = static_cast<std::size_t>((key * 0x9E3779B97F4A7C15u) >> (64 - slot_bits_));
    while (slots_[slot].key != key && slots_[slot].key != kEmptySlot) slot = (slot + 1) & mask;
    if (slots_[slot].key == kEmptySlot) {
      if (levels_ == most_levels_) return kFull;
      slots_[slot] = {key, levels_++};
    }
    return slots_[slot].level;
  }

  std::int32_t count() const { return levels_; }

  // (key, level) for every level, in increasing order of the key.
  std::vector<std::pair<std::uint64_t, std::int32_t>> in_key_order() const {
    std::vector<std::pair<std::uint64_t, std::int32_t>> order;
    order.reserve(static_cast<std::size_t>(levels_));
    for (const Slot& slot : slots_) {
      if (slot.key != kEmptySlot) order.emplace_back(slot.key, slot.level);
    }
    std::sort(order.begin(), order.end());
    return order;
  }

 private:
  // No double has this key (NaN has none), so it marks an empty slot.
  static constexpr std::uint64_t kEmptySlot = ~std::uint64_t{0};

  struct Slot {
    std::uint64_t key;
    std::int32_t level;
  };

  std::int32_t most_levels_;
  int slot_bits_ = 1;
  std::int32_t levels_ = 0;
  std::vector<Slot> slots_;
};

}  // namespace brismolt

#endif
