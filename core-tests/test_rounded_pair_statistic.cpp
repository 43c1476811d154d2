#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "exact_real_sum.h"
#include "loop/plain_pair_loop.h"
#include "random_cases.h"
#include "rounded/fixed_point_rounding.h"
#include "rounded_pair_statistic.h"

namespace {

using brismolt_test::ExactRealSum;
using brismolt_test::PairCase;
using brismolt_test::same_bits;

constexpr double inf = std::numeric_limits<double>::infinity();
const double nan = std::numeric_limits<double>::quiet_NaN();

double rounded_of(const PairCase& c) {
  return brismolt::rounded_pair_statistic(static_cast<std::int32_t>(c.values.size()),
                                          c.values.data(), c.groups.data(),
                                          c.weights.data(), nullptr);
}

// The reference: every contributing pair from the definition, its product
// added exactly; non-finite products by IEEE's rules for the exact sum.
struct Reference {
  ExactRealSum twice_exact;
  bool not_a_number = false;
  bool plus_infinity = false;
  bool minus_infinity = false;
};

Reference reference_of(const PairCase& c) {
  Reference r;
  const std::size_t n = c.values.size();
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = 0; j < n; ++j) {
      if (c.groups[i] >= c.groups[j]) continue;
      if (!(c.values[i] <= c.values[j])) continue;
      const double a = c.weights[i];
      const double b = c.weights[j];
      const bool tie = c.values[i] == c.values[j];
      if (std::isfinite(a) && std::isfinite(b)) {
        // Twice the term: the product, or half of it on a tie.
        r.twice_exact.add_product(a, b, tie ? 0 : 1);
      } else if (std::isnan(a) || std::isnan(b) || a == 0 || b == 0) {
        r.not_a_number = true;
      } else {
        ((a < 0) != (b < 0) ? r.minus_infinity : r.plus_infinity) = true;
      }
    }
  }
  return r;
}

::testing::AssertionResult matches_reference(const PairCase& c, double got) {
  const Reference r = reference_of(c);
  bool ok;
  if (r.not_a_number || (r.plus_infinity && r.minus_infinity)) {
    ok = std::isnan(got);
  } else if (r.plus_infinity || r.minus_infinity) {
    ok = same_bits(got, r.plus_infinity ? inf : -inf);
  } else {
    ok = brismolt_test::is_correctly_rounded(r.twice_exact, got);
  }
  if (ok) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "got " << std::hexfloat << got << " for n = "
                                       << c.values.size();
}

// Weights of both signs whose magnitudes are 10^u for u uniform over
// [-decades, decades], and values with ties: products over hundreds of
// binades and cancellation between them.
PairCase wide_weights_case(std::mt19937_64& rng, int n, int labels, double decades) {
  PairCase c;
  std::uniform_real_distribution<double> exponent(-decades, decades);
  for (int k = 0; k < n; ++k) {
    c.values.push_back(std::floor(std::uniform_real_distribution<double>(0, 8)(rng)));
    c.groups.push_back(std::uniform_int_distribution<std::int32_t>(0, labels - 1)(rng));
    const double magnitude = std::pow(10.0, exponent(rng));
    c.weights.push_back(std::uniform_int_distribution<int>(0, 1)(rng) ? magnitude : -magnitude);
  }
  return c;
}

// Each observation has a twin of opposite weight in its group with its
// value, so that the exact sum is zero, then one weight is nudged: the
// result is the nudge's small share of a sum of huge cancelling terms.
PairCase cancelling_case(std::mt19937_64& rng, int pairs, int labels, double decades) {
  PairCase c = wide_weights_case(rng, pairs, labels, decades);
  for (int k = 0; k < pairs; ++k) {
    c.values.push_back(c.values[k]);
    c.groups.push_back(c.groups[k]);
    c.weights.push_back(-c.weights[k]);
  }
  if (std::uniform_int_distribution<int>(0, 3)(rng) != 0) {
    const std::size_t k = std::uniform_int_distribution<std::size_t>(0, c.weights.size() - 1)(rng);
    c.weights[k] = std::nextafter(c.weights[k], inf);
  }
  return c;
}

TEST(RoundedPairStatistic, CorrectlyRoundedOnSmallTablesWithEverySpecialValue) {
  std::mt19937_64 rng(4101);
  for (int trial = 0; trial < 20000; ++trial) {
    const PairCase c = brismolt_test::random_case(rng, 30);
    ASSERT_TRUE(matches_reference(c, rounded_of(c))) << "trial " << trial;
  }
}

// Spans of magnitudes that need one to four limbs and then the run-time
// width, many groups (a deep Fenwick tree), and exact cancellation.
TEST(RoundedPairStatistic, CorrectlyRoundedOverWideMagnitudesAndCancellation) {
  std::mt19937_64 rng(4102);
  const std::vector<double> decades = {0.5, 8, 20, 40, 60, 150, 300};
  for (int trial = 0; trial < 1400; ++trial) {
    const double d = decades[static_cast<std::size_t>(trial) % decades.size()];
    const int labels = trial % 3 == 0 ? 200 : 5;
    const int n = std::uniform_int_distribution<int>(2, 300)(rng);
    const PairCase c = trial % 2 == 0 ? wide_weights_case(rng, n, labels, d)
                                      : cancelling_case(rng, n / 2 + 1, labels, d);
    ASSERT_TRUE(matches_reference(c, rounded_of(c))) << "trial " << trial << ", decades " << d;
  }
}

TEST(RoundedPairStatistic, ExactCancellationGivesPositiveZero) {
  std::mt19937_64 rng(4103);
  for (int trial = 0; trial < 50; ++trial) {
    PairCase c = cancelling_case(rng, 40, 4, 150);
    c.weights.back() = -c.weights[39];
    EXPECT_TRUE(same_bits(rounded_of(c), 0.0)) << "trial " << trial;
  }
}

// Where the loop's additions are all exact, the two agree to the bit.
TEST(RoundedPairStatistic, EqualsTheLoopOnDyadicWeights) {
  std::mt19937_64 rng(4104);
  for (int trial = 0; trial < 20000; ++trial) {
    PairCase c = brismolt_test::random_case(rng, 40);
    c.weights = brismolt_test::sortable_weights(rng, c.groups.size());
    const double loop = brismolt::plain_pair_loop(static_cast<std::int32_t>(c.values.size()),
                                                  c.values.data(), c.groups.data(),
                                                  c.weights.data(), nullptr);
    ASSERT_TRUE(same_bits(rounded_of(c), loop)) << "trial " << trial;
  }
}

// Large enough for many buckets and long tie blocks; real weights with the
// loop's answer as a sanity bound and the exact reference as the judge.
TEST(RoundedPairStatistic, CorrectlyRoundedOnLargerTables) {
  std::mt19937_64 rng(4105);
  for (int trial = 0; trial < 6; ++trial) {
    PairCase c = brismolt_test::order_sensitive_case(rng, 3000, trial % 2 == 0 ? 7 : 900);
    if (trial >= 3) {
      for (double& v : c.values) v = std::round(v * 20);
    }
    const double got = rounded_of(c);
    EXPECT_TRUE(matches_reference(c, got)) << "trial " << trial;
    const double loop = brismolt::plain_pair_loop(3000, c.values.data(), c.groups.data(),
                                                  c.weights.data(), nullptr);
    EXPECT_NEAR(got, loop, 1e-9 * std::fabs(loop)) << "trial " << trial;
  }
}

// Up to 16 groups with weights within 95 bits of each other take packed
// items; one group more, or a wider span (whose sums could overflow the
// packed sweep's), takes the general sweep. Weights
// are odd integers times powers of two pinned to span exactly `span` bits,
// and each case is judged by the reference, then by the general sweep: an
// observation in a new lowest group, its value above all others, is in no
// pair, yet it moves the case to the general sweep (17 groups) or widens
// the span past the packed items' (a weight of 2^120), and must change no bit.
TEST(RoundedPairStatistic, PackedItemsAtTheirLimitsAgreeWithTheGeneralSweep) {
  std::mt19937_64 rng(4107);
  for (const int labels : {2, 4, 5, 8, 12, 13, 16}) {
    for (const int span : {40, 94, 95, 96, 127}) {
      for (int trial = 0; trial < 12; ++trial) {
        PairCase c;
        const int n = std::uniform_int_distribution<int>(3, 120)(rng);
        std::uniform_int_distribution<int> place(0, span - 21);
        for (int k = 0; k < n; ++k) {
          c.values.push_back(std::floor(std::uniform_real_distribution<double>(0, 6)(rng)));
          c.groups.push_back(std::uniform_int_distribution<std::int32_t>(1, labels)(rng));
          const double odd = static_cast<double>(2 * (rng() % (1u << 19)) + 1);
          const double weight = std::ldexp(odd, place(rng));
          c.weights.push_back(rng() % 3 == 0 ? -weight : weight);
        }
        c.weights[0] = rng() % 2 == 0 ? 1.0 : -1.0;
        c.weights[1] = std::ldexp(rng() % 2 == 0 ? 1.0 : -1.0, span - 1);
        const double got = rounded_of(c);
        ASSERT_TRUE(matches_reference(c, got))
            << labels << " groups, span " << span << ", trial " << trial;
        for (const double inert_weight : {3.0, std::ldexp(1.0, 120)}) {
          PairCase general = c;
          general.values.push_back(7);
          general.groups.push_back(0);
          general.weights.push_back(inert_weight);
          ASSERT_TRUE(same_bits(rounded_of(general), got))
              << labels << " groups, span " << span << ", trial " << trial
              << ", inert weight " << inert_weight;
        }
      }
    }
  }
}

TEST(RoundedPairStatistic, NonFiniteWeightsAndResults) {
  const double huge = 1e200;
  const double tiny = 1e-200;
  const double denorm = std::numeric_limits<double>::denorm_min();
  struct Case {
    std::string name;
    PairCase input;
    double expected;
  };
  const std::vector<Case> cases = {
      {"NaN weight in a pair", {{1, 2}, {1, 2}, {nan, 1}}, nan},
      {"NaN weight in no pair", {{2, 1, 3}, {1, 2, 1}, {nan, 1, 2}}, 0},
      {"NaN weight of a NaN response", {{nan, 1, 2}, {1, 1, 2}, {nan, 2, 3}}, 6},
      {"infinity times zero", {{1, 2}, {1, 2}, {inf, 0}}, nan},
      {"infinity times -0 on a tie", {{1, 1}, {1, 2}, {-0.0, inf}}, nan},
      {"infinity in a pair", {{1, 2, 3}, {1, 2, 3}, {inf, 1, 2}}, inf},
      {"minus infinity in a pair", {{1, 2}, {1, 2}, {-inf, 1}}, -inf},
      {"infinity times minus infinity", {{1, 2}, {1, 2}, {inf, -inf}}, -inf},
      {"plus and minus infinite products", {{1, 2, 3}, {1, 2, 3}, {inf, 1, -1}}, nan},
      {"infinite weight in no pair", {{3, 1, 2}, {1, 2, 3}, {inf, 1, 1}}, 1},
      {"finite sum overflows", {{1, 2}, {1, 2}, {huge, huge}}, inf},
      {"finite sum overflows negative", {{1, 2, 3}, {1, 2, 3}, {huge, -huge, 0}}, -inf},
      {"products overflow but cancel", {{1, 2, 3}, {1, 2, 2}, {huge, huge, -huge}}, 0},
      {"product below the subnormals rounds to +0", {{1, 2}, {1, 2}, {-tiny, tiny}}, 0},
      {"half the smallest subnormal is a tie to zero", {{1, 1}, {1, 2}, {denorm, 1}}, 0},
      {"three halves round to even", {{1, 1}, {1, 2}, {3 * denorm, 1}}, 2 * denorm},
      {"infinite responses order normally", {{inf, -inf, inf}, {1, 2, 3}, {2, 3, 5}}, 20},
      {"signed zero responses tie", {{0.0, -0.0}, {1, 2}, {2, 3}}, 3},
      {"one group", {{1, 2}, {4, 4}, {inf, nan}}, 0},
      {"nothing", {{}, {}, {}}, 0},
  };
  for (const auto& c : cases) {
    const double got = rounded_of(c.input);
    if (std::isnan(c.expected)) {
      EXPECT_TRUE(std::isnan(got)) << c.name << ": got " << got;
    } else {
      EXPECT_TRUE(same_bits(got, c.expected)) << c.name << ": got " << std::hexfloat << got;
    }
  }
}

TEST(FixedPointRounding, BoundariesOfTheDoubles) {
  using brismolt::Limb;
  struct Case {
    std::string name;
    std::vector<Limb> value;
    int scale;
    double expected;
  };
  const Limb top = Limb{1} << 63;
  const std::vector<Case> cases = {
      {"zero", {0, 0}, 5, 0.0},
      {"minus one", {~Limb{0}, ~Limb{0}}, 0, -1.0},
      {"2^53 + 1 ties to even", {(Limb{1} << 53) + 1}, 0, std::ldexp(1.0, 53)},
      {"2^53 + 3 ties up", {(Limb{1} << 53) + 3}, 0, std::ldexp(1.0, 53) + 4},
      {"just above a tie rounds up", {1, (Limb{1} << 53) + 1}, -64,
       std::ldexp(1.0, 53) + 2},
      {"most negative", {0, top}, -127, -1.0},
      {"largest double", {((Limb{1} << 53) - 1) << 11, 0}, 1024 - 64, std::numeric_limits<double>::max()},
      {"rounds up to overflow", {~Limb{0}, 0}, 1024 - 64, inf},
      {"2^1024", {0, 1}, 960, inf},
      {"smallest subnormal", {1}, -1074, std::numeric_limits<double>::denorm_min()},
      {"subnormal rounding", {0x7}, -1076, 2 * std::numeric_limits<double>::denorm_min()},
      {"far below the subnormals", {1, 0, 0}, -2149, 0.0},
      {"negative far below", {~Limb{0}}, -2149, 0.0},
  };
  for (auto c : cases) {
    const double got = brismolt::round_fixed_point(c.value.data(), c.value.size(), c.scale);
    EXPECT_TRUE(same_bits(got, c.expected)) << c.name << ": got " << std::hexfloat << got;
  }
}

// The poll runs during the sweep and may throw; nothing then leaks (the
// sanitizer build checks that).
TEST(RoundedPairStatistic, PollThrowsThrough) {
  std::mt19937_64 rng(4106);
  const PairCase c = brismolt_test::order_sensitive_case(rng, 300000, 10);
  struct Interrupted {};
  const brismolt::InterruptPoll poll = [] { throw Interrupted(); };
  EXPECT_THROW(brismolt::rounded_pair_statistic(300000, c.values.data(), c.groups.data(),
                                                c.weights.data(), poll),
               Interrupted);
}

}  // namespace
