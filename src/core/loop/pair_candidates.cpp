#include "loop/pair_candidates.h"

#include <algorithm>
#include <cmath>

namespace brismolt {

namespace {

// Dense ranks under T's own == and <: equal keys get one rank. The sort
// polls from its comparisons, the only place std::sort lets it.
template <typename T>
std::vector<std::int32_t> dense_ranks(const std::vector<T>& keys, InterruptPoll poll) {
  std::vector<T> levels(keys);
  std::int64_t comparisons = 0;
  std::sort(levels.begin(), levels.end(), [&comparisons, poll](const T& a, const T& b) {
    poll_every_block(++comparisons, poll);
    return a < b;
  });
  levels.erase(std::unique(levels.begin(), levels.end()), levels.end());
  std::vector<std::int32_t> ranks(keys.size());
  for (std::size_t k = 0; k < keys.size(); ++k) {
    poll_every_block(static_cast<std::int64_t>(k), poll);
    ranks[k] = static_cast<std::int32_t>(
        std::lower_bound(levels.begin(), levels.end(), keys[k]) - levels.begin());
  }
  return ranks;
}

// Separate lists cost about (group count / 2) entries per row; scanning
// every row instead costs about twice the work per row, so lists pay while
// they fit in this many entries per row.
constexpr std::int64_t kListEntriesPerRow = 8;

void pad_columns(PairCandidates& c) {
  c.value_rank.insert(c.value_rank.end(), kCandidatePadding, kBelowEveryRank);
  c.weight.insert(c.weight.end(), kCandidatePadding, 0.0);
  if (c.compare_groups) {
    c.group_rank.insert(c.group_rank.end(), kCandidatePadding, kBelowEveryRank);
  }
}

}  // namespace

PairCandidates make_pair_candidates(std::int32_t n, const double* values,
                                    const std::int32_t* groups,
                                    const double* weights, InterruptPoll poll) {
  PairCandidates c;
  std::vector<double> kept_values;
  std::vector<std::int32_t> kept_groups;
  for (std::int32_t i = 0; i < n; ++i) {
    poll_every_block(i, poll);
    if (std::isnan(values[i])) continue;
    kept_values.push_back(values[i]);
    kept_groups.push_back(groups[i]);
    c.row_weight.push_back(weights[i]);
  }
  c.row_value_rank = dense_ranks(kept_values, poll);
  c.row_group_rank = dense_ranks(kept_groups, poll);
  const std::int64_t m = static_cast<std::int64_t>(kept_values.size());

  std::int32_t group_count = 0;
  for (const std::int32_t g : c.row_group_rank) group_count = std::max(group_count, g + 1);
  std::vector<std::int64_t> rows_in_group(group_count, 0);
  for (const std::int32_t g : c.row_group_rank) ++rows_in_group[g];
  // rows_above[g]: how many rows have a group rank above g.
  std::vector<std::int64_t> rows_above(group_count, 0);
  for (std::int32_t g = group_count - 2; g >= 0; --g) {
    rows_above[g] = rows_above[g + 1] + rows_in_group[g + 1];
  }

  std::int64_t list_entries = 0;
  for (const std::int64_t above : rows_above) list_entries += above;
  const bool groups_sorted =
      std::is_sorted(c.row_group_rank.begin(), c.row_group_rank.end());

  c.segment_of_group_rank.resize(group_count);
  if (groups_sorted || list_entries > kListEntriesPerRow * m) {
    // One column; the segment of g runs from the first to the last row above
    // g, which with sorted groups is the suffix of the rows above g. Lanes
    // read past a segment's end are rows at or below g, skipped by the group
    // comparison, or the padding.
    c.compare_groups = !groups_sorted;
    c.value_rank = c.row_value_rank;
    c.weight = c.row_weight;
    if (c.compare_groups) c.group_rank = c.row_group_rank;
    std::vector<std::int64_t> first_row(group_count, m);
    std::vector<std::int64_t> last_row(group_count, -1);
    for (std::int64_t r = 0; r < m; ++r) {
      poll_every_block(r, poll);
      const std::int32_t g = c.row_group_rank[r];
      first_row[g] = std::min(first_row[g], r);
      last_row[g] = r;
    }
    std::int64_t first_above = m;
    std::int64_t last_above = -1;
    for (std::int32_t g = group_count - 1; g >= 0; --g) {
      c.segment_of_group_rank[g] =
          first_above < m ? CandidateSegment{first_above, last_above + 1}
                          : CandidateSegment{0, 0};
      first_above = std::min(first_above, first_row[g]);
      last_above = std::max(last_above, last_row[g]);
    }
    pad_columns(c);
  } else {
    std::vector<std::int64_t> next(group_count);
    std::int64_t offset = 0;
    for (std::int32_t g = 0; g < group_count; ++g) {
      c.segment_of_group_rank[g] = {offset, offset + rows_above[g]};
      next[g] = offset;
      offset += rows_above[g] + kCandidatePadding;
    }
    c.value_rank.assign(offset, kBelowEveryRank);
    c.weight.assign(offset, 0.0);
    for (std::int64_t r = 0; r < m; ++r) {
      // At most kListEntriesPerRow entries a row on average.
      poll_every_block(r, poll);
      for (std::int32_t g = 0; g < c.row_group_rank[r]; ++g) {
        c.value_rank[next[g]] = c.row_value_rank[r];
        c.weight[next[g]] = c.row_weight[r];
        ++next[g];
      }
    }
  }
  return c;
}

}  // namespace brismolt
