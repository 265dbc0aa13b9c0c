/*
 * Stores an integer into a byte buffer, lowest byte first, once the whole field is known to fit.
 */
#include "base/little_endian.h"

namespace tovix {

bool putLe(std::span<std::uint8_t> bytes, std::size_t offset, std::int32_t value, int width) {
  // Subtracting after the offset test cannot wrap, as offset + width could.
  if (width < 0 || offset > bytes.size() || bytes.size() - offset < static_cast<std::size_t>(width)) {
    return false;
  }
  for (int i = 0; i < width; ++i) {
    bytes[offset + i] = static_cast<std::uint8_t>(value % 256);
    value /= 256;
  }
  return true;
}

}  // namespace tovix
