#include "exact/level_dynamic_program.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <unordered_map>
#include <vector>

#include "common/compensated_sum.h"
#include "exact/scaled_binomials.h"

namespace brismolt {

namespace {

// About a millisecond of updates between polls.
constexpr double kUpdatesBetweenPolls = 1 << 21;
constexpr std::int64_t kSplitsBetweenPolls = 1 << 16;

// Keys of the used vectors, by mixed radix over every group but the
// largest, which the level's total fixes. Few keys are numbered through a
// dense array, many through a hash map.
class StateIndex {
 public:
  static constexpr std::uint64_t kMostDenseKeys = std::uint64_t{1} << 22;

  explicit StateIndex(std::uint64_t keys) : dense_(keys <= kMostDenseKeys) {
    if (dense_) slots_.assign(static_cast<std::size_t>(keys), -1);
  }

  // The state number for `key`, or -1.
  std::int32_t find(std::uint64_t key) const {
    if (dense_) return slots_[static_cast<std::size_t>(key)];
    const auto found = sparse_.find(key);
    return found == sparse_.end() ? -1 : found->second;
  }

  void insert(std::uint64_t key, std::int32_t state) {
    if (dense_) {
      slots_[static_cast<std::size_t>(key)] = state;
    } else {
      sparse_.emplace(key, state);
    }
  }

  void clear(const std::vector<std::uint64_t>& keys) {
    if (dense_) {
      for (std::uint64_t key : keys) slots_[static_cast<std::size_t>(key)] = -1;
    } else {
      sparse_.clear();
    }
  }

 private:
  bool dense_;
  std::vector<std::int32_t> slots_;
  std::unordered_map<std::uint64_t, std::int32_t> sparse_;
};

// The states after some levels: each one's used vector, the range of
// partial 2S it holds (empty when high < low) and its probabilities there.
struct StateSet {
  std::vector<std::uint64_t> keys;
  std::vector<std::int64_t> used;
  std::vector<std::int64_t> low;
  std::vector<std::int64_t> high;
  std::vector<std::size_t> offset;
  std::vector<double> values;

  std::size_t size() const { return keys.size(); }
  std::int64_t length(std::size_t state) const {
    return std::max<std::int64_t>(0, high[state] - low[state] + 1);
  }
};

// into[j] += weight * from[j], four at a time so that the compiler's
// straight-line vectorizer packs them (R compiles with -O2, which does not
// vectorize loops of unknown length).
void add_scaled(double* __restrict into, const double* __restrict from, double weight,
                std::int64_t count) {
  std::int64_t j = 0;
  for (; j + 4 <= count; j += 4) {
    into[j] += weight * from[j];
    into[j + 1] += weight * from[j + 1];
    into[j + 2] += weight * from[j + 2];
    into[j + 3] += weight * from[j + 3];
  }
  for (; j < count; ++j) into[j] += weight * from[j];
}

// Sums of the first j values (below[j]) and of the values from j on
// (from[j]), for j = 0 .. count: each a sum of nonnegative terms, never a
// difference.
void running_sums(const double* values, std::int64_t count, double* below, double* from) {
  below[0] = 0;
  for (std::int64_t j = 0; j < count; ++j) below[j + 1] = below[j] + values[j];
  from[count] = 0;
  for (std::int64_t j = count - 1; j >= 0; --j) from[j] = from[j + 1] + values[j];
}

// Thrown by the count once the work passes its limit or the states their
// memory.
struct CountPassedLimit {};

// One split of a level: its shift of 2S, the target's key and the split's
// probability as a mantissa and a power of two (without the level's
// denominator).
struct Split {
  std::int64_t shift;
  std::uint64_t key;
  double mantissa;
  std::int32_t exponent;
  // The steps of the binomials computed one by one, when there is no table.
  double binomial_steps;
};

class LevelProgram {
 public:
  LevelProgram(const CountTable& table, ProgramMode mode, std::int64_t doubled_observed,
               InterruptPoll poll)
      : table_(table),
        groups_(table.groups),
        mode_(mode),
        observed_(doubled_observed),
        poll_(poll),
        group_totals_(static_cast<std::size_t>(groups_), 0),
        level_totals_(static_cast<std::size_t>(table.levels), 0),
        strides_(static_cast<std::size_t>(groups_), 0),
        index_(1) {
    for (std::int32_t l = 0; l < table.levels; ++l) {
      for (std::int32_t k = 0; k < groups_; ++k) {
        const std::int64_t count = table.cells[static_cast<std::size_t>(l) * groups_ + k];
        group_totals_[static_cast<std::size_t>(k)] += count;
        level_totals_[static_cast<std::size_t>(l)] += count;
      }
    }
    const auto largest = std::max_element(group_totals_.begin(), group_totals_.end());
    level_pairs_after_.assign(level_totals_.size(), 0);
    std::int64_t later = 0;
    for (std::size_t l = level_totals_.size(); l-- > 1;) {
      later += level_totals_[l];
      level_pairs_after_[l - 1] = level_pairs_after_[l] + level_totals_[l] * (later - level_totals_[l]);
    }
    largest_group_ = *largest;
    largest_level_ = *std::max_element(level_totals_.begin(), level_totals_.end());
    std::uint64_t keys = 1;
    double key_count = 1;
    for (std::int32_t k = 0; k < groups_; ++k) {
      if (group_totals_.begin() + k == largest) continue;
      const double radix = static_cast<double>(group_totals_[static_cast<std::size_t>(k)]) + 1;
      key_count *= radix;
      if (key_count > 0x1p62) {
        too_many_keys_ = true;
        return;
      }
      strides_[static_cast<std::size_t>(k)] = keys;
      keys *= static_cast<std::uint64_t>(radix);
    }
    index_ = StateIndex(keys);
  }

  // The work of the program, counting no further than `limit`.
  double count(double limit) {
    if (too_many_keys_) return HUGE_VAL;
    StateSet states = initial_states();
    double work = 0;
    try {
      for (std::int32_t l = 0; l < table_.levels && work <= limit; ++l) {
        StateSet next = next_ranges(states, l, &work, limit);
        states = std::move(next);
      }
    } catch (const CountPassedLimit&) {
      if (held_numbers_ > kMostHeldNumbers) return HUGE_VAL;
    }
    return work;
  }

  ProgramOutcome run() {
    std::unique_ptr<ScaledBinomials> binomials;
    if (tabled()) binomials = std::make_unique<ScaledBinomials>(largest_group_, largest_level_);
    tabled_binomials_ = binomials.get();
    weighing_ = true;
    StateSet states = initial_states();
    states.values.assign(1, 1.0);
    ProgramOutcome outcome;
    std::int64_t placed = 0;
    for (std::int32_t l = 0; l < table_.levels; ++l) {
      StateSet next = next_ranges(states, l, &outcome.work, HUGE_VAL);
      std::size_t total = 0;
      for (std::size_t s = 0; s < next.size(); ++s) {
        next.offset[s] = total;
        total += static_cast<std::size_t>(next.length(s));
      }
      next.values.assign(total, 0.0);
      const std::int64_t level_total = level_totals_[static_cast<std::size_t>(l)];
      const ScaledNumber denominator =
          scaled_binomial(total_observations() - placed, level_total);
      accumulate(states, l, denominator, &next);
      states = std::move(next);
      placed += level_total;
    }
    weighing_ = false;
    tabled_binomials_ = nullptr;
    const std::size_t last = 0;
    if (mode_ == ProgramMode::distribution) {
      outcome.lowest = states.low[last];
      outcome.probability.assign(states.values.begin(), states.values.end());
    } else {
      if (states.size() == 1 && states.length(last) == 1) {
        lower_.add(states.values[0]);
        upper_.add(states.values[0]);
      }
      outcome.lower = std::min(1.0, lower_.value());
      outcome.upper = std::min(1.0, upper_.value());
    }
    return outcome;
  }

 private:
  bool tabled() const {
    return (static_cast<double>(largest_group_) + 1) * (static_cast<double>(largest_level_) + 1) <=
           kMostTabledBinomials;
  }

  std::int64_t total_observations() const {
    std::int64_t total = 0;
    for (std::int64_t n : group_totals_) total += n;
    return total;
  }

  StateSet initial_states() {
    StateSet states;
    states.keys.push_back(0);
    states.used.assign(static_cast<std::size_t>(groups_), 0);
    states.low.push_back(0);
    states.high.push_back(0);
    states.offset.push_back(0);
    return states;
  }

  // The partial 2S a state may hold and still have completions on both
  // sides of the observed value (every value for the whole distribution).
  void band(std::int32_t level, const std::int64_t* used, std::int64_t* low,
            std::int64_t* high) const {
    if (mode_ == ProgramMode::distribution) {
      *low = std::numeric_limits<std::int64_t>::min() / 4;
      *high = std::numeric_limits<std::int64_t>::max() / 4;
      return;
    }
    std::int64_t settled = 0, left_below = 0, used_below = 0, left_pairs = 0;
    for (std::int32_t b = 0; b < groups_; ++b) {
      const std::int64_t left = group_totals_[static_cast<std::size_t>(b)] - used[b];
      settled += 2 * left * used_below;
      left_pairs += left * left_below;
      used_below += used[b];
      left_below += left;
    }
    // The remaining pairs between groups add 1 each when tied, 0 or 2
    // otherwise, and no more of them can be untied than there are pairs of
    // the remaining observations at different levels.
    const std::int64_t untied =
        std::min(left_pairs, level_pairs_after_[static_cast<std::size_t>(level)]);
    *high = observed_ - settled - (left_pairs - untied);
    *low = observed_ - settled - (left_pairs + untied);
  }

  // Calls visit(split) for every split of level l given the used vector.
  template <typename Visit>
  void for_each_split(std::int32_t l, const std::int64_t* used, std::uint64_t key,
                      Visit&& visit) {
    left_after_.assign(static_cast<std::size_t>(groups_) + 1, 0);
    for (std::int32_t b = groups_ - 1; b >= 0; --b) {
      left_after_[static_cast<std::size_t>(b)] =
          left_after_[static_cast<std::size_t>(b) + 1] +
          group_totals_[static_cast<std::size_t>(b)] - used[b];
    }
    split_from(0, level_totals_[static_cast<std::size_t>(l)], used, 0, 0,
               Split{0, key, 1.0, 0, 0}, visit);
  }

  template <typename Visit>
  void split_from(std::int32_t b, std::int64_t rest, const std::int64_t* used,
                  std::int64_t used_below, std::int64_t level_below, Split split,
                  Visit& visit) {
    const std::int64_t left = group_totals_[static_cast<std::size_t>(b)] - used[b];
    const std::int64_t lowest =
        std::max<std::int64_t>(0, rest - left_after_[static_cast<std::size_t>(b) + 1]);
    const std::int64_t highest = std::min(rest, left);
    const std::int64_t gain = 2 * used_below + level_below;
    const std::uint64_t stride = strides_[static_cast<std::size_t>(b)];
    for (std::int64_t c = lowest; c <= highest; ++c) {
      Split next = split;
      next.shift += c * gain;
      next.key += static_cast<std::uint64_t>(c) * stride;
      if (!tabled()) next.binomial_steps += static_cast<double>(std::min(c, left - c));
      if (weighing_) {
        if (tabled_binomials_ != nullptr) {
          next.mantissa *= tabled_binomials_->mantissa(left, c);
          next.exponent += tabled_binomials_->exponent(left, c);
        } else {
          const ScaledNumber binomial = scaled_binomial(left, std::min(c, left - c));
          next.mantissa *= binomial.mantissa;
          next.exponent += binomial.exponent;
        }
        if (next.mantissa < 0x1p-900) {
          int shift = 0;
          next.mantissa = std::frexp(next.mantissa, &shift);
          next.exponent += shift;
        }
      }
      if (b == groups_ - 1) {
        visit(next);
      } else {
        split_from(b + 1, rest - c, used, used_below + used[b], level_below + c, next, visit);
      }
    }
  }

  // The states after level l with their ranges, clipped to their bands; the
  // work of accumulating them added to *work, which stops once past `limit`.
  StateSet next_ranges(const StateSet& states, std::int32_t l, double* work, double limit) {
    StateSet next;
    held_numbers_ = 0;
    std::int64_t splits = 0;
    bands_low_.clear();
    bands_high_.clear();
    for (std::size_t s = 0; s < states.size(); ++s) {
      const std::int64_t length = states.length(s);
      if (length == 0) continue;
      if (mode_ == ProgramMode::tails) *work += 2 * static_cast<double>(length);
      const std::int64_t* used = &states.used[s * static_cast<std::size_t>(groups_)];
      for_each_split(l, used, states.keys[s], [&](const Split& split) {
        if ((++splits & (kSplitsBetweenPolls - 1)) == 0) poll_interrupt(poll_);
        std::int32_t found = index_.find(split.key);
        if (found < 0) {
          found = static_cast<std::int32_t>(next.size());
          *work += kStateCost;
          held_numbers_ += static_cast<double>(groups_);
          index_.insert(split.key, found);
          next.keys.push_back(split.key);
          next.low.push_back(std::numeric_limits<std::int64_t>::max());
          next.high.push_back(std::numeric_limits<std::int64_t>::min());
          next.offset.push_back(0);
          next.used.resize(next.used.size() + static_cast<std::size_t>(groups_));
          std::int64_t* target = &next.used[next.used.size() - groups_];
          fill_target(l, used, split.key, target);
          bands_low_.push_back(0);
          bands_high_.push_back(0);
          band(l, target, &bands_low_.back(), &bands_high_.back());
        }
        const std::size_t t = static_cast<std::size_t>(found);
        const std::int64_t first = states.low[s] + split.shift;
        const std::int64_t last = states.high[s] + split.shift;
        next.low[t] = std::min(next.low[t], first);
        next.high[t] = std::max(next.high[t], last);
        const std::int64_t kept =
            std::min(last, bands_high_[t]) - std::max(first, bands_low_[t]) + 1;
        *work += kSplitCost + split.binomial_steps +
                 static_cast<double>(std::max<std::int64_t>(0, kept));
        if (*work > limit || held_numbers_ > kMostHeldNumbers) throw CountPassedLimit();
      });
    }
    index_.clear(next.keys);
    for (std::size_t t = 0; t < next.size(); ++t) {
      next.low[t] = std::max(next.low[t], bands_low_[t]);
      next.high[t] = std::min(next.high[t], bands_high_[t]);
      held_numbers_ += static_cast<double>(next.length(t));
    }
    if (held_numbers_ > kMostHeldNumbers) throw CountPassedLimit();
    return next;
  }

  // The used vector after level l's split that leads to `key`.
  void fill_target(std::int32_t l, const std::int64_t* used, std::uint64_t key,
                   std::int64_t* target) const {
    std::int64_t rest = level_totals_[static_cast<std::size_t>(l)];
    std::int32_t free_group = -1;
    for (std::int32_t b = 0; b < groups_; ++b) {
      const std::uint64_t stride = strides_[static_cast<std::size_t>(b)];
      if (stride == 0) {
        free_group = b;
        continue;
      }
      const std::uint64_t radix =
          static_cast<std::uint64_t>(group_totals_[static_cast<std::size_t>(b)]) + 1;
      target[b] = static_cast<std::int64_t>((key / stride) % radix);
      rest -= target[b] - used[b];
    }
    target[free_group] = used[free_group] + rest;
  }

  void accumulate(const StateSet& states, std::int32_t l, const ScaledNumber& denominator,
                  StateSet* next) {
    double since_poll = 0;
    for (std::size_t t = 0; t < next->size(); ++t) {
      index_.insert(next->keys[t], static_cast<std::int32_t>(t));
    }
    std::vector<double> sums_below, sums_from;
    for (std::size_t s = 0; s < states.size(); ++s) {
      const std::int64_t length = states.length(s);
      if (length == 0) continue;
      const double* source = &states.values[states.offset[s]];
      if (mode_ == ProgramMode::tails) {
        sums_below.resize(static_cast<std::size_t>(length) + 1);
        sums_from.resize(static_cast<std::size_t>(length) + 1);
        running_sums(source, length, sums_below.data(), sums_from.data());
      }
      const std::int64_t* used = &states.used[s * static_cast<std::size_t>(groups_)];
      const std::int64_t source_low = states.low[s];
      for_each_split(l, used, states.keys[s], [&](const Split& split) {
        const double weight = std::ldexp(split.mantissa / denominator.mantissa,
                                         split.exponent - denominator.exponent);
        const std::size_t t = static_cast<std::size_t>(index_.find(split.key));
        const std::int64_t first = source_low + split.shift;
        // Source positions [0, below) fall under the band, [above, length)
        // over it.
        const std::int64_t below =
            std::clamp<std::int64_t>(bands_low_[t] - first, 0, length);
        const std::int64_t above =
            std::clamp<std::int64_t>(bands_high_[t] - first + 1, below, length);
        if (mode_ == ProgramMode::tails) {
          if (below > 0) lower_.add(weight * sums_below[static_cast<std::size_t>(below)]);
          if (above < length) upper_.add(weight * sums_from[static_cast<std::size_t>(above)]);
        }
        if (above > below) {
          add_scaled(&next->values[next->offset[t]] + (first + below - next->low[t]),
                     source + below, weight, above - below);
        }
        since_poll += kSplitCost + static_cast<double>(above - below);
        if (since_poll > kUpdatesBetweenPolls) {
          since_poll = 0;
          poll_interrupt(poll_);
        }
      });
    }
    index_.clear(next->keys);
  }

  const CountTable& table_;
  std::int32_t groups_;
  ProgramMode mode_;
  std::int64_t observed_;
  InterruptPoll poll_;
  std::vector<std::int64_t> group_totals_;
  std::vector<std::int64_t> level_totals_;
  std::vector<std::uint64_t> strides_;
  StateIndex index_;
  bool too_many_keys_ = false;
  // What the states being built hold, in numbers.
  double held_numbers_ = 0;
  std::int64_t largest_group_ = 0;
  std::int64_t largest_level_ = 0;
  // The table of binomials, or none when they are computed one by one; and
  // whether the splits' probabilities are computed (not while counting).
  const ScaledBinomials* tabled_binomials_ = nullptr;
  bool weighing_ = false;
  std::vector<std::int64_t> left_after_;
  // The pairs of observations at different levels among the levels after
  // each one.
  std::vector<std::int64_t> level_pairs_after_;
  std::vector<std::int64_t> bands_low_;
  std::vector<std::int64_t> bands_high_;
  CompensatedSum lower_;
  CompensatedSum upper_;
};

}  // namespace

double level_program_work(const CountTable& table, ProgramMode mode,
                          std::int64_t doubled_observed, double limit, InterruptPoll poll) {
  return LevelProgram(table, mode, doubled_observed, poll).count(limit);
}

ProgramOutcome run_level_program(const CountTable& table, ProgramMode mode,
                                 std::int64_t doubled_observed, InterruptPoll poll) {
  return LevelProgram(table, mode, doubled_observed, poll).run();
}

}  // namespace brismolt
