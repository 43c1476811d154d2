#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "null_moments.h"

namespace {

using brismolt::normal_p_value;
using ScreenOrder = brismolt::TrendAlternative;

// P(Z >= z) to 18 digits (from a 60-digit erfc), for z far into the upper
// tail, where erfc(z / sqrt(2)) alone would be off by up to 2 z^2 units in
// the last place, and down to the last normal double.
struct Tail {
  double z;
  double upper;
};
constexpr Tail kTails[] = {
    {0.0, 5.00000000000000000e-01},        {1e-10, 4.99999999960105745e-01},
    {0.5, 3.08537538725986882e-01},        {1.0, 1.58655253931457046e-01},
    {1.959963984540054, 2.50000000000000118e-02}, {3.5, 2.32629079035525044e-04},
    {7.25, 2.08385815867206946e-13},       {12.0, 1.77648211207767904e-33},
    {19.5, 5.48911547566041045e-85},       {26.0, 2.47606331550338924e-149},
    {33.3, 1.93050550592783998e-243},      {37.5, 4.60535300958195519e-308},
    {-0.75, 7.73372647623131848e-01},      {-8.0, 9.99999999999999334e-01},
};

TEST(NormalPValue, TailsToTheLastPlaces) {
  for (const Tail& tail : kTails) {
    const double relative = 4 * std::numeric_limits<double>::epsilon();
    EXPECT_NEAR(normal_p_value(tail.z, ScreenOrder::increasing), tail.upper,
                relative * tail.upper)
        << "z " << tail.z;
    EXPECT_NEAR(normal_p_value(-tail.z, ScreenOrder::decreasing), tail.upper,
                relative * tail.upper)
        << "z " << tail.z;
    if (tail.z >= 0) {
      EXPECT_NEAR(normal_p_value(-tail.z, ScreenOrder::two_sided), 2 * tail.upper,
                  2 * relative * tail.upper)
          << "z " << tail.z;
    }
  }
}

// R's pnorm() makes the tails beyond 37.5193 zero.
TEST(NormalPValue, BeyondTheNormalDoublesAndWithoutAz) {
  EXPECT_GT(normal_p_value(37.519, ScreenOrder::increasing), 0.0);
  EXPECT_EQ(normal_p_value(37.5193, ScreenOrder::increasing), 0.0);
  EXPECT_EQ(normal_p_value(-38, ScreenOrder::two_sided), 0.0);
  EXPECT_EQ(normal_p_value(-38, ScreenOrder::increasing), 1.0);
  EXPECT_EQ(normal_p_value(std::numeric_limits<double>::infinity(), ScreenOrder::increasing),
            0.0);
  EXPECT_EQ(normal_p_value(std::numeric_limits<double>::infinity(), ScreenOrder::decreasing),
            1.0);
  EXPECT_EQ(normal_p_value(-std::numeric_limits<double>::infinity(), ScreenOrder::two_sided),
            0.0);
  EXPECT_TRUE(std::isnan(
      normal_p_value(std::numeric_limits<double>::quiet_NaN(), ScreenOrder::two_sided)));
}

}  // namespace
