// The p-value of a standardised statistic under the standard normal
// distribution, as R's pnorm() gives it, from the C library's erfc().
#ifndef BRISMOLT_NORMAL_P_VALUE_H
#define BRISMOLT_NORMAL_P_VALUE_H

#include "trend_screen.h"

namespace brismolt {

// P(Z >= |z|) twice (two-sided), P(Z >= z) (increasing) or P(Z <= z)
// (decreasing); NaN for a NaN z. Within a few units in the last place of the
// exact value, as R's pnorm() is: the rounding of z / sqrt(2), which erfc()
// would magnify by up to 2 z^2, is corrected to first order. A tail beyond
// |z| = 37.5193 is 0, as pnorm() makes it, not the subnormal double below
// the smallest normal one.
double normal_p_value(double z, ScreenOrder alternative);

}  // namespace brismolt

#endif
