/*
 * Reduces strata of group sizes to what the null distribution of S needs, then finds tail
 * probabilities from it. The constructor prepares the factors for the exact tails, and the
 * variance, signed sizes and series for the saddlepoint ones. tails_within() tries the exact way
 * first and falls back on the saddlepoint, statistic by statistic.
 */
#include "untied_null.h"

#include <algorithm>
#include <cstddef>
#include <limits>
#include <map>
#include <stdexcept>

#include "untied/sinhc_series.h"

namespace brismolt {

UntiedNull::UntiedNull(const std::vector<std::vector<std::int64_t>>& strata) {
  std::map<std::int64_t, std::int64_t> multiplicity;
  for (const auto& sizes : strata) {
    std::int64_t total = 0;
    std::int64_t groups = 0;
    for (std::int64_t size : sizes) {
      if (size < 0) throw std::invalid_argument("group sizes must be non-negative");
      total += size;
      if (total > std::numeric_limits<std::int32_t>::max()) {
        throw std::invalid_argument("a stratum holds more than 2^31 - 1 observations");
      }
      if (size > 0) ++groups;
    }
    if (groups < 2) continue;
    // Each group is paired with all later ones together: sizes 2, 3, 4 give the factors (2, 7) and
    // (3, 4) and add 14 + 12 = 26 to largest_.
    std::int64_t higher = total;
    double cubes = 0;
    for (std::int64_t size : sizes) {
      if (size == 0) continue;
      higher -= size;
      if (higher > 0) factors_.emplace_back(size, higher);
      largest_ += size * higher;
      const double n = static_cast<double>(size);
      cubes += n * n * (2 * n + 3);
      --multiplicity[size];
    }
    ++multiplicity[total];
    const double all = static_cast<double>(total);
    // Two groups of one give (4 * 7 - 5 - 5) / 72 = 1/4, the variance of an S that is 0 or 1
    // equally often.
    variance_ += (all * all * (2 * all + 3) - cubes) / 72;
    largest_stratum_ = std::max(largest_stratum_, total);
  }
  // centred_cgf() needs the sizes in increasing order, as the map yields them.
  for (const auto& [size, count] : multiplicity) {
    if (count != 0) signed_sizes_.emplace_back(size, count);
  }
  series_.assign(kSinhcTerms, 0.0);
  if (largest_stratum_ == 0) return;
  const auto& c = sinhc_coefficients();
  for (const auto& [size, count] : signed_sizes_) {
    const auto sums = scaled_even_power_sums(size, largest_stratum_);
    for (int n = 0; n < kSinhcTerms; ++n) {
      series_[static_cast<std::size_t>(n)] += static_cast<double>(count) *
                                              sums[static_cast<std::size_t>(n)];
    }
  }
  for (int n = 0; n < kSinhcTerms; ++n) {
    series_[static_cast<std::size_t>(n)] *= c[static_cast<std::size_t>(n)];
  }
}

std::vector<RoutedTails> UntiedNull::tails_within(const std::vector<double>& statistics,
                                                 double exact_budget, WantedTails wanted,
                                                 InterruptPoll poll) const {
  std::vector<RoutedTails> routed(statistics.size());
  std::vector<double> cheap;
  std::vector<std::size_t> cheap_at;
  for (std::size_t j = 0; j < statistics.size(); ++j) {
    // exact_tails() builds one series for the whole batch, as long as its costliest statistic
    // needs, so the batch keeps to the budget too.
    if (exact_work(statistics[j]) <= exact_budget) {
      cheap.push_back(statistics[j]);
      cheap_at.push_back(j);
    }
  }
  const std::vector<NullTails> exact = exact_tails(cheap, poll);
  for (std::size_t k = 0; k < cheap.size(); ++k) {
    const NullTails& tails = exact[k];
    // NaN tails fail this test, and saddlepoint_tails() then returns the NaN.
    if (tails.lower_error <= kReliableError * tails.lower + 1e-300 &&
        tails.upper_error <= kReliableError * tails.upper + 1e-300) {
      routed[cheap_at[k]] = RoutedTails{tails, true};
    }
  }
  for (std::size_t j = 0; j < statistics.size(); ++j) {
    if (!routed[j].exact) routed[j].tails = saddlepoint_tails(statistics[j], wanted);
  }
  return routed;
}

}  // namespace brismolt
