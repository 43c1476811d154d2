/*
 * Decides what infinite and NaN weights do to the sum without multiplying anything. Rows are
 * sorted by value and each weight is reduced to a one-bit class; a sweep through the ties keeps,
 * per group rank, the set of classes seen so far. Each item is then paired with the set below its
 * rank, and the kinds of product found are gathered in flags that are turned into an answer only
 * after the last block.
 */
#include "rounded/nonfinite_weight_pairs.h"

#include <cmath>
#include <limits>

#include "common/fenwick_tree.h"
#include "common/sorted_by_value.h"
#include "common/tie_block_sweep.h"

namespace brismolt {

namespace {

// One bit per class, so a set of classes fits a byte and sets merge by OR. kMinusFinite has to
// stay the highest bit, as the loop in add_products() ends there.
enum WeightClass : std::uint8_t {
  kNotANumber = 1,
  kPlusInfinity = 2,
  kMinusInfinity = 4,
  kZero = 8,
  kPlusFinite = 16,
  kMinusFinite = 32,
};

WeightClass class_of(double weight) {
  if (std::isnan(weight)) return kNotANumber;
  if (std::isinf(weight)) return weight > 0 ? kPlusInfinity : kMinusInfinity;
  if (weight == 0) return kZero;
  return weight > 0 ? kPlusFinite : kMinusFinite;
}

struct ClassedItem {
  std::uint64_t key;
  std::int32_t rank;
  WeightClass weight_class;
};

// The classes seen below each rank: a Fenwick tree under OR, which needs no
// inverse because classes are only ever added.
struct Union {
  void operator()(std::uint8_t& into, std::uint8_t from) const { into |= from; }
};
using RankClassSets = FenwickTree<std::uint8_t, Union>;

struct ProductKinds {
  bool not_a_number = false;
  bool plus_infinity = false;
  bool minus_infinity = false;
};

// Marks the products of class a with each class in `others`. With a = 2 (+Inf) and others = 40
// (zero and minus finite), bit 8 gives Inf * 0, a NaN, and bit 32 gives a product of -Inf. Finite
// products leave no mark.
void add_products(WeightClass a, std::uint8_t others, ProductKinds* kinds) {
  for (std::uint8_t bit = 1; bit <= kMinusFinite; bit = static_cast<std::uint8_t>(bit << 1)) {
    if ((others & bit) == 0) continue;
    const std::uint8_t pair = static_cast<std::uint8_t>(a | bit);
    const bool has_infinity = (pair & (kPlusInfinity | kMinusInfinity)) != 0;
    // Tested before the infinite case, since NaN times infinity is NaN too.
    if ((pair & kNotANumber) != 0 || (has_infinity && (pair & kZero) != 0)) {
      kinds->not_a_number = true;
    } else if (has_infinity) {
      const bool a_negative = (a & (kMinusInfinity | kMinusFinite)) != 0;
      const bool b_negative = (bit & (kMinusInfinity | kMinusFinite)) != 0;
      (a_negative != b_negative ? kinds->minus_infinity : kinds->plus_infinity) = true;
    }
  }
}

}  // namespace

std::optional<double> nonfinite_weight_pairs(std::int32_t n, const double* values,
                                             const GroupRanks& ranks,
                                             const double* weights,
                                             InterruptPoll poll) {
  const SortedItems<ClassedItem> sorted = sorted_by_value<ClassedItem>(
      n > 0 ? static_cast<std::size_t>(n) : 0, values,
      [&](std::size_t i, std::uint64_t key) {
        const auto row = static_cast<std::int32_t>(i);
        return ClassedItem{key, ranks.rank_of(row), class_of(weights[i])};
      },
      poll);
  const ClassedItem* const items = sorted.items.get();
  const std::size_t count = sorted.count;

  // Ties contribute half a product, so each block of equal values is
  // inserted before any of it is queried: the first query is empty.
  RankClassSets seen(ranks.count());
  ProductKinds kinds;
  for_each_tie_block(items, count, poll, [&](std::size_t start, std::size_t end) {
    query_insert_query(
        start, end, [](std::size_t) {},
        [&](std::size_t k) { seen.insert(items[k].rank, items[k].weight_class); },
        [&](std::size_t k) {
          // Only strictly lower ranks are read, so rows of one group never pair with each other.
          add_products(items[k].weight_class, seen.below(items[k].rank), &kinds);
        });
  });
  // Infinities of both signs cancel to NaN, so this test must precede the single-sign returns.
  if (kinds.not_a_number || (kinds.plus_infinity && kinds.minus_infinity)) {
    return std::numeric_limits<double>::quiet_NaN();
  }
  if (kinds.plus_infinity) return std::numeric_limits<double>::infinity();
  if (kinds.minus_infinity) return -std::numeric_limits<double>::infinity();
  return std::nullopt;
}

}  // namespace brismolt
