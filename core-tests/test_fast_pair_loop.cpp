#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "loop/fast_pair_loop.h"
#include "loop/product_queue.h"
#include "naive_pair_statistic.h"
#include "random_cases.h"

namespace {

using brismolt_test::PairCase;

// Run with and without AVX2; the AVX2 runs are skipped on CPUs without it.
class FastPairLoop : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    if (GetParam() && !brismolt::cpu_has_avx2()) GTEST_SKIP() << "no AVX2 on this CPU";
  }

  double fast(const PairCase& c, brismolt::InterruptPoll poll = nullptr) const {
    const std::optional<double> s = brismolt::fast_pair_loop(
        static_cast<std::int32_t>(c.values.size()), c.values.data(), c.groups.data(),
        c.weights.data(), GetParam(), poll);
    EXPECT_TRUE(s.has_value());
    return s.value_or(0.0);
  }
};

double naive(const PairCase& c) {
  const std::size_t n = c.values.size();
  return brismolt_test::naive_pair_statistic(
      c.values, std::vector<std::int32_t>(c.groups.begin(), c.groups.begin() + n),
      std::vector<double>(c.weights.begin(), c.weights.begin() + n));
}

bool agree(double got, double expected) {
  return brismolt_test::same_bits(got, expected) || (std::isnan(got) && std::isnan(expected));
}

// The naive sum with the inner loop run backwards: the same terms in another
// order, to show that the order-sensitive cases can tell orders apart.
double naive_with_j_reversed(const PairCase& c) {
  double s = 0.0;
  const std::size_t n = c.values.size();
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = n; j-- > 0;) {
      if (c.groups[i] >= c.groups[j]) continue;
      if (c.values[i] < c.values[j]) {
        s += c.weights[i] * c.weights[j];
      } else if (c.values[i] == c.values[j]) {
        s += c.weights[i] * c.weights[j] / 2;
      }
    }
  }
  return s;
}

// Sizes around the scalar and AVX2 blocks (4 and 8 lanes) and the padding.
const int block_sizes[] = {0, 1, 2, 3, 4, 5, 7, 8, 9, 11, 12, 13, 15, 16, 17, 23, 24, 25, 31, 33};

// Label counts that give each candidate layout: sorted groups a shared
// suffix, a few unsorted ones a list per group, many unsorted ones the
// single column with group comparison.
struct Layout {
  std::string name;
  int label_count;
  bool sorted;
};
const Layout layouts[] = {{"two groups", 2, false},       {"five groups", 5, false},
                          {"five sorted groups", 5, true}, {"many groups", 60, false},
                          {"many sorted groups", 60, true}};

TEST_P(FastPairLoop, MatchesNaiveOnSpecialValuesAtBlockSizes) {
  std::mt19937_64 rng(7001);
  for (const Layout& layout : layouts) {
    for (const int n : block_sizes) {
      for (int trial = 0; trial < 150; ++trial) {
        PairCase c = brismolt_test::random_case_of_size(rng, n, layout.label_count);
        if (layout.sorted) brismolt_test::sort_groups(c);
        const double expected = naive(c);
        const double got = fast(c);
        ASSERT_TRUE(agree(got, expected)) << layout.name << ", n " << n << ", trial "
                                          << trial << ": got " << got << ", expected "
                                          << expected;
      }
    }
  }
}

TEST_P(FastPairLoop, MatchesNaiveOnRandomCasesWithTrailingElements) {
  std::mt19937_64 rng(7002);
  for (int trial = 0; trial < 5000; ++trial) {
    PairCase c = brismolt_test::random_case(rng, 120);
    if (trial % 2 == 1) brismolt_test::sort_groups(c);
    const double expected = naive(c);
    const double got = fast(c);
    ASSERT_TRUE(agree(got, expected))
        << "trial " << trial << ": got " << got << ", expected " << expected;
  }
}

// Nearly all of these cases change bits when the same terms are added in
// another order, so a loop that reordered its additions would fail here.
TEST_P(FastPairLoop, KeepsTheOrderOfAdditions) {
  std::mt19937_64 rng(7003);
  int order_sensitive = 0;
  int cases = 0;
  for (const Layout& layout : layouts) {
    for (const int n : {400, 900, 1500}) {
      for (int trial = 0; trial < 3; ++trial) {
        PairCase c = brismolt_test::order_sensitive_case(rng, n, layout.label_count);
        if (layout.sorted) brismolt_test::sort_groups(c);
        const double expected = naive(c);
        order_sensitive += !brismolt_test::same_bits(naive_with_j_reversed(c), expected);
        ++cases;
        const double got = fast(c);
        ASSERT_TRUE(brismolt_test::same_bits(got, expected))
            << layout.name << ", n " << n << ": got " << got << ", expected " << expected;
      }
    }
  }
  EXPECT_GE(order_sensitive, cases * 9 / 10) << "the cases hardly depend on the order";
}

// One lower row against k higher ones, all concordant: exactly k products,
// so the queue fills up to, exactly at or just past its buffer boundaries.
TEST_P(FastPairLoop, MatchesNaiveAroundQueueBufferBoundaries) {
  constexpr std::int64_t capacity = brismolt::ProductQueue::kCapacity;
  std::mt19937_64 rng(7004);
  for (const std::int64_t products :
       {capacity - 1, capacity, capacity + 1, capacity + 7, capacity + 8, capacity + 9,
        2 * capacity - 1, 2 * capacity, 2 * capacity + 1, 3 * capacity + 3}) {
    for (const bool lower_row_last : {false, true}) {
      PairCase c = brismolt_test::order_sensitive_case(rng, static_cast<int>(products) + 1, 1);
      const std::size_t lower = lower_row_last ? products : 0;
      for (std::size_t r = 0; r < c.values.size(); ++r) {
        c.groups[r] = r == lower ? 0 : 1;
        c.values[r] = r == lower ? -2.0 : c.values[r];
      }
      const double expected = naive(c);
      const double got = fast(c);
      ASSERT_TRUE(brismolt_test::same_bits(got, expected))
          << products << " products: got " << got << ", expected " << expected;
    }
  }
}

TEST_P(FastPairLoop, PollIsCalledAndItsExceptionPropagates) {
  static int polls;
  polls = 0;
  std::mt19937_64 rng(7005);
  const PairCase c = brismolt_test::order_sensitive_case(rng, 3000, 5);
  fast(c, [] { ++polls; });
  EXPECT_GE(polls, 3);

  polls = 0;
  const auto throwing_poll = [] {
    ++polls;
    throw std::runtime_error("interrupted");
  };
  EXPECT_THROW(brismolt::fast_pair_loop(static_cast<std::int32_t>(c.values.size()),
                                        c.values.data(), c.groups.data(), c.weights.data(),
                                        GetParam(), throwing_poll),
               std::runtime_error);
  EXPECT_EQ(polls, 1);
}

INSTANTIATE_TEST_SUITE_P(Loops, FastPairLoop, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "Avx2" : "Scalar");
                         });

}  // namespace
