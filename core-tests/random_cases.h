// Random inputs for differential tests: small pools of values, labels and
// weights that mix ordinary numbers with every special value the statistic
// must handle (NaN, infinities, signed zeros, subnormals, the smallest label),
// so that ties, NaN products and label extremes come up often.
#ifndef BRISMOLT_RANDOM_CASES_H
#define BRISMOLT_RANDOM_CASES_H

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace brismolt_test {

struct PairCase {
  std::vector<double> values;
  std::vector<std::int32_t> groups;   // may be longer than values
  std::vector<double> weights;        // may be longer than values
};

inline bool same_bits(double a, double b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

template <typename T>
T pick(std::mt19937_64& rng, const std::vector<T>& pool) {
  return pool[std::uniform_int_distribution<std::size_t>(0, pool.size() - 1)(rng)];
}

inline double special_or_ordinary(std::mt19937_64& rng,
                                  const std::vector<double>& specials,
                                  double special_share, double low, double high) {
  if (std::uniform_real_distribution<double>(0, 1)(rng) < special_share) {
    return pick(rng, specials);
  }
  return std::uniform_real_distribution<double>(low, high)(rng);
}

// n values, and n + extra labels and weights from group_pool, each a
// special value with probability special_share; few distinct values make
// ties, continuous ones make none.
inline PairCase random_rows(std::mt19937_64& rng, int n, int extra, double special_share,
                            bool few_values, const std::vector<std::int32_t>& group_pool) {
  constexpr double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double tiny = std::numeric_limits<double>::denorm_min();
  const std::vector<double> value_specials = {nan, inf, -inf, 0.0, -0.0, 1.0, 2.0, tiny};
  const std::vector<double> weight_specials = {nan, inf, -inf, 0.0, -0.0, 1.0, -1.0,
                                               0.5, 3.0, 1e300, tiny};
  PairCase c;
  for (int k = 0; k < n; ++k) {
    double v = special_or_ordinary(rng, value_specials, special_share, -10, 10);
    if (few_values) v = std::floor(v);
    c.values.push_back(v);
  }
  for (int k = 0; k < n + extra; ++k) {
    c.groups.push_back(pick(rng, group_pool));
    c.weights.push_back(special_or_ordinary(rng, weight_specials, special_share, -3, 3));
  }
  return c;
}

// Up to max_n rows, with groups and weights up to two longer, labels from a
// few that include both extremes.
inline PairCase random_case(std::mt19937_64& rng, int max_n) {
  const std::vector<std::int32_t> group_pool = {
      std::numeric_limits<std::int32_t>::min(), -7, 0, 1, 2, 3, 5,
      std::numeric_limits<std::int32_t>::max()};
  const int n = std::uniform_int_distribution<int>(0, max_n)(rng);
  const int extra = std::uniform_int_distribution<int>(0, 2)(rng);
  const double special_share = std::uniform_real_distribution<double>(0, 0.5)(rng);
  const bool few_values = std::uniform_int_distribution<int>(0, 1)(rng) == 1;
  return random_rows(rng, n, extra, special_share, few_values, group_pool);
}

// Exactly n rows, with labels drawn from label_count consecutive ones around
// zero plus the two extremes, so that many groups can be had too.
inline PairCase random_case_of_size(std::mt19937_64& rng, int n, int label_count) {
  std::vector<std::int32_t> group_pool = {std::numeric_limits<std::int32_t>::min(),
                                          std::numeric_limits<std::int32_t>::max()};
  for (int k = 0; k < label_count; ++k) group_pool.push_back(k - label_count / 2);
  const double special_share = std::uniform_real_distribution<double>(0, 0.3)(rng);
  const bool few_values = std::uniform_int_distribution<int>(0, 1)(rng) == 1;
  return random_rows(rng, n, 0, special_share, few_values, group_pool);
}

// Finite weights of both signs spread over a few binades, with distinct
// values: nearly every addition rounds, and no few terms dominate the sum,
// so adding the same terms in another order changes its bits. (Over many
// binades the largest terms swamp the rest, which then matter less.)
inline PairCase order_sensitive_case(std::mt19937_64& rng, int n, int label_count) {
  PairCase c;
  for (int k = 0; k < n; ++k) {
    c.values.push_back(std::uniform_real_distribution<double>(-1, 1)(rng));
    c.groups.push_back(std::uniform_int_distribution<std::int32_t>(0, label_count - 1)(rng));
    // Drawn one statement at a time, as argument order is unspecified.
    const double significand = std::uniform_real_distribution<double>(1, 2)(rng);
    const double magnitude =
        std::ldexp(significand, std::uniform_int_distribution<int>(-3, 3)(rng));
    c.weights.push_back(std::uniform_int_distribution<int>(0, 1)(rng) ? magnitude : -magnitude);
  }
  return c;
}

// Puts the case's labels in nondecreasing order, leaving values and weights.
inline void sort_groups(PairCase& c) {
  std::sort(c.groups.begin(), c.groups.begin() + c.values.size());
}

// Weights the sort path accepts: one shape per case, scaled by a power of two
// from the ends of the accepted range, so that the integer sum and its
// conversion are exercised at their limits as well as in the common cases.
inline std::vector<double> sortable_weights(std::mt19937_64& rng, std::size_t count) {
  const int shape = std::uniform_int_distribution<int>(0, 5)(rng);
  // With at most three fraction bits below, 533 reaches exponent 536.
  const std::vector<int> scales = {0, 0, 0, -2, 3, 500, -480, 533};
  const int scale = pick(rng, scales);
  std::vector<double> weights;
  for (std::size_t k = 0; k < count; ++k) {
    double w = 1;
    switch (shape) {
      case 0: w = 1; break;
      case 1: w = std::uniform_int_distribution<int>(-3, 3)(rng); break;
      case 2: w = std::uniform_int_distribution<int>(0, 8)(rng) * 0.25; break;
      case 3: w = std::uniform_int_distribution<int>(1, 1000)(rng); break;
      case 4: w = std::uniform_int_distribution<int>(-40, 40)(rng) / 8.0; break;
      default: w = (std::uniform_int_distribution<int>(0, 1)(rng) ? -0.0 : 0.0); break;
    }
    weights.push_back(std::ldexp(w, -scale));
  }
  return weights;
}

// Labels from the whole int32 range (so not a small span), with repeats.
inline std::vector<std::int32_t> scattered_labels(std::mt19937_64& rng, std::size_t count,
                                                  int distinct) {
  std::vector<std::int32_t> pool = {std::numeric_limits<std::int32_t>::min(),
                                    std::numeric_limits<std::int32_t>::max()};
  std::uniform_int_distribution<std::int32_t> any_label(
      std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max());
  while (static_cast<int>(pool.size()) < distinct) pool.push_back(any_label(rng));
  std::vector<std::int32_t> labels;
  for (std::size_t k = 0; k < count; ++k) labels.push_back(pick(rng, pool));
  return labels;
}

}  // namespace brismolt_test

#endif
