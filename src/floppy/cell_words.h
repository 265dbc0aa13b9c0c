// Cells 64 to a word, the first cell its top bit, whatever order the machine keeps the bytes of
// a word in. The tracks are worked a word at a time, their bytes copied whole into words and
// small arrays and out again rather than indexed one by one: in the fuzzing build every index
// is checked, and the checks would cost more than the work.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

namespace tovix {

inline std::uint64_t cellOrder(std::uint64_t w) {
  if constexpr (std::endian::native == std::endian::big) return w;
  w = w >> 32 | w << 32;
  w = (w >> 16 & 0x0000FFFF0000FFFF) | (w & 0x0000FFFF0000FFFF) << 16;
  return (w >> 8 & 0x00FF00FF00FF00FF) | (w & 0x00FF00FF00FF00FF) << 8;
}

inline std::uint64_t loadCells(const std::uint8_t* p) {
  std::uint64_t w = 0;
  std::memcpy(&w, p, sizeof w);
  return cellOrder(w);
}

inline void storeCells(std::uint8_t* p, std::uint64_t w) {
  w = cellOrder(w);
  std::memcpy(p, &w, sizeof w);
}

}  // namespace tovix
