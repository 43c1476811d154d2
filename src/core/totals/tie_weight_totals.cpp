#include "tie_weight_totals.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <memory>
#include <utility>

#include "common/order_preserving_key.h"

namespace brismolt {

namespace {

struct KeyedWeight {
  std::uint64_t key;
  double weight;
};

constexpr int kDigitBits = 16;
constexpr int kDigits = 64 / kDigitBits;
constexpr std::size_t kBuckets = std::size_t{1} << kDigitBits;

std::size_t digit_of(std::uint64_t key, int digit) {
  return static_cast<std::size_t>(key >> (digit * kDigitBits)) & (kBuckets - 1);
}

// Least significant digit first, which keeps equal keys in the order of
// their positions; a digit on which every key agrees costs no pass. Returns
// the buffer that holds the sorted items.
KeyedWeight* radix_sort(KeyedWeight* items, KeyedWeight* scratch, std::size_t count) {
  std::vector<std::array<std::size_t, kBuckets>> counts(kDigits);
  for (auto& histogram : counts) histogram.fill(0);
  for (std::size_t k = 0; k < count; ++k) {
    for (int digit = 0; digit < kDigits; ++digit) {
      ++counts[digit][digit_of(items[k].key, digit)];
    }
  }
  for (int digit = 0; digit < kDigits; ++digit) {
    auto& histogram = counts[digit];
    if (histogram[digit_of(items[0].key, digit)] == count) continue;
    std::size_t offset = 0;
    for (auto& bucket : histogram) {
      const std::size_t size = bucket;
      bucket = offset;
      offset += size;
    }
    for (std::size_t k = 0; k < count; ++k) {
      scratch[histogram[digit_of(items[k].key, digit)]++] = items[k];
    }
    std::swap(items, scratch);
  }
  return items;
}

// Few distinct values, the usual case for measurements recorded to a fixed
// precision, are summed in a small open-addressing table that stays in
// cache; a table that fills up gives way to the sort. Each slot adds its
// weights in order of position, as the stable sort does, so both give the
// same totals.
constexpr int kMostTableBits = 16;
// No value but a NaN has this key, and NaN never enters the table.
constexpr std::uint64_t kEmptySlot = 0;

bool totals_by_hashing(std::size_t n, const double* values, const double* weights,
                       std::vector<double>& totals) {
  // At most half full: twice the observations, up to the largest table.
  int table_bits = 4;
  while (table_bits < kMostTableBits && (std::size_t{1} << table_bits) < 2 * n) ++table_bits;
  const std::size_t slots = std::size_t{1} << table_bits;
  const std::size_t most_distinct = slots / 2;
  std::vector<std::uint64_t> keys(slots, kEmptySlot);
  std::vector<double> sums(slots, 0.0);
  std::size_t distinct = 0;
  for (std::size_t k = 0; k < n; ++k) {
    if (std::isnan(values[k])) continue;
    const std::uint64_t key = order_preserving_key(values[k]);
    std::size_t slot =
        static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> (64 - table_bits));
    while (keys[slot] != key && keys[slot] != kEmptySlot) slot = (slot + 1) & (slots - 1);
    if (keys[slot] == kEmptySlot) {
      if (++distinct > most_distinct) return false;
      keys[slot] = key;
    }
    sums[slot] += weights[k];
  }
  std::vector<std::pair<std::uint64_t, double>> occupied;
  occupied.reserve(distinct);
  for (std::size_t slot = 0; slot < slots; ++slot) {
    if (keys[slot] != kEmptySlot) occupied.emplace_back(keys[slot], sums[slot]);
  }
  std::sort(occupied.begin(), occupied.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& entry : occupied) totals.push_back(entry.second);
  return true;
}

}  // namespace

std::vector<double> tie_weight_totals(std::int32_t n, const double* values,
                                      const double* weights) {
  std::vector<double> totals;
  if (n <= 0) return totals;
  const std::size_t size = static_cast<std::size_t>(n);
  if (totals_by_hashing(size, values, weights, totals)) return totals;
  totals.clear();
  std::unique_ptr<KeyedWeight[]> items(new KeyedWeight[size]);
  std::unique_ptr<KeyedWeight[]> scratch(new KeyedWeight[size]);
  std::size_t count = 0;
  for (std::size_t k = 0; k < size; ++k) {
    if (std::isnan(values[k])) continue;
    items[count++] = {order_preserving_key(values[k]), weights[k]};
  }
  if (count == 0) return totals;

  const KeyedWeight* sorted = radix_sort(items.get(), scratch.get(), count);
  double total = 0;
  for (std::size_t k = 0; k < count; ++k) {
    if (k > 0 && sorted[k].key != sorted[k - 1].key) {
      totals.push_back(total);
      total = 0;
    }
    total += sorted[k].weight;
  }
  totals.push_back(total);
  return totals;
}

}  // namespace brismolt
