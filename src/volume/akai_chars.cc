#include "volume/akai_chars.h"

namespace tovix {

int akai2asci(int cod) {
  if (cod >= 0 && cod <= 9) {
    cod += 0x30;
  } else if (cod >= 11 && cod <= 36) {
    cod += 0x36;
  }
  switch (cod) {
    case 10: return 0x20;
    case 37: return '#';
    case 38: return '+';
    case 39: return '-';
    case 40: return '.';
    default: return cod;
  }
}

int asci2akai(int cod) {
  if (cod >= '0' && cod <= '9') return cod - 0x30;
  if (cod >= 'A' && cod <= 'Z') return cod - 0x36;
  if (cod >= 'a' && cod <= 'z') return cod - 0x56;
  switch (cod) {
    case '#': return 37;
    case '+': return 38;
    case '-': return 39;
    case '.': return 40;
    default: return 10;
  }
}

}  // namespace tovix
