#include "transfer/sample_header.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>

#include "volume/layout.h"

namespace tovix {
namespace {

constexpr std::uint8_t kUntouched = 0xA5;  // what the block holds before the header is built

using Block = std::array<std::uint8_t, 1024>;
using SlotName = std::array<std::uint8_t, kNameChars + 1>;

// A directory name as the import leaves it: the characters, blanks to 12, then a NUL.
SlotName slotName(const std::string& text) {
  SlotName name{};
  name.fill(' ');
  for (std::size_t i = 0; i < text.size() && i < kNameChars; ++i) {
    name[i] = static_cast<std::uint8_t>(text[i]);
  }
  name[kNameChars] = 0;
  return name;
}

// The block a header of `length` bytes should leave: zeros up to `length`, the given bytes
// placed at their offsets, and the rest of the block as it was.
struct Expected {
  explicit Expected(int length) {
    block.fill(kUntouched);
    std::fill_n(block.begin(), length, 0);
  }
  Expected& at(int offset, std::initializer_list<std::uint8_t> bytes) {
    for (const std::uint8_t b : bytes) block[static_cast<std::size_t>(offset++)] = b;
    return *this;
  }
  Block block;
};

class SampleHeader : public ::testing::Test {
 protected:
  int build(int kind, const std::string& name, std::int32_t words, std::int32_t fs) {
    block_.fill(kUntouched);
    const SlotName stored = slotName(name);
    return akaihead(kind, stored, words, fs, block_);
  }
  Block block_{};
};

Expected s3000Piano(int length) {
  Expected e(length);
  e.at(0, {0x03, 0x01, 0x3C})
      .at(3, {0x1A, 0x13, 0x0B, 0x18, 0x19, 0x0A, 0x0A, 0x0A, 0x0A, 0x0A, 0x0A, 0x0A})
      .at(15, {0x80})
      .at(23, {0x08, 0x02})
      .at(26, {0x22, 0x56, 0x00, 0x00})  // 22050 words
      .at(34, {0x21, 0x56, 0x00, 0x00})  // the last word, 22049
      .at(86, {0xEA, 0xFF, 0x97, 0x7A})
      .at(136, {0xFF, 0xFF, 0x22, 0x56});
  return e;
}

TEST_F(SampleHeader, S3000HeaderIs192BytesWithTheWordCountAndLastWord) {
  EXPECT_EQ(build(kS3000, "PIANO", 22050, 22050), 192);
  EXPECT_EQ(block_, s3000Piano(192).block);
}

TEST_F(SampleHeader, S1000HeaderIs150BytesWithItsExtraBytes) {
  EXPECT_EQ(build(kS1000, "PIANO", 22050, 22050), 150);
  EXPECT_EQ(block_, s3000Piano(150).at(143, {0x8E, 0xC3, 0x8E, 0xDB, 0xE8, 0x29}).block);
}

TEST_F(SampleHeader, S900HeaderIs60BytesWithTheNameAsTyped) {
  EXPECT_EQ(build(kS900, "PIANO", 1000, 10000), 60);
  Expected e(60);
  e.at(0, {0x50, 0x49, 0x41, 0x4E, 0x4F, 0x20, 0x20, 0x20, 0x20, 0x20})
      .at(16, {0xE8, 0x03})
      .at(20, {0x10, 0x27})
      .at(22, {0xC0, 0x03})
      .at(26, {0x41})
      .at(28, {0xE7, 0x03})
      .at(37, {0x02})
      .at(40, {0x8C, 0xB9})
      .at(43, {0x4E})
      .at(54, {0xE0, 0x2B, 0x26});
  EXPECT_EQ(block_, e.block);
}

TEST_F(SampleHeader, EmptyS900SampleHoldsMinusOneAsFF000000) {
  build(kS900, "PIANO", 0, 10000);
  const Block& b = block_;
  EXPECT_EQ((std::array<std::uint8_t, 4>{b[16], b[17], b[18], b[19]}),
            (std::array<std::uint8_t, 4>{0x00, 0x00, 0x00, 0x00}));
  EXPECT_EQ((std::array<std::uint8_t, 4>{b[28], b[29], b[30], b[31]}),
            (std::array<std::uint8_t, 4>{0xFF, 0x00, 0x00, 0x00}));
}

TEST_F(SampleHeader, EmptyS1000AndS3000SamplesHoldZeroWordsAndLastWordZero) {
  for (const int kind : {kS1000, kS3000}) {
    build(kind, "PIANO", 0, 22050);
    const Block& b = block_;
    EXPECT_EQ((std::array<std::uint8_t, 4>{b[26], b[27], b[28], b[29]}),
              (std::array<std::uint8_t, 4>{0, 0, 0, 0}))
        << "kind " << kind;
    EXPECT_EQ((std::array<std::uint8_t, 4>{b[34], b[35], b[36], b[37]}),
              (std::array<std::uint8_t, 4>{0, 0, 0, 0}))
        << "kind " << kind;
  }
}

TEST_F(SampleHeader, RateOf44100IsStoredLowByteFirstOnEveryKind) {
  struct Case {
    int kind, offset;
  };
  for (const Case c : {Case{kS900, 20}, Case{kS1000, 138}, Case{kS3000, 138}}) {
    build(c.kind, "PIANO", 10, 44100);
    EXPECT_EQ(block_[static_cast<std::size_t>(c.offset)], 0x44) << "kind " << c.kind;
    EXPECT_EQ(block_[static_cast<std::size_t>(c.offset + 1)], 0xAC) << "kind " << c.kind;
  }
}

// Characters outside the Akai set become the blank (code 10) and small letters the codes of
// the capitals on S1000 and S3000; an S900 header keeps the first 10 bytes as they were typed.
TEST_F(SampleHeader, NameFieldPerKind) {
  const std::string name = "ki_*!k-#+.z9";
  const std::array<std::uint8_t, 12> akaiCodes = {21, 19, 10, 10, 10, 21, 39, 37, 38, 40, 36, 9};
  for (const int kind : {kS1000, kS3000}) {
    build(kind, name, 1, 22050);
    std::array<std::uint8_t, 12> field{};
    std::copy_n(block_.begin() + 3, 12, field.begin());
    EXPECT_EQ(field, akaiCodes) << "kind " << kind;
  }

  build(kS900, name, 1, 10000);
  std::array<std::uint8_t, 16> field{};
  std::copy_n(block_.begin(), 16, field.begin());
  // Bytes 10-15 are zero: an S900 name keeps 10 characters.
  EXPECT_EQ(field, (std::array<std::uint8_t, 16>{'k', 'i', '_', '*', '!', 'k', '-', '#', '+', '.',
                                                  0, 0, 0, 0, 0, 0}));
}

TEST(SampleDataOffset, FollowsTheTypeByteOnEitherKindOfVolume) {
  struct Case {
    std::uint8_t typeByte;
    int kind, offset;
  };
  const Case cases[] = {
      {0x73, kS1000, 150}, {0x73, kS3000, 150}, {0xF3, kS1000, 192},
      {0xF3, kS3000, 192}, {0x53, kS900, 60},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sampleDataOffset(c.typeByte, c.kind), c.offset)
        << "type byte " << int{c.typeByte} << " kind " << c.kind;
  }
}

// A sample written on a volume is read back from where its header ends.
TEST_F(SampleHeader, WrittenSamplesAreReadFromTheEndOfTheirHeader) {
  for (const int kind : {kS900, kS1000, kS3000}) {
    const int length = build(kind, "PIANO", 100, 22050);
    EXPECT_EQ(headerBytes(kind), length) << "kind " << kind;
    EXPECT_EQ(sampleDataOffset(sampleTypeByte(kind), kind), length) << "kind " << kind;
  }
}

}  // namespace
}  // namespace tovix
