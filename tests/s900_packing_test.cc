/*
 * Checks the S900 packing of 16-bit samples into three-byte cells, first against bytes worked out
 * by hand, then by a round trip. The samples are split into halves: a word area interleaves shared
 * low nibbles with the first half's high bytes, and a byte area holds the second half's high
 * bytes. The local unpack() inverts that layout independently of packS900().
 */
#include "transfer/s900_packing.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace tovix {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Takes ints so that patterns above 0x7FFF can be listed without a narrowing error; 0x9ABC becomes
// -25924.
std::vector<std::int16_t> words(std::initializer_list<int> values) {
  std::vector<std::int16_t> out;
  for (const int v : values) out.push_back(static_cast<std::int16_t>(v));
  return out;
}

TEST(S900Packing, PacksWordAreaThenByteArea) {
  struct Case {
    const char* what;
    std::vector<std::int16_t> samples;
    Bytes packed;
  };
  const Case cases[] = {
      {"four samples, two cells", words({0x1234, 0x5678, 0x9ABC, 0xDEF0}),
       {0x3B, 0x12, 0x7F, 0x56, 0x9A, 0xDE}},
      // K = 3: the second half is samples 3, 4 and a silent one past the end.
      {"five samples, three cells", words({0x1234, 0x5678, 0x9ABC, 0xDEF0, 0x2468}),
       {0x3F, 0x12, 0x76, 0x56, 0xB0, 0x9A, 0xDE, 0x24, 0x00}},
      {"one negative sample", words({-1}), {0xF0, 0xFF, 0x00}},
      {"most negative and most positive", words({-32768, 32767}), {0x0F, 0x80, 0x7F}},
      {"no samples", {}, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(packS900(c.samples), c.packed) << c.what;
  }
}

TEST(S900Packing, CellsAreHalfTheWordsRoundedUp) {
  const long cases[][2] = {{0, 0}, {1, 1}, {2, 1}, {4, 2}, {5, 3}, {2000, 1000}};
  for (const auto& c : cases) EXPECT_EQ(s900Cells(c[0]), c[1]) << "words " << c[0];
}

// The sampler's reading of packed data: each sample's bits 4-15, bits 0-3 zero.
std::vector<std::int16_t> unpack(const Bytes& packed) {
  const std::size_t cells = packed.size() / 3;
  std::vector<std::int16_t> out(2 * cells);
  for (std::size_t k = 0; k < cells; ++k) {
    // One byte serves two samples half the list apart: 0x3B gives 0x30 to sample k and 0xB0 to
    // sample cells + k.
    const std::uint8_t nibbles = packed[2 * k];
    out[k] = static_cast<std::int16_t>(packed[2 * k + 1] << 8 | (nibbles & 0xF0));
    out[cells + k] = static_cast<std::int16_t>(packed[2 * cells + k] << 8 | (nibbles & 0x0F) << 4);
  }
  return out;
}

TEST(S900Packing, ReadsBackWithTheLowFourBitsCleared) {
  std::vector<std::int16_t> samples;
  // The cast wraps modulo 65536, so the samples spread over both signs and varied low bits.
  for (int i = 0; i < 1001; ++i) samples.push_back(static_cast<std::int16_t>(i * 9973 - 32768));
  const Bytes packed = packS900(samples);
  ASSERT_EQ(packed.size(), 3u * 501u);

  std::vector<std::int16_t> expected;
  // Clearing bits rounds downward, so -1 comes back as -16.
  for (const std::int16_t s : samples) expected.push_back(static_cast<std::int16_t>(s & ~0xF));
  expected.push_back(0);  // the one past the end of an odd count
  EXPECT_EQ(unpack(packed), expected);
}

}  // namespace
}  // namespace tovix
