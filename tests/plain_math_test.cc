// The rounding and the decimal logarithm the tool works out without the math library give what
// the library gives: halves away from zero, the doubles next to a half, and logarithms across
// every binade, subnormal numbers and exact powers of ten too.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "base/plain_math.h"

namespace tovix {
namespace {

TEST(PlainMath, RoundsAsLround) {
  const double below = std::nextafter(0.5, 0.0);  // 0.49999999999999994, which x + 0.5 rounds up
  const double values[] = {0.0,  -0.0,  0.5,   -0.5, 1.5,      -1.5,     2.5,    -2.5,  below, -below,
                           0.51, -0.51, 127.49, 127.5, 4294967295.0, 4503599627370495.5, 9007199254740993.0,
                           -4503599627370495.5, 1e18, -1e18, 3.0000000000000004};
  for (const double v : values) EXPECT_EQ(nearestWhole(v), std::llround(v)) << v;
  EXPECT_EQ(nearestWhole(std::numeric_limits<double>::quiet_NaN()), 0);
}

TEST(PlainMath, DecimalLogAsLog10) {
  struct Case {
    double x;
    double exact;  // where the logarithm is exact
  };
  const Case exact[] = {{1, 0}, {10, 1}, {100, 2}, {1e-3, -3}, {1e10, 10}};
  for (const Case& c : exact) EXPECT_NEAR(decimalLog(c.x), c.exact, 4e-16 * (1 + std::fabs(c.exact))) << c.x;

  // Mantissas across the binade (both sides of its square root), times powers of two from the
  // subnormal numbers up.
  for (int e = -1070; e <= 1020; e += 7) {
    for (double m = 1.0; m < 2.0; m += 0.0137) {
      const double x = std::ldexp(m, e);
      const double want = std::log10(x);
      EXPECT_NEAR(decimalLog(x), want, 4 * std::numeric_limits<double>::epsilon() * std::fmax(1.0, std::fabs(want)))
          << x;
    }
  }
}

}  // namespace
}  // namespace tovix
