// The permutation null distribution of S for untied responses of unit
// weight, within strata. Within a stratum, S is the sum over groups k of the
// Mann-Whitney count of group k against all higher groups pooled; these
// counts are independent under the null, each with a Gaussian binomial
// generating function, and the strata are independent too. So the null
// depends only on the group sizes, its generating function is a product of
// Gaussian binomials, and its cumulant generating function is an explicit
// sum of log terms:
//   K(t) = mu t + sum over strata [F(t, N) - sum over groups F(t, n_k)],
//   F(t, m) = sum_{i = 1}^{m} log(sinh(t i / 2) / (t i / 2)),
// mu the null mean, N a stratum's size and n_k its groups' sizes.
// The distribution is symmetric about mu.
#ifndef BRISMOLT_UNTIED_NULL_H
#define BRISMOLT_UNTIED_NULL_H

#include <cstdint>
#include <utility>
#include <vector>

#include "common/interrupt_poll.h"

namespace brismolt {

// P(S <= s) and P(S >= s), with estimates of their absolute rounding
// errors where they are computed exactly (zero for the approximation, whose
// error is not one of rounding).
struct NullTails {
  double lower = 0;
  double upper = 0;
  double lower_error = 0;
  double upper_error = 0;
};

// P(S = 0), ..., P(S = largest), and whether the estimate of every
// probability's rounding error (above 1e-300) is within a relative 1e-10.
struct UntiedDistribution {
  std::vector<double> probability;
  bool reliable = true;
};

// A statistic's tails as tails_within() gives them, and whether they are
// the exact ones.
struct RoutedTails {
  NullTails tails;
  bool exact = false;
};

// Which tails a caller needs: both, one, or only the smaller (as a
// two-sided p-value does), which is the one beyond S from the mean; the
// other is then given as 1.
enum class WantedTails { both, lower, upper, smaller };

class UntiedNull {
 public:
  // Each stratum's group sizes in the groups' order (zeros are ignored; a
  // stratum with fewer than two groups adds nothing). Throws
  // std::invalid_argument for a negative size or more than 2^31 - 1
  // observations in a stratum.
  explicit UntiedNull(const std::vector<std::vector<std::int64_t>>& strata);

  double mean() const { return static_cast<double>(largest_) / 2; }
  // The largest possible S (the smallest is 0).
  std::int64_t largest() const { return largest_; }
  double variance() const { return variance_; }

  // The work of exact_tails(statistic), in updates of one probability: the
  // generating function is needed only up to the nearer end of the support,
  // so the far tails cost little.
  double exact_work(double statistic) const;

  // The work of exact_tails() for all the statistics together: the
  // coefficients are computed once, up to the largest degree any needs.
  double exact_work(const std::vector<double>& statistics) const;

  // Exact tails from the generating function's coefficients up to the
  // nearer end, with an estimate of their rounding errors: in the far tails
  // it stays at a few units in the last place, however small the tail (to
  // about 2^-1022, below which the coefficients underflow), while towards
  // the middle of large groups it grows past any use (see
  // untied/untied_exact_tails.cpp), and a caller takes the tails only
  // while it is small. Each statistic's tails are the same to
  // the bit whether it comes alone or with others. Throws std::bad_alloc
  // past 2^27 coefficients.
  std::vector<NullTails> exact_tails(const std::vector<double>& statistics,
                                     InterruptPoll poll) const;

  // The whole distribution, from the coefficients of its lower half (the
  // work of exact_work(largest() / 2)) and its symmetry. Throws
  // std::bad_alloc past 2^27 coefficients.
  UntiedDistribution exact_distribution(InterruptPoll poll) const;

  // Each statistic's exact tails where their work is within `exact_budget`
  // and their estimated relative rounding error within kReliableError (or
  // below 1e-300), the saddlepoint approximation otherwise: the choice that
  // a test and every row of a screen make alike.
  // The approximation computes only the tails `wanted` (1 in place of the
  // others).
  std::vector<RoutedTails> tails_within(const std::vector<double>& statistics,
                                        double exact_budget, WantedTails wanted,
                                        InterruptPoll poll) const;

  static constexpr double kReliableError = 1e-10;

  // The Lugannani-Rice saddlepoint approximation of the lattice tails with
  // the second continuity correction, on the exact cumulant generating
  // function.
  NullTails saddlepoint_tails(double statistic,
                              WantedTails wanted = WantedTails::both) const;

 private:
  // The lowest coefficient that a pass computes as a difference: all below
  // are sums of positive terms.
  std::int64_t first_subtracted() const;
  // P(S >= s) by the saddlepoint for s at least mean + 1/2.
  double saddlepoint_upper(double s) const;
  // K(t) - mu t and its first two derivatives.
  void centred_cgf(double t, double* value, double* first, double* second) const;

  // (Mann-Whitney sizes m, r): a group and the groups above it pooled.
  std::vector<std::pair<std::int64_t, std::int64_t>> factors_;
  std::int64_t largest_ = 0;
  double variance_ = 0;
  // The sizes in the cumulant generating function with their net
  // multiplicity (+1 a stratum, -1 a group), and the largest stratum.
  std::vector<std::pair<std::int64_t, std::int64_t>> signed_sizes_;
  std::int64_t largest_stratum_ = 0;
  // K(t) - mu t as a power series in (t M / (2 pi))^2, M the largest
  // stratum, summed where it converges well.
  std::vector<double> series_;
};

}  // namespace brismolt

#endif
