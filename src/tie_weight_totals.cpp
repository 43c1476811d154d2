/*
 * Sums the weights of equal values and returns one total per distinct value, in increasing key
 * order. NaN values are dropped, the others are paired with a 64-bit key and sorted by it, and
 * each run of equal keys is added up. Ties keep their input order, so each floating-point sum adds
 * its weights in that order.
 */
#include "tie_weight_totals.h"

#include <array>
#include <cmath>
#include <cstddef>
#include <memory>

#include "order_preserving_key.h"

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
  // One read fills all four histograms: the passes only reorder items, so the counts stay valid.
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
    // Counts become start positions: 2, 0, 3 turn into 0, 2, 2.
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
  // After an odd number of passes this is the caller's scratch buffer, so both must outlive the
  // result.
  return items;
}

}  // namespace

std::vector<double> tie_weight_totals(std::int32_t n, const double* values,
                                      const double* weights) {
  std::vector<double> totals;
  if (n <= 0) return totals;
  const std::size_t size = static_cast<std::size_t>(n);
  std::unique_ptr<KeyedWeight[]> items(new KeyedWeight[size]);
  std::unique_ptr<KeyedWeight[]> scratch(new KeyedWeight[size]);
  std::size_t count = 0;
  for (std::size_t k = 0; k < size; ++k) {
    if (std::isnan(values[k])) continue;
    items[count++] = {order_preserving_key(values[k]), weights[k]};
  }
  // radix_sort reads items[0], so it needs at least one item.
  if (count == 0) return totals;

  const KeyedWeight* sorted = radix_sort(items.get(), scratch.get(), count);
  double total = sorted[0].weight;
  for (std::size_t k = 1; k < count; ++k) {
    if (sorted[k].key != sorted[k - 1].key) {
      totals.push_back(total);
      total = 0;
    }
    total += sorted[k].weight;
  }
  // The loop closes a run only when a different key follows, so the last is still open.
  totals.push_back(total);
  return totals;
}

}  // namespace brismolt
