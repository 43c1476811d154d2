#include "frequency_table_replicates.h"

#include <cstddef>
#include <limits>

#include "group_count_tree.h"
#include "random_bits.h"

namespace brismolt {

namespace {

// A level of at most this many observations per group (less one) is dealt
// out one observation at a time, which costs one uniform draw each; above
// it, one hypergeometric draw per group is cheaper.
constexpr std::int64_t kSingleDrawsPerGroup = 16;

// One replicate's state: what each group has left to place, and what it has
// placed at the levels done so far.
class Replicate {
 public:
  Replicate(const FrequencyMargins& margins, const RandomSource& random, RandomBits& bits)
      : random_(random),
        bits_(bits),
        groups_(static_cast<std::int32_t>(margins.group_totals.size())),
        left_(margins.group_totals.begin(), margins.group_totals.end()),
        left_tree_(groups_),
        placed_tree_(groups_),
        level_counts_(margins.group_totals.size(), 0) {
    for (std::int32_t total : margins.group_totals) pool_ += total;
    left_tree_.assign(left_);
    placed_tree_.assign(level_counts_);
  }

  // Places a level of `total` observations and returns twice what S gains.
  std::uint64_t place_level(std::int64_t total) {
    if (total == 1) return place_single();
    if (total <= kSingleDrawsPerGroup * (groups_ - 1)) {
      for (std::int64_t k = 0; k < total; ++k) {
        const std::int32_t group = draw_group();
        ++level_counts_[static_cast<std::size_t>(group)];
      }
    } else {
      split_by_groups(total);
    }
    return settle_level();
  }

 private:
  std::int32_t draw_group() {
    const std::int32_t group = left_tree_.holding(bits_.below(pool_));
    left_tree_.add(group, -1);
    --left_[static_cast<std::size_t>(group)];
    --pool_;
    return group;
  }

  std::uint64_t place_single() {
    const std::int32_t group = draw_group();
    placed_tree_.add(group, 1);
    return 2 * static_cast<std::uint64_t>(placed_tree_.below(group));
  }

  // The level's counts group by group, each drawn from the groups not yet
  // considered.
  void split_by_groups(std::int64_t total) {
    std::int64_t rest = pool_;
    for (std::int32_t group = 0; group < groups_ && total > 0; ++group) {
      const std::int64_t left = left_[static_cast<std::size_t>(group)];
      rest -= left;
      std::int64_t drawn = 0;
      if (rest == 0) {
        drawn = total;
      } else if (left > 0) {
        drawn = static_cast<std::int64_t>(random_.hypergeometric(
            static_cast<double>(left), static_cast<double>(rest),
            static_cast<double>(total)));
      }
      level_counts_[static_cast<std::size_t>(group)] = drawn;
      left_[static_cast<std::size_t>(group)] -= drawn;
      left_tree_.add(group, -drawn);
      pool_ -= drawn;
      total -= drawn;
    }
  }

  // Each count meets the lower groups' counts at lower levels in full and
  // at this level by half.
  std::uint64_t settle_level() {
    std::uint64_t doubled_gain = 0;
    std::uint64_t level_below = 0;
    for (std::int32_t group = 0; group < groups_; ++group) {
      const auto count = static_cast<std::uint64_t>(level_counts_[static_cast<std::size_t>(group)]);
      if (count == 0) continue;
      doubled_gain += count * (2 * static_cast<std::uint64_t>(placed_tree_.below(group)) +
                               level_below);
      level_below += count;
    }
    for (std::int32_t group = 0; group < groups_; ++group) {
      std::int64_t& count = level_counts_[static_cast<std::size_t>(group)];
      if (count == 0) continue;
      placed_tree_.add(group, count);
      count = 0;
    }
    return doubled_gain;
  }

  const RandomSource& random_;
  RandomBits& bits_;
  std::int32_t groups_;
  std::int64_t pool_ = 0;
  std::vector<std::int64_t> left_;
  GroupCountTree left_tree_;
  GroupCountTree placed_tree_;
  std::vector<std::int64_t> level_counts_;
};

}  // namespace

bool valid_frequency_margins(const FrequencyMargins& margins) {
  std::int64_t level_sum = 0;
  for (std::int32_t total : margins.level_totals) {
    if (total < 0) return false;
    level_sum += total;
  }
  std::int64_t group_sum = 0;
  for (std::int32_t total : margins.group_totals) {
    if (total < 0) return false;
    group_sum += total;
  }
  return level_sum == group_sum && level_sum <= std::numeric_limits<std::int32_t>::max();
}

void simulate_table_statistics(const FrequencyMargins& margins,
                               std::int32_t replicates, const RandomSource& random,
                               InterruptPoll poll, double* statistics) {
  const std::int64_t work_per_level =
      static_cast<std::int64_t>(margins.group_totals.size()) + 1;
  std::int64_t work_since_poll = 0;
  RandomBits bits(random.uniform, random.bits_per_draw);
  for (std::int32_t r = 0; r < replicates; ++r) {
    Replicate replicate(margins, random, bits);
    std::uint64_t doubled = 0;
    for (std::int32_t total : margins.level_totals) {
      if (total == 0) continue;
      doubled += replicate.place_level(total);
      work_since_poll += total == 1 ? 1 : work_per_level;
      if (work_since_poll >= kPairsBetweenPolls) {
        poll_interrupt(poll);
        work_since_poll = 0;
      }
    }
    statistics[r] = static_cast<double>(doubled) / 2;
  }
}

}  // namespace brismolt
