// The saddlepoint tails. For the upper tail at s (a whole number at least
// mean + 1/2), with s' = s - 1/2 (Daniels' second continuity correction for
// a lattice of step 1), t the root of K'(t) = s', w = sqrt(2 (t s' - K(t)))
// and u = 2 sinh(t / 2) sqrt(K''(t)), Lugannani and Rice give
//   P(S >= s) ~ 1 - Phi(w) + phi(w) (1 / u - 1 / w).
// The lower tail is the upper one reflected about the mean, and the tail
// holding the mean the complement of the other. Everything is computed on
// the centred scale (K(t) - mu t, s' - mu), where nothing cancels but what
// the distance from the mean itself leaves.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>

#include "untied/sinhc_series.h"
#include "untied_null.h"

namespace brismolt {

namespace {

constexpr double kPi = 3.14159265358979323846;

// |t M / 2| up to which K comes from its power series (whose radius is pi):
// there 48 terms reach 1e-18.
constexpr double kSeriesReach = 2;

double normal_upper_tail(double z) { return 0.5 * std::erfc(z / std::sqrt(2.0)); }

double normal_density(double z) { return std::exp(-z * z / 2) / std::sqrt(2 * kPi); }

}  // namespace

void UntiedNull::centred_cgf(double t, double* value, double* first, double* second) const {
  const double half_scale = static_cast<double>(largest_stratum_) / 2;
  if (std::fabs(t) * half_scale <= kSeriesReach) {
    // K = sum_n a_n v^n, v = (t M / (2 pi))^2 = alpha t^2, so
    // K' = 2 alpha t sum_n n a_n v^(n-1), K'' = 2 alpha sum_n n (2n - 1) a_n v^(n-1).
    const double alpha = (half_scale / kPi) * (half_scale / kPi);
    const double v = alpha * t * t;
    double f = 0, f1 = 0, f2 = 0;
    // Fewer terms where v is small: the coefficients do not grow with n
    // (c_n falls as 1 / n, the scaled power sums fall or stay), so the
    // first one left out is below v^(terms + 1) times the largest, 1e-19
    // or less.
    const int terms = v < 1e-4 ? 5 : v < 1e-2 ? 9 : v < 0.1 ? 18 : kSinhcTerms;
    for (int n = terms; n >= 1; --n) {
      const double a = series_[static_cast<std::size_t>(n - 1)];
      f = f * v + a;
      f1 = f1 * v + n * a;
      f2 = f2 * v + n * (2.0 * n - 1) * a;
    }
    *value = f * v;
    *first = 2 * alpha * t * f1;
    *second = 2 * alpha * f2;
    return;
  }
  // Term by term: i up to the largest stratum, each with the net number of
  // sizes (strata less groups) that reach it.
  const double sign = t < 0 ? -1 : 1;
  const double x_step = std::fabs(t) / 2;
  double f = 0, f1 = 0, f2 = 0;
  std::size_t next_size = 0;
  std::int64_t reaching = 0;
  for (const auto& entry : signed_sizes_) reaching += entry.second;
  for (std::int64_t i = 1; i <= largest_stratum_; ++i) {
    while (next_size < signed_sizes_.size() && signed_sizes_[next_size].first < i) {
      reaching -= signed_sizes_[next_size].second;
      ++next_size;
    }
    if (reaching == 0) continue;
    const double half_i = static_cast<double>(i) / 2;
    double g = 0, g1 = 0, g2 = 0;
    log_sinhc(x_step * static_cast<double>(i), &g, &g1, &g2);
    const double weight = static_cast<double>(reaching);
    f += weight * g;
    f1 += weight * half_i * g1;
    f2 += weight * half_i * half_i * g2;
  }
  *value = f;
  *first = sign * f1;
  *second = f2;
}

double UntiedNull::saddlepoint_upper(double s) const {
  const double target = s - 0.5 - mean();
  const double sd = std::sqrt(variance_);
  if (target <= 1e-8 * sd) return normal_upper_tail(target / sd);
  double value = 0, first = 0, second = 0;
  // Beyond the power series' reach K is summed term by term, over every
  // observation of the largest stratum; first, Chernoff's bound
  // P(S - mu >= target) <= exp(K(t) - t target) at the series' edge says
  // whether the tail is below the smallest double anyway (as it is for any
  // clear trend in a large sample).
  const double edge = kSeriesReach / (static_cast<double>(largest_stratum_) / 2);
  centred_cgf(edge, &value, &first, &second);
  if (first < target && edge * target - value > 746) return 0;
  // Newton's method on K'(t) = target, kept inside a bracket of the root
  // (K' increases from 0 at t = 0 towards largest / 2).
  double low = 0, high = HUGE_VAL;
  double t = target / variance_;
  for (int iteration = 0; iteration < 200; ++iteration) {
    centred_cgf(t, &value, &first, &second);
    const double excess = first - target;
    if (excess > 0) {
      high = t;
    } else {
      low = t;
    }
    if (std::fabs(excess) <= 1e-13 * target) break;
    double step_to = t - excess / second;
    if (!(step_to > low && step_to < high)) {
      step_to = std::isfinite(high) ? (low + high) / 2 : 2 * t;
    }
    if (std::fabs(step_to - t) <= 1e-15 * t) break;
    t = step_to;
  }
  centred_cgf(t, &value, &first, &second);
  const double w = std::sqrt(std::max(0.0, 2 * (t * target - value)));
  const double u = 2 * std::sinh(t / 2) * std::sqrt(second);
  if (!(w > 1e-6) || !(u > 0)) return normal_upper_tail(target / sd);
  const double p = normal_upper_tail(w) + normal_density(w) * (1 / u - 1 / w);
  return std::clamp(p, 0.0, 1.0);
}

NullTails UntiedNull::saddlepoint_tails(double statistic, WantedTails wanted) const {
  if (std::isnan(statistic)) return NullTails{statistic, statistic};
  const double largest = static_cast<double>(largest_);
  const double low = std::floor(statistic);
  const double high = std::ceil(statistic);
  // P(S >= k) for a whole number k, from the tail that excludes the mean.
  const auto at_least = [&](double k) {
    if (k <= 0) return 1.0;
    if (k > largest) return 0.0;
    if (k >= mean() + 0.5) return saddlepoint_upper(k);
    // P(S >= k) = 1 - P(S <= k - 1) = 1 - P(S >= largest - k + 1).
    return 1 - saddlepoint_upper(largest - k + 1);
  };
  bool lower = wanted != WantedTails::upper;
  bool upper = wanted != WantedTails::lower;
  if (wanted == WantedTails::smaller) {
    lower = statistic < mean();
    upper = !lower;
  }
  // P(S <= k) = P(S >= largest - k).
  return NullTails{lower ? at_least(largest - low) : 1.0, upper ? at_least(high) : 1.0};
}

}  // namespace brismolt
