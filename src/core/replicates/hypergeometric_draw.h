// Hypergeometric variates for the Monte Carlo replicates, from the
// package's own stream. A replicate splits every response level among the
// groups by one such draw per group, with new parameters each time, so the
// sampler is built to have almost no set-up: nothing is tabulated per urn and
// no log-factorial is needed on the usual paths.
#ifndef BRISMOLT_HYPERGEOMETRIC_DRAW_H
#define BRISMOLT_HYPERGEOMETRIC_DRAW_H

#include <cstdint>

#include "replicates/random_stream.h"

namespace brismolt {

// The number of white balls among `draws` drawn without replacement from an
// urn of `white` white and `black` black balls, for
// 0 <= draws <= white + black <= 2^31 - 1 (white, black >= 0). The law is
// exact up to the rounding of the probability ratios in double. Uses only
// `random` (its open uniforms and whole numbers below a bound), so the result
// is fixed by the stream's state; never allocates or throws.
std::int64_t hypergeometric_draw(RandomStream& random, std::int64_t white, std::int64_t black,
                                 std::int64_t draws);

// ln(a!) - ln(b!) for a, b >= 0, to a few units in the last place of the
// larger of the result and |a - b|, as the far proposals and the inversion's
// start use it.
double log_factorial_difference(std::int64_t a, std::int64_t b);

// The ratio-of-uniforms envelope for an urn already reduced by the
// symmetries to 1 <= draws <= white <= total / 2 (total >= 2), as the draws
// use it, so that the tests can hold its hat and squeeze to the exact
// probabilities: proposals are floor(centre + width (v - 1/2) / u), and
// log_low <= ln(P(k) / P(mode)) <= log_high for k in [0, draws], the lower
// bound only where `squeezed`.
struct HypergeometricEnvelope {
  double centre;
  double width;
  std::int64_t mode;
  double log_low;
  double log_high;
  bool squeezed;
};
HypergeometricEnvelope hypergeometric_envelope(std::int64_t white, std::int64_t draws,
                                               std::int64_t total, std::int64_t k);

}  // namespace brismolt

#endif
