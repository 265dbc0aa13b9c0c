#include "volume/akai_chars.h"

namespace tovix {

int akaiToAscii(int code) {
  if (code >= 0 && code <= 9) {
    code += 0x30;
  } else if (code >= 11 && code <= 36) {
    code += 0x36;
  }
  switch (code) {
    case 10: return 0x20;
    case 37: return '#';
    case 38: return '+';
    case 39: return '-';
    case 40: return '.';
    default: return code;
  }
}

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
