// The passes over whole arrays (the totals, the moment sums, the Monte Carlo
// set-up, the non-finite pre-pass, group ranks by sorting, and the radix sort
// under all of them) poll for interrupts as they go, sort included, and a
// poll that throws leaves through them without a leak (the sanitizer build
// checks that).
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "analytic_moment_sums.h"
#include "common/group_ranks.h"
#include "common/radix_sort.h"
#include "group_weight_totals.h"
#include "common/interrupt_poll.h"
#include "rounded/nonfinite_weight_pairs.h"
#include "row_pair_contributions.h"
#include "row_permutation_replicates.h"
#include "tie_weight_totals.h"

namespace {

constexpr std::int32_t kRows = std::int32_t{1} << 22;
constexpr std::int64_t kBlocks = kRows / brismolt::kRowsBetweenPolls;

// Untied values and labels spread over all 32 bits, so that every routine
// sorts the whole array.
struct WholeArrayCase {
  std::vector<double> values;
  std::vector<std::int32_t> spread_labels;
  std::vector<std::int32_t> ranks;
  std::vector<double> weights;
};

const WholeArrayCase& whole_array_case() {
  static const WholeArrayCase c = [] {
    std::mt19937_64 rng(2113);
    WholeArrayCase made;
    std::uniform_real_distribution<double> uniform(0, 1);
    std::uniform_int_distribution<std::int32_t> any_label(INT32_MIN, INT32_MAX);
    std::uniform_int_distribution<std::int32_t> rank(1, 5);
    for (std::int32_t i = 0; i < kRows; ++i) {
      made.values.push_back(uniform(rng));
      made.spread_labels.push_back(any_label(rng));
      made.ranks.push_back(rank(rng));
      made.weights.push_back(uniform(rng));
    }
    return made;
  }();
  return c;
}

struct KeyedIndex {
  std::uint64_t key;
};

// The polls count, and the one numbered throw_at (from 1) throws.
std::int64_t polls = 0;
std::int64_t throw_at = 0;
struct Interrupted {};
void counting_poll() {
  if (++polls == throw_at) throw Interrupted();
}

std::vector<std::pair<std::string, std::function<void()>>> whole_array_routines() {
  const WholeArrayCase& c = whole_array_case();
  const brismolt::InterruptPoll poll = counting_poll;
  return {
      {"radix sort",
       [poll] {
         std::mt19937_64 rng(5);
         std::vector<KeyedIndex> items(kRows), scratch(kRows);
         for (KeyedIndex& item : items) item.key = rng();
         brismolt::radix_sort(items.data(), scratch.data(), items.size(), poll);
       }},
      {"group ranks of spread labels",
       [&c, poll] { brismolt::GroupRanks ranks(kRows, c.spread_labels.data(), poll); }},
      {"tie totals",
       [&c, poll] { brismolt::tie_weight_totals(kRows, c.values.data(), c.weights.data(), poll); }},
      {"group totals of spread labels",
       [&c, poll] {
         brismolt::group_weight_totals(kRows, c.spread_labels.data(), c.weights.data(), poll);
       }},
      {"analytic moment sums",
       [&c, poll] { brismolt::analytic_moment_sums(kRows, c.values.data(), c.weights.data(), poll); }},
      {"row pair contributions",
       [&c, poll] {
         brismolt::row_pair_contributions(kRows, c.values.data(), c.ranks.data(),
                                          c.weights.data(), poll);
       }},
      {"row permutations' set-up",
       [&c, poll] {
         brismolt::RandomStream random({1, 2});
         brismolt::simulate_row_permutation_statistics(kRows, c.values.data(), c.ranks.data(),
                                                       c.weights.data(), 0, random, poll,
                                                       nullptr);
       }},
      {"non-finite pre-pass",
       [&c, poll] {
         const brismolt::GroupRanks ranks(kRows, c.ranks.data());
         brismolt::nonfinite_weight_pairs(kRows, c.values.data(), ranks, c.weights.data(), poll);
       }},
  };
}

// A scan and the sort's passes over the rows (range, counts and scatter at
// two levels, then the insertion sort): a routine that polled only in its
// scans would fall well short.
TEST(WholeArrayPolls, PollOncePerBlockOfEveryPassIncludingTheSort) {
  for (const auto& [name, run] : whole_array_routines()) {
    polls = 0;
    throw_at = 0;
    run();
    EXPECT_GE(polls, 6 * kBlocks) << name;
  }
}

TEST(WholeArrayPolls, AThrowingPollLeavesMidway) {
  for (const auto& [name, run] : whole_array_routines()) {
    polls = 0;
    throw_at = 0;
    run();
    const std::int64_t all = polls;
    for (const std::int64_t at : {std::int64_t{1}, all / 2, all}) {
      polls = 0;
      throw_at = at;
      EXPECT_THROW(run(), Interrupted) << name << ", poll " << at << " of " << all;
    }
  }
}

}  // namespace
