// The S900's 12-bit packed sample data: for K = N / 2 rounded up, a word area of K two-byte
// cells followed by a byte area of K bytes. Cell k holds bits 4-7 of sample k (high nibble) and
// of sample K + k (low nibble), then bits 8-15 of sample k; byte k of the byte area holds bits
// 8-15 of sample K + k. Bits 0-3 are not kept.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace tovix {

constexpr long s900Cells(long words) { return (words + 1) / 2; }

// A sample past the last of an odd count is silence.
std::vector<std::uint8_t> packS900(std::span<const std::int16_t> samples);

}  // namespace tovix
