// The 41 characters of S1000 and S3000 names and labels, one code each: '0'-'9' are 0-9,
// space 10, 'A'-'Z' 11-36, then '#', '+', '-', '.'. S900 names are plain ASCII.
#pragma once

namespace tovix {

// Inline: a load decodes the twelve characters of every one of up to 510 records.
inline int akaiToAscii(int code) {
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

// Lower case folds to upper case; every character outside the set becomes the space (10).
int asciiToAkai(int code);

}  // namespace tovix
