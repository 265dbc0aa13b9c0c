#include "volume/layout.h"

namespace tovix {

std::array<std::uint8_t, kLabelTailBytes> labelTail(int kind) {
  return {0, 0, 0, static_cast<std::uint8_t>(kind), 0, 1, 1, 0, 0, 0, 0x32, 0x09, 0x0C, 0xFF};
}

std::uint8_t typeLetter(std::uint8_t typeByte, int kind) {
  if (typeByte == 0) return 0;
  switch (kind) {
    case kS1000: return static_cast<std::uint8_t>(typeByte + 0xE0);
    case kS3000: return static_cast<std::uint8_t>(typeByte % 32 + 0x40);
    default: return typeByte;
  }
}

}  // namespace tovix
