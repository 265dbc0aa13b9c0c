// The rounding and the one logarithm the tool takes, worked out here: the program links no
// math library, which would be one more shared library to load at every start.
#pragma once

namespace tovix {

// The whole number nearest `x`, halves away from zero (as lround), for any `x` within the range
// of a long long; NaN gives 0.
constexpr long long nearestWhole(double x) {
  if (!(x == x)) return 0;
  long long whole = static_cast<long long>(x);  // towards zero, exactly
  const double rest = x - static_cast<double>(whole);  // exact: both lie within one binade of x
  if (rest >= 0.5) ++whole;
  if (rest <= -0.5) --whole;
  return whole;
}

// The decimal logarithm of a positive finite `x`, to within a unit or two of the last place.
double decimalLog(double x);

}  // namespace tovix
