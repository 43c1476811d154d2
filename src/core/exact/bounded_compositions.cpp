#include "exact/bounded_compositions.h"

#include <cmath>
#include <cstddef>
#include <vector>

namespace brismolt {

namespace {

constexpr double kTwoPi = 6.283185307179586;

// log Z, mean and variance of one part, 0 <= u <= b, under exp(theta u),
// theta <= 0. Near theta (b + 1) = 0 the closed forms cancel, so their
// series take over there.
struct TiltedPart {
  double log_z;
  double mean;
  double variance;
};

TiltedPart tilted_part(double b, double theta) {
  const double s = b + 1;
  const double x = s * theta;
  if (std::fabs(x) < 1e-2) {
    const double s2 = s * s, s4 = s2 * s2, t2 = theta * theta;
    return {std::log(s) + b * theta / 2 + (s2 - 1) * t2 / 24 - (s4 - 1) * t2 * t2 / 2880,
            b / 2 + (s2 - 1) * theta / 12 - (s4 - 1) * t2 * theta / 720,
            (s2 - 1) / 12 - (s4 - 1) * t2 / 240 + (s4 * s2 - 1) * t2 * t2 / 6048};
  }
  const double a = -theta;
  const double half_sinh = 2 * std::sinh(a / 2), whole_sinh = 2 * std::sinh(s * a / 2);
  return {std::log(-std::expm1(-s * a)) - std::log(-std::expm1(-a)),
          1 / std::expm1(a) - s / std::expm1(s * a),
          1 / (half_sinh * half_sinh) - s * s / (whole_sinh * whole_sinh)};
}

struct TiltedSums {
  double log_z = 0;
  double mean = 0;
  double variance = 0;
};

TiltedSums tilted_sums(const std::vector<double>& bounds, double theta) {
  TiltedSums sums;
  for (double b : bounds) {
    const TiltedPart part = tilted_part(b, theta);
    sums.log_z += part.log_z;
    sums.mean += part.mean;
    sums.variance += part.variance;
  }
  return sums;
}

}  // namespace

CompositionSaddle bounded_compositions(const std::vector<double>& bounds, double total,
                                       double start) {
  CompositionSaddle saddle;
  const std::size_t parts = bounds.size();
  double bound_sum = 0;
  for (double b : bounds) bound_sum += b;
  // Counting the complements b_k - u_k of the larger half keeps theta <= 0.
  const bool complemented = total > bound_sum / 2;
  const double target = complemented ? bound_sum - total : total;
  saddle.mean.assign(parts, 0);
  saddle.variance.assign(parts, 0);
  if (!(target > 0)) {
    if (complemented) saddle.mean = bounds;
    return saddle;
  }
  // Below one the total is a rounding of whole counts (remainders of a mean
  // state that sum to the level's count), whose one composition fills every
  // bound; the saddle point's variance would vanish there.
  const bool single = target < 1;
  // theta solves sum of means = target, the means rising with theta; Newton's
  // steps, bisecting whenever one would leave the bracket.
  double low = -1, high = 0;
  while (tilted_sums(bounds, low).mean > target && low > -1e6) {
    high = low;
    low *= 2;
  }
  double theta = complemented ? -start : start;
  if (!(theta > low && theta < high)) theta = (low + high) / 2;
  TiltedSums sums = tilted_sums(bounds, theta);
  for (int step = 0; step < 200; ++step) {
    const double excess = sums.mean - target;
    if (std::fabs(excess) <= 1e-9 * (1 + target)) break;
    if (excess > 0) {
      high = theta;
    } else {
      low = theta;
    }
    double next = theta - excess / sums.variance;
    if (!(next > low && next < high)) next = (low + high) / 2;
    if (next == theta) break;
    theta = next;
    sums = tilted_sums(bounds, theta);
  }
  for (std::size_t k = 0; k < parts; ++k) {
    const TiltedPart part = tilted_part(bounds[k], theta);
    saddle.mean[k] = complemented ? bounds[k] - part.mean : part.mean;
    saddle.variance[k] = part.variance;
  }
  saddle.total_variance = sums.variance;
  saddle.theta = complemented ? -theta : theta;
  const double log_count = sums.log_z - theta * target -
                           0.5 * std::log(kTwoPi * std::fmax(sums.variance, 1e-300));
  saddle.log_count = single ? 0 : std::fmax(0.0, log_count);
  return saddle;
}

}  // namespace brismolt
