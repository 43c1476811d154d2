#include "replicates/hypergeometric_draw.h"

#include "common/no_fp_contraction.h"

#include <cmath>
#include <utility>

namespace brismolt {

namespace {

// Where each method is cheapest, as measured by bench/hypergeometric_draw.cpp.
// Up to this many draws, drawing the balls one by one (one bounded whole
// number each, about 2 ns, and no rounding at all) beats any set-up.
constexpr std::int64_t kMaxBallByBallDraws = 32;
// Below this mean, inversion from 0 takes few steps, while the
// ratio-of-uniforms hat is loose (its width never falls below D1 / sqrt(2) + D2).
constexpr double kMaxInversionMean = 6.0;
// A proposal this far from the mode or nearer is judged by multiplying the
// probability ratios out from the mode; farther ones by log-factorials.
constexpr std::int64_t kMaxWalk = 64;
// How far from the mode, in spreads sqrt(variance + 1/2), the squeeze is
// built to hold.
constexpr double kSqueezeSpread = 4.0;
// The ratio-of-uniforms constants 2 sqrt(2 / e) and 3 - 2 sqrt(3 / e).
constexpr double kD1 = 1.7155277699214135;
constexpr double kD2 = 0.8989161620588988;

// ln(k!) for k below 16; the Stirling series serves the rest.
constexpr int kTabulatedLogFactorials = 16;
constexpr double kLogFactorial[kTabulatedLogFactorials] = {
    0.0,
    0.0,
    0.6931471805599453,
    1.791759469228055,
    3.1780538303479458,
    4.787491742782046,
    6.579251212010101,
    8.525161361065415,
    10.60460290274525,
    12.801827480081469,
    15.104412573075516,
    17.502307845873887,
    19.987214495661885,
    22.552163853123425,
    25.19122118273868,
    27.89927138384089,
};
constexpr double kHalfLogTwoPi = 0.91893853320467274;

// ln Gamma(z) less its Stirling leading part (z - 1/2) ln z - z + ln(2 pi)/2.
// For z >= 17 the first omitted term, 691 / (360360 z^11), is below 1e-16.
double stirling_remainder(double z) {
  const double w = 1.0 / (z * z);
  return (1.0 / 12 - w * (1.0 / 360 - w * (1.0 / 1260 - w * (1.0 / 1680 - w / 1188)))) / z;
}

double log_factorial(std::int64_t k) {
  if (k < kTabulatedLogFactorials) return kLogFactorial[k];
  const double z = static_cast<double>(k) + 1;
  return (z - 0.5) * std::log(z) - z + kHalfLogTwoPi + stirling_remainder(z);
}

}  // namespace

// The two Stirling leading parts are combined through log1p, so the result
// keeps its relative precision when a and b are large and close, instead of
// losing the digits of two nearly equal ln(k!).
double log_factorial_difference(std::int64_t a, std::int64_t b) {
  if (a < kTabulatedLogFactorials || b < kTabulatedLogFactorials) {
    return log_factorial(a) - log_factorial(b);
  }
  const double za = static_cast<double>(a) + 1;
  const double zb = static_cast<double>(b) + 1;
  const double gap = za - zb;
  return gap * std::log(zb) + (za - 0.5) * std::log1p(gap / zb) - gap + stirling_remainder(za) -
         stirling_remainder(zb);
}

namespace {

// The urn after the symmetries: draws <= white <= total / 2, so the count
// of white balls drawn can be anything in [0, draws]. Its probabilities are
// proportional to 1 / (x! (white - x)! (draws - x)! (spare + x)!).
struct Urn {
  std::int64_t white;
  std::int64_t draws;
  std::int64_t total;
  std::int64_t spare;  // total - white - draws >= 0
};

std::int64_t ball_by_ball(RandomStream& random, const Urn& urn) {
  std::int64_t drawn_white = 0;
  for (std::int64_t i = 0; i < urn.draws; ++i) {
    const auto ball = static_cast<std::int64_t>(random.below(static_cast<std::uint64_t>(urn.total - i)));
    // Added, not branched on: the outcome is a coin toss the predictor
    // would miss about half the time.
    drawn_white += static_cast<std::int64_t>(ball < urn.white - drawn_white);
  }
  return drawn_white;
}

// P(X = 0) = (N - m)! (N - n)! / ((N - m - n)! N!).
double probability_of_none(const Urn& urn) {
  const std::int64_t black = urn.total - urn.white;
  return std::exp(log_factorial_difference(black, urn.spare) -
                  log_factorial_difference(urn.total, urn.total - urn.draws));
}

// Sequential search from 0 with the ratio P(x + 1) / P(x). A uniform beyond
// all the computed mass (which rounding can leave a hair short of 1) is drawn
// again, so the result follows the computed probabilities exactly.
std::int64_t inversion(RandomStream& random, const Urn& urn, double start) {
  for (;;) {
    double u = random.open_uniform();
    double probability = start;
    double white_left = static_cast<double>(urn.white);
    double draws_left = static_cast<double>(urn.draws);
    double count = 1.0;
    double spare_count = static_cast<double>(urn.spare) + 1;
    std::int64_t x = 0;
    while (u > probability && x < urn.draws && probability > 0) {
      u -= probability;
      probability *= (white_left * draws_left) / (count * spare_count);
      white_left -= 1;
      draws_left -= 1;
      count += 1;
      spare_count += 1;
      ++x;
    }
    if (u <= probability) return x;
  }
}

// True when prod over j < steps of (a - j)(b - j) / ((c + j)(d + j)) is at
// least `threshold`. Every factor is positive and at most 1, and they fall
// with j (log-concavity), so the product only falls and the walk stops as
// soon as it is below. Four factors are multiplied before each division:
// each (a - j)(b - j) is below 2^60 and each (c + j)(d + j) below 2^62, so
// four of them stay far from overflow, and no product of whole numbers >= 1
// can underflow.
bool walk_reaches(double a, double b, double c, double d, std::int64_t steps, double threshold) {
  double product = 1.0;
  std::int64_t j = 0;
  for (; j + 4 <= steps; j += 4) {
    const double rising = ((a * b) * ((a - 1) * (b - 1))) * (((a - 2) * (b - 2)) * ((a - 3) * (b - 3)));
    const double falling = ((c * d) * ((c + 1) * (d + 1))) * (((c + 2) * (d + 2)) * ((c + 3) * (d + 3)));
    product *= rising / falling;
    if (product < threshold) return false;
    a -= 4;
    b -= 4;
    c += 4;
    d += 4;
  }
  double rising = 1.0;
  double falling = 1.0;
  for (; j < steps; ++j) {
    rising *= a * b;
    falling *= c * d;
    a -= 1;
    b -= 1;
    c += 1;
    d += 1;
  }
  return product * (rising / falling) >= threshold;
}

// factor^exponent < threshold, for 0 < factor <= 1, by repeated squaring;
// stops once the partial power is below, as the rest can only lower it.
bool power_below(double factor, std::int64_t exponent, double threshold) {
  double power = 1.0;
  while (exponent > 0) {
    if (exponent & 1) {
      power *= factor;
      if (power < threshold) return true;
    }
    factor *= factor;
    exponent >>= 1;
  }
  return power < threshold;
}

// One side of the mode. Going up, the ratios P(x + 1) / P(x) at x = mode + j,
// going down, P(x) / P(x + 1) at x = mode - 1 - j, are both of the form
// (a - j)(b - j) / ((c + j)(d + j)), so P(k) / P(mode) at `steps` from the
// mode is the product of the first `steps` of them.
//
// The squeeze. Let phi(j) = ln(a - j) + ln(b - j) - ln(c + j) - ln(d + j) on
// real j in [0, reach - 1]. Its slope -phi' = 1/(a-j) + 1/(b-j) + 1/(c+j) +
// 1/(d+j) lies between slope_low = 1/a + 1/b + 1/(c+r) + 1/(d+r) and
// slope_high = 1/(a-r) + 1/(b-r) + 1/c + 1/d, r = reach - 1, since the first
// two terms rise with j and the last two fall. By the mean value theorem
// phi(0) - slope_high j <= phi(j) <= phi(0) - slope_low j, and summing over
// j < s <= reach,
//   s phi(0) - slope_high s(s-1)/2 <= ln(P(k) / P(mode)) <= s phi(0) - slope_low s(s-1)/2.
// phi(0) = ln q for the first ratio q = ab / (cd) <= 1 (the mode), bounded
// without a logarithm: with y = (q - 1) / (q + 1) = (ab - cd) / (ab + cd) <= 0,
// ln q = 2 (y + y^3/3 + y^5/5 + ...), whose terms are all <= 0, so
// 2y + 2y^3/3 >= ln q; and the tail after y is at most |y|^3 / (3 (1 - y^2)),
// which for y^2 <= 1/2 is at most |y|^3 (1 + 2 y^2) / 3, so
// ln q >= 2y + 2y^3 (1 + 2y^2) / 3. (Beyond y^2 = 1/2 the lower bound is
// given up, and the exact ratio decides.)
struct Side {
  double a, b, c, d;
  std::int64_t reach;
  double log_first_low, log_first_high;
  double slope_low, slope_high;
};

inline Side make_side(double a, double b, double c, double d, std::int64_t reach) {
  Side side{a, b, c, d, reach, 0.0, 0.0, 0.0, 0.0};
  // With no point on this side (the mode at the end of the support) its
  // first ratio may be 0 / x, and the bounds are only ever taken at 0 steps.
  if (reach == 0) return side;
  const double r = static_cast<double>(reach - 1);
  const double rising = a * b;
  const double falling = c * d;
  const double y = (rising - falling) / (rising + falling);
  const double y2 = y * y;
  side.log_first_high = 2 * y + (2.0 / 3) * (y * y2);
  side.log_first_low = y2 <= 0.5 ? 2 * y + (2.0 / 3) * (y * y2) * (1 + 2 * y2) : -1e30;
  // Each slope bound as one fraction: one division instead of four.
  const double ar = a - r;
  const double br = b - r;
  const double cr = c + r;
  const double dr = d + r;
  side.slope_high = ((ar + br) * falling + (c + d) * (ar * br)) / ((ar * br) * falling);
  side.slope_low = ((a + b) * (cr * dr) + (cr + dr) * rising) / (rising * (cr * dr));
  return side;
}

// True when P(k) / P(mode) >= threshold, `steps` = |k - mode| from the mode,
// by the exact product of the ratios.
bool ratio_reaches(const Urn& urn, const Side& side, std::int64_t mode, std::int64_t k,
                   std::int64_t steps, double threshold) {
  if (steps <= kMaxWalk) return walk_reaches(side.a, side.b, side.c, side.d, steps, threshold);

  // Far out, first a cheap bound: the factors are at most 1 and fall, so the
  // product over j < steps is at most the factor at j = h to the power
  // steps - h (dropping the first h factors and raising each of the rest to
  // the h-th one). h = steps / 2 makes that bound as tight as it gets for a
  // log-quadratic tail.
  const std::int64_t h = steps / 2;
  const double offset = static_cast<double>(h);
  const double factor =
      ((side.a - offset) * (side.b - offset)) / ((side.c + offset) * (side.d + offset));
  if (power_below(factor, steps - h, threshold)) return false;
  const double log_ratio = log_factorial_difference(mode, k) +
                           log_factorial_difference(urn.white - mode, urn.white - k) +
                           log_factorial_difference(urn.draws - mode, urn.draws - k) +
                           log_factorial_difference(urn.spare + mode, urn.spare + k);
  return log_ratio >= std::log(threshold);
}

// Stadlober's ratio of uniforms with the table-mountain hat (HRUA):
// (u, v) uniform on the unit square, the proposal k = floor(a + s (v - 1/2) / u)
// accepted when u^2 <= P(k) / P(mode). With a = mean + 1/2 and
// s = D1 sqrt(variance + 1/2) + D2 the set of accepted points lies inside the
// square for every hypergeometric law (Stadlober 1990, J. Comput. Appl. Math.
// 31, 181-189), which is what makes the result exact; the tests check that
// condition against the exact probabilities. Only the ratio to the mode is
// ever needed, so no normalising constant is computed, and most proposals
// are settled by the squeeze of `Side` without computing the ratio at all.
class Envelope {
 public:
  explicit Envelope(const Urn& urn) : urn_(urn) {
    const double white = static_cast<double>(urn.white);
    const double draws = static_cast<double>(urn.draws);
    const double total = static_cast<double>(urn.total);
    const double spare = static_cast<double>(urn.spare);
    // The mean n m / N, the variance n m (N - m)(N - n) / (N^2 (N - 1)) and
    // the mode's quotient (n + 1)(m + 1) / (N + 2) from one reciprocal, as
    // divisions are the slow part of the set-up (every factor is below 2^31,
    // so the products stay far inside the range of a double).
    const double share = draws * white;
    const double reciprocal = 1.0 / ((total * total) * ((total - 1) * (total + 2)));
    const double mean = share * ((total * (total - 1)) * (total + 2)) * reciprocal;
    const double variance =
        (share * ((total - white) * (total - draws))) * (total + 2) * reciprocal;
    const double mode_quotient =
        ((draws + 1) * (white + 1)) * ((total * total) * (total - 1)) * reciprocal;
    // The mode is floor((n + 1)(m + 1) / (N + 2)), settled exactly in whole
    // numbers from the rounded quotient.
    const std::int64_t mode_numerator = (urn.draws + 1) * (urn.white + 1);
    mode_ = static_cast<std::int64_t>(mode_quotient);
    if ((mode_ + 1) * (urn.total + 2) <= mode_numerator) ++mode_;
    if (mode_ * (urn.total + 2) > mode_numerator) --mode_;
    centre_ = mean + 0.5;
    const double spread = std::sqrt(variance + 0.5);
    width_ = kD1 * spread + kD2;
    end_ = draws + 1;
    const double m = static_cast<double>(mode_);
    // The squeeze spans kSqueezeSpread spreads each way (P there is about
    // e^-8 of the mode's) and at most the side's last point.
    const auto span = static_cast<std::int64_t>(kSqueezeSpread * spread) + 2;
    const std::int64_t up_end = urn.draws - mode_;
    sides_[0] = make_side(white - m, draws - m, m + 1, spare + m + 1, up_end < span ? up_end : span);
    sides_[1] = make_side(m, spare + m, white - m + 1, draws - m + 1, mode_ < span ? mode_ : span);
  }

  double centre() const { return centre_; }
  double width() const { return width_; }
  std::int64_t mode() const { return mode_; }

  std::int64_t draw(RandomStream& random) const {
    for (;;) {
      const double u = random.open_uniform();
      const double v = random.open_uniform();
      // The division and the logarithm do not wait for the set-up, which
      // keeps them off the path to the decision.
      const double proposal = centre_ + width_ * ((v - 0.5) / u);
      const double log_threshold = 2 * std::log(u);
      // Bounds on the exact ln(u^2), wide enough for any logarithm within a
      // few units in the last place, so that where the squeeze decides it
      // agrees with the exact product whatever the maths library.
      const double log_slack = -log_threshold * 0x1p-48;
      if (!(proposal >= 0 && proposal < end_)) continue;
      const auto k = static_cast<std::int64_t>(proposal);
      const Squeeze squeeze = squeeze_at(k);
      if (squeeze.log_high < log_threshold - log_slack) continue;
      if (squeeze.holds && squeeze.log_low >= log_threshold + log_slack) return k;
      if (ratio_reaches(urn_, sides_[k < mode_], mode_, k, squeeze.steps, u * u)) return k;
    }
  }

  // Bounds on ln(P(k) / P(mode)) for k in [0, draws]: log_high always (past
  // the reach P(k) is still at most P at the reach), log_low where `holds`.
  struct Squeeze {
    std::int64_t steps;
    double log_low;
    double log_high;
    bool holds;
  };

  Squeeze squeeze_at(std::int64_t k) const {
    const bool down = k < mode_;
    const Side& side = sides_[down];
    const std::int64_t steps = down ? mode_ - k : k - mode_;
    const bool holds = steps <= side.reach;
    const double s = static_cast<double>(holds ? steps : side.reach);
    const double pairs = s * (s - 1) * 0.5;
    return {steps, s * side.log_first_low - side.slope_high * pairs,
            s * side.log_first_high - side.slope_low * pairs, holds};
  }

 private:
  Urn urn_;
  std::int64_t mode_;
  double centre_;
  double width_;
  double end_;
  Side sides_[2];
};

// The urn after the symmetries, with the count's map back: the count is
// offset + sign * (the count in the reduced urn).
struct Reduction {
  Urn urn;
  std::int64_t offset;
  std::int64_t sign;
};

Reduction reduce(std::int64_t white, std::int64_t black, std::int64_t draws) {
  const std::int64_t total = white + black;
  // Leaving the drawn balls in the urn and taking the others instead, or
  // swapping the colours, maps the count by x -> white - x and
  // x -> draws - x; swapping the roles of draws and white balls leaves the
  // law unchanged.
  std::int64_t offset = 0;
  std::int64_t sign = 1;
  if (2 * draws > total) {
    offset = white;
    sign = -1;
    draws = total - draws;
  }
  if (2 * white > total) {
    offset += sign * draws;
    sign = -sign;
    white = total - white;
  }
  if (white < draws) std::swap(white, draws);
  return {{white, draws, total, total - white - draws}, offset, sign};
}

}  // namespace

std::int64_t hypergeometric_draw(RandomStream& random, std::int64_t white, std::int64_t black,
                                 std::int64_t draws) {
  const Reduction reduction = reduce(white, black, draws);
  const Urn& urn = reduction.urn;
  std::int64_t count = 0;
  if (urn.draws <= kMaxBallByBallDraws) {
    count = ball_by_ball(random, urn);
  } else {
    const bool small_mean = static_cast<double>(urn.draws) * static_cast<double>(urn.white) <
                            kMaxInversionMean * static_cast<double>(urn.total);
    // A start that underflowed would leave no mass to search; the hat serves
    // then (it cannot for a small mean, but nothing here relies on that).
    const double start = small_mean ? probability_of_none(urn) : 0.0;
    count = start > 0x1p-900 ? inversion(random, urn, start) : Envelope(urn).draw(random);
  }
  return reduction.offset + reduction.sign * count;
}

HypergeometricEnvelope hypergeometric_envelope(std::int64_t white, std::int64_t draws,
                                               std::int64_t total, std::int64_t k) {
  const Envelope envelope(Urn{white, draws, total, total - white - draws});
  const Envelope::Squeeze squeeze = envelope.squeeze_at(k);
  return {envelope.centre(), envelope.width(), envelope.mode(), squeeze.log_low, squeeze.log_high,
          squeeze.holds};
}

}  // namespace brismolt
