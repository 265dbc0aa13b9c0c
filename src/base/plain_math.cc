#include "base/plain_math.h"

#include <cstdint>
#include <cstring>

namespace tovix {

double decimalLog(double x) {
  // x = m * 2^e with m in [sqrt(1/2), sqrt(2)); ln m = 2 atanh(s), s = (m - 1) / (m + 1), whose
  // series in s^2 (|s| < 0.172) is within the last place after a dozen terms.
  int e = 0;
  if (x < 0x1p-1022) {  // a subnormal number, scaled into the normal ones first
    x *= 0x1p54;
    e = -54;
  }
  // The bits of the double, copied (the browser's C++ library has no std::bit_cast).
  std::uint64_t bits = 0;
  std::memcpy(&bits, &x, sizeof bits);
  e += static_cast<int>((bits >> 52) & 0x7ff) - 1022;
  bits = (bits & ((std::uint64_t{1} << 52) - 1)) | (std::uint64_t{1022} << 52);
  double m = 0;  // in [1/2, 1)
  std::memcpy(&m, &bits, sizeof m);
  if (m < 0.70710678118654752440) {
    m *= 2;
    --e;
  }
  const double s = (m - 1) / (m + 1);
  const double s2 = s * s;
  double sum = 0;
  for (int k = 27; k >= 1; k -= 2) sum = sum * s2 + 1.0 / k;
  constexpr double kLn2 = 0.69314718055994530942;
  constexpr double kLn10 = 2.30258509299404568402;
  return (e * kLn2 + 2 * s * sum) / kLn10;
}

}  // namespace tovix
