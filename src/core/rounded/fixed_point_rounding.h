// The one rounding of the rounded path: an exact fixed-point integer to the
// nearest double.
#ifndef BRISMOLT_FIXED_POINT_ROUNDING_H
#define BRISMOLT_FIXED_POINT_ROUNDING_H

#include <cstddef>

#include "rounded/limb_arithmetic.h"

namespace brismolt {

// value[0 .. size) (two's complement, size >= 1) times 2^scale_exponent,
// rounded to the nearest double, ties to even: +-Inf past the largest
// double, subnormal or zero below the smallest normal, and +0.0 for zero or
// for a value that rounds to zero.
// Overwrites `value` with its magnitude.
double round_fixed_point(Limb* value, std::size_t size, int scale_exponent);

}  // namespace brismolt

#endif
