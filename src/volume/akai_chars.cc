/*
 * Turns an ASCII character into its code by one offset per range: 'A' (0x41) less 0x36 is 11.
 */
#include "volume/akai_chars.h"

namespace tovix {

int asciiToAkai(int code) {
  if (code >= '0' && code <= '9') return code - 0x30;
  if (code >= 'A' && code <= 'Z') return code - 0x36;
  if (code >= 'a' && code <= 'z') return code - 0x56;
  switch (code) {
    case '#': return 37;
    case '+': return 38;
    case '-': return 39;
    case '.': return 40;
    default: return 10;
  }
}

}  // namespace tovix
