// Little-endian fields of the disk and of PC files, formed arithmetically so that nothing
// depends on the host's byte order. Every access is bounds-checked against the buffer.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

namespace tovix {

// Stores `value` in `width` bytes at `offset`: the value modulo 256, then the value divided
// by 256, once per byte, in signed 32-bit arithmetic. For -1 this gives FF 00 00 00, which is
// what the samplers' own files hold for an empty S900 sample. Returns false (and writes
// nothing) when the field does not fit the buffer.
bool putLe(std::span<std::uint8_t> bytes, std::size_t offset, std::int32_t value, int width);

// Reads an unsigned field of `width` bytes (1 to 4) at `offset`; 0 when it lies outside.
// Inline: a load decodes thousands of fields, each of a width the compiler knows.
inline std::uint32_t getLe(std::span<const std::uint8_t> bytes, std::size_t offset, int width) {
  if (width < 1 || width > 4 || offset > bytes.size() || bytes.size() - offset < static_cast<std::size_t>(width)) {
    return 0;
  }
  std::uint32_t value = 0;
  for (int i = width - 1; i >= 0; --i) value = value * 256 + bytes[offset + static_cast<std::size_t>(i)];
  return value;
}

inline std::uint16_t getLe16(std::span<const std::uint8_t> bytes, std::size_t offset) {
  return static_cast<std::uint16_t>(getLe(bytes, offset, 2));
}

// Runs of 16-bit words, each two bytes low byte first, one after another: as many words as both
// spans hold. On a little-endian host the bytes are the words already and are copied as they
// are; a block map of 1600 entries is decoded at every load.
// The words are unsigned (a map's entries) or signed (samples, in two's complement).
template <typename Word>
  requires(sizeof(Word) == 2)
inline void getLe16s(std::span<const std::uint8_t> bytes, std::span<Word> words) {
  const std::size_t n = std::min(words.size(), bytes.size() / 2);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  if (n != 0) std::memcpy(words.data(), bytes.data(), 2 * n);
#else
  for (std::size_t i = 0; i < n; ++i) words[i] = static_cast<Word>(static_cast<std::uint16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8u));
#endif
}

inline void putLe16s(std::span<const std::uint16_t> words, std::span<std::uint8_t> bytes) {
  const std::size_t n = std::min(words.size(), bytes.size() / 2);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  if (n != 0) std::memcpy(bytes.data(), words.data(), 2 * n);
#else
  for (std::size_t i = 0; i < n; ++i) {
    bytes[2 * i] = static_cast<std::uint8_t>(words[i]);
    bytes[2 * i + 1] = static_cast<std::uint8_t>(words[i] >> 8u);
  }
#endif
}

}  // namespace tovix
