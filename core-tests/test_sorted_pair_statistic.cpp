/*
 * Holds the sort path to the plain loop's result, bit for bit, wherever it accepts the weights,
 * and to an empty optional where it must decline. The weight exponent is tested first, by itself,
 * and then the statistic at each bound on the weights. Random tables follow: small ones judged by
 * the naive reference, larger and skewed ones by the loop. The last test feeds unrestricted
 * weights through the dispatcher, whose forced and automatic paths must both give the loop's
 * result.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "loop/plain_pair_loop.h"
#include "naive_pair_statistic.h"
#include "random_cases.h"
#include "sort/exact_integer_weights.h"
#include "sort/sorted_pair_statistic.h"
#include "weighted_pair_statistic.h"

namespace {

using brismolt_test::PairCase;
using brismolt_test::same_bits;

constexpr double inf = std::numeric_limits<double>::infinity();
const double nan = std::numeric_limits<double>::quiet_NaN();

// A NaN matches a NaN whatever its bits, since its sign and payload may depend on the order of
// operations. Every other result must pass same_bits.
bool same_result(double got, double expected) {
  return same_bits(got, expected) || (std::isnan(got) && std::isnan(expected));
}

// An empty optional means that the weights were declined, so callers must test it before
// dereferencing. The row count comes from the values, so groups and weights must hold at least as
// many entries.
std::optional<double> sorted_of(const PairCase& c) {
  return brismolt::sorted_pair_statistic(static_cast<std::int32_t>(c.values.size()),
                                         c.values.data(), c.groups.data(),
                                         c.weights.data());
}

double plain_of(const PairCase& c) {
  return brismolt::plain_pair_loop(static_cast<std::int32_t>(c.values.size()),
                                   c.values.data(), c.groups.data(), c.weights.data(),
                                   nullptr);
}

// Unlike sorted_of, this returns a plain double even for weights that the sort declines, so it can
// be compared with the loop on any input.
double forced_sort_of(const PairCase& c) {
  return brismolt::weighted_pair_statistic_with(
      brismolt::StatisticPath::sort, static_cast<std::int32_t>(c.values.size()),
      c.values.data(), c.groups.data(), c.weights.data(), nullptr);
}

// The exponent e is the smallest for which every weight times 2^e is an integer: {0.5, 0.25, 1}
// gives 2, as 0.25 * 4 = 1, and {6, 4} gives -1, leaving 3 and 2. With no nonzero weight it is 0.
std::optional<int> exponent_of(const std::vector<double>& weights) {
  return brismolt::exact_integer_weight_exponent(static_cast<std::int32_t>(weights.size()),
                                                 weights.data());
}

struct ExponentCase {
  std::string name;
  std::vector<double> weights;
  // Empty when the weights have to be refused.
  std::optional<int> expected;
};

TEST(ExactIntegerWeights, ExponentAndBounds) {
  const double two26 = std::ldexp(1.0, 26);
  // The bound of 2^26 applies to the sum of magnitudes after scaling, not to the weights as given.
  // In the case of 2^25 + 1 and 0.5, the half forces e = 1, the scaled weights become 2^26 + 2 and
  // 1, and their sum passes the bound although the plain sum is far below it.
  const std::vector<ExponentCase> cases = {
      {"no weights", {}, 0},
      {"only zeros", {0.0, -0.0}, 0},
      {"unit", {1, 1, 1}, 0},
      {"negative integers", {3, -5, 0}, 0},
      {"dyadic", {0.5, 0.25, 1}, 2},
      {"even integers scale down", {6, 4}, -1},
      {"sum exactly 2^26", {two26 - 1, 1}, 0},
      {"sum 2^26 over negative weights", {-(two26 - 1), -1}, 0},
      {"sum just past 2^26", {two26 - 1, 2}, std::nullopt},
      {"one weight just past 2^26", {two26 + 1}, std::nullopt},
      {"sum exactly 2^26 in halves", {0.5, two26 / 2 - 0.5}, 1},
      {"sum just past 2^26 in halves", {0.5, two26 / 2 - 0.5, 0.5}, std::nullopt},
      {"a fraction rescales an earlier sum past 2^26", {two26 / 2 + 1, 0.5}, std::nullopt},
      {"smallest unit still a subnormal", {std::ldexp(1.0, -536), std::ldexp(3.0, -536)}, 536},
      {"smallest unit just below the subnormals", {std::ldexp(1.0, -537)}, std::nullopt},
      {"subnormal weight", {std::numeric_limits<double>::denorm_min()}, std::nullopt},
      {"largest sum that cannot overflow", {std::ldexp(1.0, 511), std::ldexp(1.0, 511)}, -511},
      {"sum just past overflow", {std::ldexp(1.0, 511), std::ldexp(1.0, 511),
                                  std::ldexp(1.0, 511)}, std::nullopt},
      {"huge weight", {std::numeric_limits<double>::max()}, std::nullopt},
      {"infinite weight", {1, inf}, std::nullopt},
      {"NaN weight", {nan, 1}, std::nullopt},
      {"not dyadic", {0.1}, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(exponent_of(c.weights), c.expected) << c.name;
  }
}

// Inputs at and just past each bound, where a wrong exponent would give
// other bits than the loop: the sort path declines exactly past the bound,
// and the forced sort path still returns the loop's bits.
TEST(SortedPairStatistic, DeclinesPastEachBoundAndTheLoopAnswers) {
  const double two26 = std::ldexp(1.0, 26);
  const double tiny536 = std::ldexp(1.0, -536);
  const double tiny537 = std::ldexp(1.0, -537);
  const double huge = std::ldexp(1.0, 511);
  struct BoundCase {
    std::string name;
    PairCase input;
    // Whether sorted_pair_statistic must return a value; the forced path has to match the loop
    // either way.
    bool sortable;
  };
  // The sum of the weights alone does not decide. For 2^26 - 2, 2 and 1 it is 2^26 + 1, past the
  // bound, but the three products add up to 3 * 2^26 - 4, so D = 6 * 2^26 - 8, far below 2^53, and
  // the table stays sortable.
  const std::vector<BoundCase> cases = {
      // The loop halves 2^-1072 on the tie exactly, but rounds 2^-1075 to 0.
      {"tie of 2^-536 weights", {{1, 1, 2}, {1, 2, 3}, {tiny536, tiny536, tiny536}}, true},
      {"tie of 2^-537 weights", {{1, 1, 2}, {1, 2, 3}, {tiny537, tiny537, tiny537}}, false},
      // Two weights of 2^511 make one pair of 2^1022; three make an overflow.
      {"largest safe weights", {{1, 2}, {1, 2}, {huge, huge}}, true},
      {"three huge weights overflow", {{1, 2, 3}, {1, 2, 3}, {huge, huge, huge}}, false},
      {"weight sum 2^26", {{1, 2, 3}, {1, 2, 3}, {two26 - 2, 1, 1}}, true},
      // Past 2^26, weights of one sign are sortable while the doubled total
      // D fits 53 bits; mixed signs are not.
      {"weight sum past 2^26 of one sign", {{1, 2, 3}, {1, 2, 3}, {two26 - 2, 2, 1}}, true},
      {"weight sum past 2^26 of one sign, negative",
       {{1, 2, 3}, {1, 2, 3}, {-(two26 - 2), -2, -1}}, true},
      {"weight sum past 2^26 of mixed signs", {{1, 2, 3}, {1, 2, 3}, {two26 - 2, -2, 1}}, false},
      // (2^26 + 1)^2 / 2 takes all 53 bits: D = 2^52 + 2^27 + 1.
      {"tie whose D fills the significand",
       {{1, 1}, {1, 2}, {two26 + 1, two26 + 1}}, true},
      // Three such products sum to 55 bits, which the loop rounds.
      {"products whose sum the loop rounds",
       {{1, 2, 3}, {1, 2, 3}, {two26 + 1, two26 + 1, two26 + 1}}, false},
      {"weight sum past 2^26 with rounding",
       {{1, 2, 3}, {1, 2, 3}, {two26 * 4 + 1, two26 * 4 + 3, 1}}, false},
      {"one-sign sum past 2^31", {{1, 1}, {1, 2}, {two26 * 16 + 1, two26 * 16 + 1}}, false},
  };
  for (const auto& c : cases) {
    const std::optional<double> sorted = sorted_of(c.input);
    const double loop = plain_of(c.input);
    // Checked in both directions: declining a sortable table fails here just as accepting one past
    // its bound does.
    EXPECT_EQ(sorted.has_value(), c.sortable) << c.name;
    if (sorted) {
      EXPECT_TRUE(same_result(*sorted, loop)) << c.name;
    }
    EXPECT_TRUE(same_result(forced_sort_of(c.input), loop)) << c.name;
  }
}

// Many small random tables with every special value but sortable weights,
// against the naive reference.
TEST(SortedPairStatistic, MatchesNaiveReferenceOnSmallTables) {
  std::mt19937_64 rng(7301);
  for (int trial = 0; trial < 100000; ++trial) {
    PairCase c = brismolt_test::random_case(rng, 40);
    // Replacing the weights is what allows the assertion below that the sort never declines; the
    // values and groups keep their special cases.
    c.weights = brismolt_test::sortable_weights(rng, c.groups.size());
    // As trial is a multiple of 4 here, the label count runs through the odd numbers from 1 to 49,
    // so a single group, which has no pairs, is included.
    if (trial % 4 == 0) {
      c.groups = brismolt_test::scattered_labels(rng, c.groups.size(),
                                                 1 + static_cast<int>(trial % 50));
    }
    const std::size_t n = c.values.size();
    // Groups and weights are cut to the number of values, so that the reference sees the same n
    // rows that sorted_of passes on.
    const double expected = brismolt_test::naive_pair_statistic(
        c.values, {c.groups.begin(), c.groups.begin() + n},
        {c.weights.begin(), c.weights.begin() + n});
    const std::optional<double> got = sorted_of(c);
    ASSERT_TRUE(got.has_value()) << "trial " << trial;
    ASSERT_TRUE(same_result(*got, expected))
        << "trial " << trial << ", n " << n << ": got " << *got << ", expected "
        << expected;
  }
}

struct LargeShape {
  std::string name;
  int n;
  int distinct_values;  // 0: continuous
  int groups;
  // When false, labels are drawn uniformly from 1 to groups.
  bool scattered_labels;
};

PairCase large_case(std::mt19937_64& rng, const LargeShape& shape) {
  PairCase c;
  std::uniform_real_distribution<double> uniform(-5, 5);
  std::vector<double> levels;
  for (int k = 0; k < shape.distinct_values; ++k) levels.push_back(uniform(rng));
  // About one value in fifty is replaced by one of these. Even the shape with a single level
  // therefore also meets NaN, both infinities and zeros of either sign, which tie with each other.
  const std::vector<double> specials = {nan, inf, -inf, 0.0, -0.0};
  for (int i = 0; i < shape.n; ++i) {
    // With no levels a fresh value is drawn each time, which also keeps pick from being called on
    // an empty vector.
    double v = shape.distinct_values > 0 ? brismolt_test::pick(rng, levels) : uniform(rng);
    if (std::uniform_int_distribution<int>(0, 49)(rng) == 0) v = brismolt_test::pick(rng, specials);
    c.values.push_back(v);
  }
  if (shape.scattered_labels) {
    c.groups = brismolt_test::scattered_labels(rng, shape.n, shape.groups);
  } else {
    for (int i = 0; i < shape.n; ++i) {
      c.groups.push_back(std::uniform_int_distribution<int>(1, shape.groups)(rng));
    }
  }
  c.weights = brismolt_test::sortable_weights(rng, shape.n);
  return c;
}

// Sizes around the bucket and piece boundaries, few and many values and
// labels, so that both ways of summing and every rank structure run.
TEST(SortedPairStatistic, MatchesTheLoopOnLargerTables) {
  // The names say which structure a shape is meant to reach, but the assertions compare results
  // only. When a threshold in the sort moves, the sizes beside it, such as 24 and 25 or 1024 and
  // 1025, must be moved by hand.
  const std::vector<LargeShape> shapes = {
      {"one bucket", 24, 0, 3, false},
      {"just past the insertion sort", 25, 0, 3, false},
      {"two buckets", 1024, 0, 5, false},
      {"just past two buckets", 1025, 0, 5, false},
      {"many buckets", 4099, 0, 10, false},
      {"few values, hashed", 3000, 7, 4, false},
      {"values just past the hashed levels", 3000, 94, 4, false},
      {"all tied", 2000, 1, 6, false},
      {"sixteen groups", 3000, 0, 16, false},
      {"thirty-two groups", 3000, 40, 32, false},
      {"Fenwick tree", 3000, 0, 300, false},
      {"scattered labels", 3000, 0, 40, true},
      {"a label per observation", 2500, 0, 2500, true},
      {"dense ties over many labels", 3000, 30, 200, true},
  };
  // One generator serves all shapes and repeats, so inserting a shape changes the tables of those
  // after it.
  std::mt19937_64 rng(99);
  for (const auto& shape : shapes) {
    for (int repeat = 0; repeat < 3; ++repeat) {
      const PairCase c = large_case(rng, shape);
      const std::optional<double> got = sorted_of(c);
      ASSERT_TRUE(got.has_value()) << shape.name;
      const double expected = plain_of(c);
      EXPECT_TRUE(same_result(*got, expected))
          << shape.name << ": got " << *got << ", expected " << expected;
    }
  }
}

// Values clustered over many binades and at the extremes of the doubles, so
// that the buckets are uneven and the in-bucket sort recurses deeply.
TEST(SortedPairStatistic, MatchesTheLoopOnSkewedValues) {
  std::mt19937_64 rng(4242);
  for (int repeat = 0; repeat < 6; ++repeat) {
    PairCase c;
    const int n = 3000;
    for (int i = 0; i < n; ++i) {
      // Drawing the exponent uniformly spreads the magnitudes evenly over the binades, from the
      // subnormals up to just below 2^1024, so no value overflows.
      const int exponent = std::uniform_int_distribution<int>(-1074, 1023)(rng);
      double v = std::ldexp(std::uniform_real_distribution<double>(1, 2)(rng), exponent);
      // Even repeats use only 0 to 50 times the smallest subnormal, which gives many ties packed
      // into a tiny interval.
      if (repeat % 2 == 0) v = std::ldexp(1.0, -1074) * std::uniform_int_distribution<int>(0, 50)(rng);
      if (std::uniform_int_distribution<int>(0, 1)(rng)) v = -v;
      // Assigned after the sign flip, so it is always the positive maximum. In even repeats these
      // 31 rows stretch the range over all the doubles while the rest crowd next to zero.
      if (i % 97 == 0) v = std::numeric_limits<double>::max();
      c.values.push_back(v);
      // Labels may be zero or negative here, since only their order matters to the statistic.
      c.groups.push_back(std::uniform_int_distribution<int>(-3, 3)(rng));
    }
    c.weights = brismolt_test::sortable_weights(rng, n);
    const std::optional<double> got = sorted_of(c);
    ASSERT_TRUE(got.has_value());
    EXPECT_TRUE(same_result(*got, plain_of(c))) << "repeat " << repeat;
  }
}

TEST(SortedPairStatistic, DispatcherFallsBackOnOtherWeights) {
  std::mt19937_64 rng(5);
  for (int trial = 0; trial < 2000; ++trial) {
    // These weights are left as random_case draws them, without the replacement by sortable ones
    // made in the tests above.
    const PairCase c = brismolt_test::random_case(rng, 60);
    const double loop = plain_of(c);
    EXPECT_TRUE(same_result(forced_sort_of(c), loop)) << "trial " << trial;
    const double automatic = brismolt::weighted_pair_statistic_with(
        brismolt::StatisticPath::automatic, static_cast<std::int32_t>(c.values.size()),
        c.values.data(), c.groups.data(), c.weights.data(), nullptr);
    EXPECT_TRUE(same_result(automatic, loop)) << "trial " << trial;
  }
}

}  // namespace
