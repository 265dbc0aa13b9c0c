// The 41 characters of S1000 and S3000 names and labels, one code each: '0'-'9' are 0-9,
// space 10, 'A'-'Z' 11-36, then '#', '+', '-', '.'. S900 names are plain ASCII.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace tovix {

// The character of each code; a code outside the set stands for itself. A table, not tests: a
// load decodes the twelve characters of every one of up to 510 records.
inline constexpr std::array<std::uint8_t, 256> kAkaiToAscii = [] {
  std::array<std::uint8_t, 256> table{};
  for (int code = 0; code < 256; ++code) table[code] = static_cast<std::uint8_t>(code);
  for (int code = 0; code <= 9; ++code) table[code] = static_cast<std::uint8_t>('0' + code);
  for (int code = 11; code <= 36; ++code) table[code] = static_cast<std::uint8_t>('A' + code - 11);
  table[10] = ' ';
  table[37] = '#';
  table[38] = '+';
  table[39] = '-';
  table[40] = '.';
  return table;
}();

inline int akaiToAscii(int code) { return code >= 0 && code < 256 ? kAkaiToAscii[code] : code; }

// Lower case folds to upper case; every character outside the set becomes the space (10).
int asciiToAkai(int code);

// A name as a person types it, in UTF-8 or, where its bytes are not UTF-8, in Latin-1: each
// letter of the Latin-1 Supplement and Latin Extended-A becomes the nearest ASCII letters of
// its case (È and é to E and e, Ä to A, ß to ss, Æ to AE, Ł to L, Œ to OE); every other byte
// stays as it is. The sampler's character set has no such letters, which would otherwise
// become blanks, one for each of their bytes.
std::string foldedLetters(std::string_view text);

}  // namespace tovix
