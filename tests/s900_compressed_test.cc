// The S900's compressed sample stream, decoded: the worked ramp, groups of every width and of
// code 0, and a stream that ends before its samples do.
#include "transfer/s900_compressed.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace tovix {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A stream over `bytes`, and the samples of its first `count` decodings, with ranOut() after each.
struct Decoded {
  std::vector<std::uint16_t> samples;
  std::vector<bool> ranOut;
};

Decoded decode(const Bytes& bytes, std::size_t count) {
  std::size_t at = 0;
  S900Expander expander([&](std::uint8_t& byte) {
    if (at == bytes.size()) return false;
    byte = bytes[at++];
    return true;
  });
  Decoded d;
  for (std::size_t i = 0; i < count; ++i) {
    d.samples.push_back(static_cast<std::uint16_t>(expander.next()));
    d.ranOut.push_back(expander.ranOut());
  }
  return d;
}

// Bits laid down most significant first, the last byte filled with zero bits.
class BitWriter {
 public:
  void put(unsigned value, int count) {
    for (int i = count - 1; i >= 0; --i) {
      if (used_ % 8 == 0) bytes_.push_back(0);
      if ((value >> i & 1u) != 0) bytes_.back() = static_cast<std::uint8_t>(bytes_.back() | 0x80 >> used_ % 8);
      ++used_;
    }
  }
  const Bytes& bytes() const { return bytes_; }

 private:
  Bytes bytes_;
  int used_ = 0;
};

// The ramp of the worked example: one group of width 11 (code 5) that sets the slope to 4 from
// 0x830, then groups of code 0 in the zero bytes that carry the slope on.
const Bytes kRamp = {0x58, 0x03, 0xE8, 0x7D, 0x40, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};

TEST(S900Compressed, WorkedRampClimbsByFourFrom0x830) {
  // 124 bits of the first group and the 4-bit code 0 of the second fill the 16 bytes exactly.
  const Decoded d = decode(kRamp, 21);
  for (std::size_t i = 0; i < 20; ++i) {
    EXPECT_EQ(d.samples[i], (0x830 + 4 * i) << 4) << "sample " << i;
    EXPECT_FALSE(d.ranOut[i]) << "sample " << i;
  }
  // The 21st sample needs a third group's code, past the stream's end.
  EXPECT_TRUE(d.ranOut[20]);
}

TEST(S900Compressed, StreamThatEndsEarlyGoesOnWithZeroBits) {
  struct Case {
    const char* what;
    Bytes bytes;
    std::vector<std::uint16_t> samples;
    std::size_t own;  // samples whose bits all came from the stream
  };
  const Case cases[] = {
      {"no stream at all", {}, {0, 0, 0}, 0},
      // The first change (-2000) is whole; of the second (+2004) only its first 7 bits are
      // there: 1111101 and four zero bits make +2000, which brings the slope back to 0.
      {"cut inside the second change", {0x58, 0x03, 0xE8, 0x7D}, {0x8300, 0x8300, 0x8300, 0x8300}, 1},
      {"cut between the sign bits", {0x58}, {0x0000, 0x0000}, 0},
      // A byte of zeros is two groups of code 0: twenty samples of a slope of 0.
      {"one byte of code 0 groups", {0x00}, std::vector<std::uint16_t>(22, 0), 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Decoded d = decode(c.bytes, c.samples.size());
    EXPECT_EQ(d.samples, c.samples);
    for (std::size_t i = 0; i < c.samples.size(); ++i) EXPECT_EQ(d.ranOut[i], i >= c.own) << "sample " << i;
  }
}

// One group of each width from 12 down to 1, each change as wide as the width allows, with
// groups of code 0 between, against the rule: slope += change, value += slope, modulo 4096.
TEST(S900Compressed, GroupsOfEveryWidthAndOfCodeZero) {
  BitWriter stream;
  std::vector<std::uint16_t> expected;
  unsigned slope = 0;
  unsigned value = 0;
  auto carryOn = [&] {
    stream.put(0, 4);
    for (int i = 0; i < 10; ++i) expected.push_back(static_cast<std::uint16_t>((value = (value + slope) & 0xFFF) << 4));
  };
  carryOn();  // a first group of code 0: silence
  for (int width = 12; width >= 1; --width) {
    const unsigned most = (1u << width) - 1;
    const unsigned signs = 0x2A5u ^ static_cast<unsigned>(width);  // negatives of many patterns
    stream.put(static_cast<unsigned>(16 - width), 4);
    stream.put(signs, 10);
    for (int i = 0; i < 10; ++i) {
      const unsigned change = i == 0 ? most : (most * static_cast<unsigned>(i + 3) / 13) & most;
      stream.put(change, width);
      const bool negative = (signs >> (9 - i) & 1u) != 0;
      slope = (negative ? slope - change : slope + change) & 0xFFF;
      value = (value + slope) & 0xFFF;
      expected.push_back(static_cast<std::uint16_t>(value << 4));
    }
    carryOn();
  }
  const Decoded d = decode(stream.bytes(), expected.size());
  EXPECT_EQ(d.samples, expected);
  for (std::size_t i = 0; i < expected.size(); ++i) ASSERT_FALSE(d.ranOut[i]) << "sample " << i;
}

TEST(S900Compressed, MostWordsAStreamCanCode) {
  EXPECT_EQ(s900CompressedMostWords(0), 0);
  EXPECT_EQ(s900CompressedMostWords(-5), 0);
  EXPECT_EQ(s900CompressedMostWords(1), 20);  // two groups of code 0
  // All-zero bytes reach that bound: 30 bytes, 600 samples of the stream's own.
  const Decoded d = decode(Bytes(30, 0), 601);
  EXPECT_FALSE(d.ranOut[599]);
  EXPECT_TRUE(d.ranOut[600]);
  EXPECT_EQ(s900CompressedMostWords(30), 600);
}

}  // namespace
}  // namespace tovix
