#include "frequency_table_replicates.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <limits>

#include "replicates/group_count_tree.h"
#include "replicates/hypergeometric_draw.h"

namespace brismolt {

namespace {

// A level drawn with replacement (a multinomial count of what the groups
// have left) is kept with the probability that turns it into one drawn
// without replacement:
//   prod over groups of prod over i < count of (1 - i / left),
// the ratio of the two laws up to a constant; `u` is uniform on (0, 1).
// The product is at least 1 - sum of i / left (each factor being at most 1
// and one past `left` making it 0), and that sum is at most the pairs within
// groups over the smallest `left` of a group drawn twice, a bound that spares
// the product most of the time. The groups drawn are count_at(i) and
// left_at(i) for i < size.
template <class CountAt, class LeftAt>
bool kept_as_without_replacement(std::int32_t size, CountAt count_at, LeftAt left_at, double u) {
  std::int64_t pairs = 0;
  std::int64_t smallest_left = std::numeric_limits<std::int64_t>::max();
  for (std::int32_t i = 0; i < size; ++i) {
    const std::int64_t count = count_at(i);
    if (count < 2) continue;
    pairs += count * (count - 1) / 2;
    smallest_left = std::min(smallest_left, left_at(i));
  }
  if (pairs == 0) return true;
  const auto smallest = static_cast<double>(smallest_left);
  if (u * smallest <= smallest - static_cast<double>(pairs)) return true;
  double kept = 1;
  for (std::int32_t i = 0; i < size; ++i) {
    const std::int64_t count = count_at(i);
    const std::int64_t left = left_at(i);
    if (count > left) return false;
    for (std::int64_t k = 1; k < count; ++k) {
      kept *= 1 - static_cast<double>(k) / static_cast<double>(left);
    }
  }
  return u <= kept;
}

// What each group has left to place, what the groups have placed at the
// levels done so far, and what they place at the current level, for up to
// kLanes groups: flat arrays whose every update runs over all lanes, so that
// the loops have no branches and the compiler turns them into a few vector
// instructions. Counts are kept as running totals over the groups; lanes
// past the last group repeat the last group's total.
template <std::int32_t kLanes>
class FewGroupCounts {
 public:
  explicit FewGroupCounts(const std::vector<std::int32_t>& group_totals)
      : groups_(static_cast<std::int32_t>(group_totals.size())) {
    std::int32_t through = 0;
    for (std::int32_t h = 0; h < kLanes; ++h) {
      if (h < groups_) through += group_totals[static_cast<std::size_t>(h)];
      left_through_[static_cast<std::size_t>(h)] = through;
    }
  }

  std::int32_t groups() const { return groups_; }

  std::int64_t left(std::int32_t group) const {
    return left_through_[static_cast<std::size_t>(group)] - left_before(group);
  }

  std::int64_t smallest_positive_left() const {
    std::int64_t smallest = std::numeric_limits<std::int64_t>::max();
    for (std::int32_t g = 0; g < groups_; ++g) {
      const std::int64_t group_left = left(g);
      if (group_left > 0) smallest = std::min(smallest, group_left);
    }
    return smallest;
  }

  // The group of the observation numbered `index` (from 0) when what is
  // left is laid out group after group, taken out of what is left and
  // placed at this level.
  std::int32_t take_numbered(std::int32_t index) {
    std::int32_t group = 0;
    for (std::int32_t h = 0; h < kLanes; ++h) group += left_through_[h] <= index;
    for (std::int32_t h = 0; h < kLanes; ++h) {
      left_through_[h] -= h >= group;
      level_through_[h] += h >= group;
    }
    return group;
  }

  void take_for_level(std::int32_t group, std::int32_t amount) {
    for (std::int32_t h = 0; h < kLanes; ++h) {
      left_through_[h] -= h >= group ? amount : 0;
      level_through_[h] += h >= group ? amount : 0;
    }
  }

  // Draws a level of `total` with replacement from what is left (`pool` in
  // all), as the level's counts: a draw adds one to every lane from its
  // group on, which costs one comparison of all lanes at once, and nothing
  // waits on the draw before.
  void draw_with_replacement(std::int32_t total, std::uint64_t pool, RandomStream& random) {
    level_through_.fill(0);
    for (std::int32_t k = 0; k < total; ++k) {
      const auto index = static_cast<std::int32_t>(random.below(pool));
      for (std::int32_t h = 0; h < kLanes; ++h) level_through_[h] += index < left_through_[h];
    }
  }

  bool drawn_level_kept(double u) const {
    return kept_as_without_replacement(
        groups_, [this](std::int32_t g) { return level_count(g); },
        [this](std::int32_t g) { return left(g); }, u);
  }

  void take_drawn_level() {
    for (std::int32_t h = 0; h < kLanes; ++h) left_through_[h] -= level_through_[h];
  }

  // Places one observation, taken by take_numbered() as the whole of its
  // level, and returns what it meets: the observations placed in lower
  // groups at lower levels.
  std::int64_t place_single(std::int32_t group) {
    const std::int64_t met = placed_below_[static_cast<std::size_t>(group)];
    for (std::int32_t h = 0; h < kLanes; ++h) {
      placed_below_[h] += h > group;
      level_through_[h] = 0;
    }
    return met;
  }

  // Places the level's counts and returns twice what they meet: the lower
  // groups' counts at lower levels in full, and at this level by half.
  std::uint64_t settle_level() {
    std::uint64_t doubled_gain = 0;
    std::int32_t level_below = 0;
    for (std::int32_t g = 0; g < groups_; ++g) {
      const auto gi = static_cast<std::size_t>(g);
      const std::int32_t level_through = level_through_[gi];
      doubled_gain += static_cast<std::uint64_t>(level_through - level_below) *
                      (2 * static_cast<std::uint64_t>(placed_below_[gi]) +
                       static_cast<std::uint64_t>(level_below));
      placed_below_[gi] += level_below;
      level_below = level_through;
    }
    level_through_.fill(0);
    return doubled_gain;
  }

 private:
  std::int32_t left_before(std::int32_t group) const {
    return group == 0 ? 0 : left_through_[static_cast<std::size_t>(group) - 1];
  }

  std::int32_t level_before(std::int32_t group) const {
    return group == 0 ? 0 : level_through_[static_cast<std::size_t>(group) - 1];
  }

  std::int64_t level_count(std::int32_t group) const {
    return level_through_[static_cast<std::size_t>(group)] - level_before(group);
  }

  std::int32_t groups_;
  std::array<std::int32_t, kLanes> left_through_{};
  std::array<std::int32_t, kLanes> placed_below_{};
  std::array<std::int32_t, kLanes> level_through_{};
};

// The same for any number of groups, in Fenwick trees, O(log k) per update,
// with the current level's counts kept for the groups it touches only, so
// that a replicate with many groups stays linear in the observations.
class ManyGroupCounts {
 public:
  explicit ManyGroupCounts(const std::vector<std::int32_t>& group_totals)
      : groups_(static_cast<std::int32_t>(group_totals.size())),
        left_(group_totals.begin(), group_totals.end()),
        left_tree_(groups_),
        placed_tree_(groups_),
        level_counts_(group_totals.size(), 0) {
    left_tree_.assign(left_);
  }

  std::int32_t groups() const { return groups_; }

  std::int64_t left(std::int32_t group) const { return left_[static_cast<std::size_t>(group)]; }

  std::int64_t smallest_positive_left() const {
    std::int64_t smallest = std::numeric_limits<std::int64_t>::max();
    for (std::int64_t group_left : left_) {
      if (group_left > 0) smallest = std::min(smallest, group_left);
    }
    return smallest;
  }

  std::int32_t take_numbered(std::int32_t index) {
    const std::int32_t group = left_tree_.holding(index);
    take_for_level(group, 1);
    return group;
  }

  void take_for_level(std::int32_t group, std::int32_t amount) {
    take(group, amount);
    add_to_level(group, amount);
  }

  void draw_with_replacement(std::int32_t total, std::uint64_t pool, RandomStream& random) {
    clear_level();
    for (std::int32_t k = 0; k < total; ++k) {
      const auto index = static_cast<std::int32_t>(random.below(pool));
      add_to_level(left_tree_.holding(index), 1);
    }
  }

  bool drawn_level_kept(double u) const {
    return kept_as_without_replacement(
        static_cast<std::int32_t>(touched_.size()),
        [this](std::int32_t i) { return level_counts_[touched_index(i)]; },
        [this](std::int32_t i) { return left_[touched_index(i)]; }, u);
  }

  void take_drawn_level() {
    for (std::int32_t group : touched_) {
      take(group, static_cast<std::int32_t>(level_counts_[static_cast<std::size_t>(group)]));
    }
  }

  std::int64_t place_single(std::int32_t group) {
    clear_level();
    placed_tree_.add(group, 1);
    return placed_tree_.below(group);
  }

  // The pairs within the level that cross groups are all the pairs but
  // those within a group, which spares sorting the groups touched.
  std::uint64_t settle_level() {
    std::uint64_t doubled_gain = 0;
    std::uint64_t level_total = 0;
    std::uint64_t pairs_within_groups = 0;
    for (std::int32_t group : touched_) {
      const auto count = static_cast<std::uint64_t>(level_counts_[static_cast<std::size_t>(group)]);
      doubled_gain += 2 * count * static_cast<std::uint64_t>(placed_tree_.below(group));
      level_total += count;
      pairs_within_groups += count * (count - 1) / 2;
    }
    doubled_gain += level_total * (level_total - 1) / 2 - pairs_within_groups;
    for (std::int32_t group : touched_) {
      placed_tree_.add(group, level_counts_[static_cast<std::size_t>(group)]);
    }
    clear_level();
    return doubled_gain;
  }

 private:
  void take(std::int32_t group, std::int32_t amount) {
    left_tree_.add(group, -amount);
    left_[static_cast<std::size_t>(group)] -= amount;
  }

  void add_to_level(std::int32_t group, std::int32_t amount) {
    std::int64_t& count = level_counts_[static_cast<std::size_t>(group)];
    if (count == 0 && amount > 0) touched_.push_back(group);
    count += amount;
  }

  void clear_level() {
    for (std::int32_t group : touched_) level_counts_[static_cast<std::size_t>(group)] = 0;
    touched_.clear();
  }

  std::size_t touched_index(std::int32_t i) const {
    return static_cast<std::size_t>(touched_[static_cast<std::size_t>(i)]);
  }

  std::int32_t groups_;
  std::vector<std::int64_t> left_;
  GroupCountTree left_tree_;
  GroupCountTree placed_tree_;
  std::vector<std::int64_t> level_counts_;
  std::vector<std::int32_t> touched_;
};

// A level of at most this many observations per group (less one) is dealt
// out observation by observation, at one bounded random number (about 2 ns)
// each; above it, one hypergeometric draw per group (about 70 ns) is
// cheaper. Measured on levels of 1 to 300 observations and 2 to 5 groups.
constexpr std::int64_t kSingleDrawsPerGroup = 48;

// A level is drawn with replacement when the pool holds at least this many
// times its squared size, so that more than 7 in 8 of the draws are kept.
constexpr std::int64_t kPoolPerSquaredLevel = 4;
// The bound on the smallest `left` is looked up again once it is within
// this factor of a level's pairs.
constexpr std::int64_t kPairsPerLeftBeforeLookup = 8;

template <class GroupCounts>
class Replicate {
 public:
  Replicate(const FrequencyMargins& margins, RandomStream& random)
      : random_(random),
        counts_(margins.group_totals),
        groups_(counts_.groups()),
        deal_limit_(kSingleDrawsPerGroup * (groups_ - 1)) {
    for (std::int32_t total : margins.group_totals) pool_ += total;
    pool_at_lookup_ = pool_ + groups_;
  }

  // Places a level of `total` observations and returns twice what S gains.
  std::uint64_t place_level(std::int32_t total) {
    if (total == 1) return 2 * static_cast<std::uint64_t>(counts_.place_single(deal_one()));
    if (total > deal_limit_) {
      split_by_groups(total);
    } else if (kPoolPerSquaredLevel * static_cast<std::int64_t>(total) * total <= pool_) {
      deal_with_replacement(total);
    } else {
      for (std::int32_t k = 0; k < total; ++k) deal_one();
    }
    return counts_.settle_level();
  }

  // About the work place_level(total) does, for the interrupt polls.
  std::int64_t work_of_level(std::int32_t total) const {
    return 1 + std::min<std::int64_t>(total, deal_limit_ + 1);
  }

 private:
  std::int32_t deal_one() {
    const auto index = static_cast<std::int32_t>(random_.below(static_cast<std::uint64_t>(pool_)));
    --pool_;
    return counts_.take_numbered(index);
  }

  // Whenever the pool holds at least kPoolPerSquaredLevel total^2, which
  // keeps more than 7 in 8 of the draws with replacement. The sum of
  // i / left over the level is at most the level's pairs over the smallest
  // positive `left`, which keeps most draws without looking at them. A lower
  // bound on that smallest `left`, lowered by every level, is looked up
  // again (in O(k)) when it gets near the pairs, but not before k more
  // observations are placed.
  void deal_with_replacement(std::int32_t total) {
    const std::int64_t pairs = static_cast<std::int64_t>(total) * (total - 1) / 2;
    if (kPairsPerLeftBeforeLookup * pairs > smallest_left_bound_ &&
        pool_ <= pool_at_lookup_ - groups_) {
      smallest_left_bound_ = counts_.smallest_positive_left();
      pool_at_lookup_ = pool_;
    }
    const auto bound = static_cast<double>(smallest_left_bound_);
    const auto bound_less_pairs = static_cast<double>(smallest_left_bound_ - pairs);
    for (;;) {
      counts_.draw_with_replacement(total, static_cast<std::uint64_t>(pool_), random_);
      const double u = random_.open_uniform();
      if (u * bound <= bound_less_pairs || counts_.drawn_level_kept(u)) break;
    }
    counts_.take_drawn_level();
    pool_ -= total;
    smallest_left_bound_ -= total;
  }

  // The level's counts group by group, each drawn from the groups not yet
  // considered.
  void split_by_groups(std::int32_t total) {
    std::int64_t rest = pool_;
    for (std::int32_t g = 0; g < groups_ && total > 0; ++g) {
      const std::int64_t left = counts_.left(g);
      rest -= left;
      std::int64_t drawn = 0;
      if (rest == 0) {
        drawn = total;
      } else if (left > 0) {
        drawn = hypergeometric_draw(random_, left, rest, total);
      }
      counts_.take_for_level(g, static_cast<std::int32_t>(drawn));
      pool_ -= drawn;
      total -= static_cast<std::int32_t>(drawn);
    }
  }

  RandomStream& random_;
  GroupCounts counts_;
  std::int32_t groups_;
  std::int64_t deal_limit_;
  std::int64_t pool_ = 0;
  std::int64_t smallest_left_bound_ = 0;
  std::int64_t pool_at_lookup_ = 0;
};

template <class GroupCounts>
void simulate_with(const FrequencyMargins& margins, std::int32_t replicates,
                   RandomStream& random, InterruptPoll poll, double* statistics) {
  std::int64_t work_since_poll = 0;
  for (std::int32_t r = 0; r < replicates; ++r) {
    Replicate<GroupCounts> replicate(margins, random);
    std::uint64_t doubled = 0;
    for (std::int32_t total : margins.level_totals) {
      if (total == 0) continue;
      doubled += replicate.place_level(total);
      work_since_poll += replicate.work_of_level(total);
      if (work_since_poll >= kPairsBetweenPolls) {
        poll_interrupt(poll);
        work_since_poll = 0;
      }
    }
    statistics[r] = static_cast<double>(doubled) / 2;
  }
}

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

void simulate_table_statistics(const FrequencyMargins& margins, std::int32_t replicates,
                               RandomStream& random, InterruptPoll poll, double* statistics) {
  const std::size_t groups = margins.group_totals.size();
  if (groups <= 4) {
    simulate_with<FewGroupCounts<4>>(margins, replicates, random, poll, statistics);
  } else if (groups <= 8) {
    simulate_with<FewGroupCounts<8>>(margins, replicates, random, poll, statistics);
  } else if (groups <= 16) {
    simulate_with<FewGroupCounts<16>>(margins, replicates, random, poll, statistics);
  } else {
    simulate_with<ManyGroupCounts>(margins, replicates, random, poll, statistics);
  }
}

}  // namespace brismolt
