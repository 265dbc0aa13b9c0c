#include "transfer/sample_header.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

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
  // The header at the start of a file's first block.
  int build(VolumeKind kind, const std::string& name, std::int32_t words, std::int32_t rate) {
    block_.fill(kUntouched);
    const SlotName stored = slotName(name);
    return encodeSampleHeader(kind, stored, words, rate, block_);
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
  EXPECT_EQ(build(VolumeKind::S3000, "PIANO", 22050, 22050), 192);
  EXPECT_EQ(block_, s3000Piano(192).block);
}

TEST_F(SampleHeader, S1000HeaderIs150BytesWithItsExtraBytes) {
  EXPECT_EQ(build(VolumeKind::S1000, "PIANO", 22050, 22050), 150);
  EXPECT_EQ(block_, s3000Piano(150).at(143, {0x8E, 0xC3, 0x8E, 0xDB, 0xE8, 0x29}).block);
}

// A plain S900 sample is a one-shot ('O'), its end and loop length the frame count, as other
// tools write it: a loop there would make a drum hit repeat.
TEST_F(SampleHeader, S900HeaderIs60BytesWithTheNameAsTypedAndPlaysOnce) {
  EXPECT_EQ(build(VolumeKind::S900, "PIANO", 1000, 10000), 60);
  Expected e(60);
  e.at(0, {0x50, 0x49, 0x41, 0x4E, 0x4F, 0x20, 0x20, 0x20, 0x20, 0x20})
      .at(16, {0xE8, 0x03})
      .at(20, {0x10, 0x27})
      .at(22, {0xC0, 0x03})
      .at(26, {'O'})
      .at(28, {0xE8, 0x03})
      .at(36, {0xE8, 0x03})
      .at(40, {0x8C, 0xB9})
      .at(43, {0x4E})
      .at(54, {0xE0, 0x2B, 0x26});
  EXPECT_EQ(block_, e.block);
  const Instrument read = decodeInstrument(block_, true);
  EXPECT_EQ(read.playback, Playback::PlayToEnd);
  EXPECT_TRUE(read.loops.empty());
}

TEST_F(SampleHeader, EmptyS900SampleEndsAtZero) {
  build(VolumeKind::S900, "PIANO", 0, 10000);
  const Block& b = block_;
  for (const int at : {16, 28, 36}) {
    EXPECT_EQ((std::array<std::uint8_t, 4>{b[at], b[at + 1], b[at + 2], b[at + 3]}), (std::array<std::uint8_t, 4>{}))
        << at;
  }
}

TEST_F(SampleHeader, EmptyS1000AndS3000SamplesHoldZeroWordsAndLastWordZero) {
  for (const VolumeKind kind : {VolumeKind::S1000, VolumeKind::S3000}) {
    build(kind, "PIANO", 0, 22050);
    const Block& b = block_;
    EXPECT_EQ((std::array<std::uint8_t, 4>{b[26], b[27], b[28], b[29]}),
              (std::array<std::uint8_t, 4>{0, 0, 0, 0}))
        << kindName(kind);
    EXPECT_EQ((std::array<std::uint8_t, 4>{b[34], b[35], b[36], b[37]}),
              (std::array<std::uint8_t, 4>{0, 0, 0, 0}))
        << kindName(kind);
  }
}

TEST_F(SampleHeader, RateOf44100IsStoredLowByteFirstOnEveryKind) {
  struct Case {
    VolumeKind kind;
    int offset;
  };
  for (const Case c : {Case{VolumeKind::S900, 20}, Case{VolumeKind::S1000, 138}, Case{VolumeKind::S3000, 138}}) {
    build(c.kind, "PIANO", 10, 44100);
    EXPECT_EQ(block_[static_cast<std::size_t>(c.offset)], 0x44) << kindName(c.kind);
    EXPECT_EQ(block_[static_cast<std::size_t>(c.offset + 1)], 0xAC) << kindName(c.kind);
    // The export reads it back from the same place.
    EXPECT_EQ(decodeSampleRate(block_, c.kind), 44100) << kindName(c.kind);
  }
}

// Characters outside the Akai set become the blank (code 10) and small letters the codes of
// the capitals on S1000 and S3000; an S900 header keeps the first 10 bytes as they were typed.
TEST_F(SampleHeader, NameFieldPerKind) {
  const std::string name = "ki_*!k-#+.z9";
  const std::array<std::uint8_t, 12> akaiCodes = {21, 19, 10, 10, 10, 21, 39, 37, 38, 40, 36, 9};
  for (const VolumeKind kind : {VolumeKind::S1000, VolumeKind::S3000}) {
    build(kind, name, 1, 22050);
    std::array<std::uint8_t, 12> field{};
    std::copy_n(block_.begin() + 3, 12, field.begin());
    EXPECT_EQ(field, akaiCodes) << kindName(kind);
  }

  build(VolumeKind::S900, name, 1, 10000);
  std::array<std::uint8_t, 16> field{};
  std::copy_n(block_.begin(), 16, field.begin());
  // Bytes 10-15 are zero: an S900 name keeps 10 characters.
  EXPECT_EQ(field, (std::array<std::uint8_t, 16>{'k', 'i', '_', '*', '!', 'k', '-', '#', '+', '.',
                                                  0, 0, 0, 0, 0, 0}));
}

TEST(SampleDataOffset, FollowsTheTypeByteOnEitherKindOfVolume) {
  struct Case {
    std::uint8_t typeByte;
    VolumeKind kind;
    int offset;
  };
  const Case cases[] = {
      {0x73, VolumeKind::S1000, 150}, {0x73, VolumeKind::S3000, 150}, {0xF3, VolumeKind::S1000, 192},
      {0xF3, VolumeKind::S3000, 192}, {0x53, VolumeKind::S900, 60},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sampleDataOffset(c.typeByte, c.kind), c.offset)
        << "type byte " << int{c.typeByte} << " " << kindName(c.kind);
  }
}

// A sample written on a volume is read back from where its header ends.
TEST_F(SampleHeader, WrittenSamplesAreReadFromTheEndOfTheirHeader) {
  for (const VolumeKind kind : {VolumeKind::S900, VolumeKind::S1000, VolumeKind::S3000}) {
    const int length = build(kind, "PIANO", 100, 22050);
    EXPECT_EQ(headerBytes(kind), length) << kindName(kind);
    EXPECT_EQ(sampleDataOffset(sampleTypeByte(kind), kind), length) << kindName(kind);
  }
}

// The import builds the header in a buffer of exactly its length; one byte short, nothing is
// written at all.
TEST(SampleHeaderRoom, BufferOfTheHeaderLengthTakesItAndAShorterOneIsLeftAlone) {
  const SlotName name = slotName("PIANO");
  for (const VolumeKind kind : {VolumeKind::S900, VolumeKind::S1000, VolumeKind::S3000}) {
    SCOPED_TRACE(kindName(kind));
    const std::size_t length = static_cast<std::size_t>(headerBytes(kind));
    std::vector<std::uint8_t> exact(length, kUntouched);
    EXPECT_EQ(encodeSampleHeader(kind, name, 100, 22050, exact), static_cast<int>(length));
    EXPECT_EQ(decodeSampleRate(exact, kind), 22050);

    const std::vector<std::uint8_t> untouched(length - 1, kUntouched);
    std::vector<std::uint8_t> shorter = untouched;
    EXPECT_EQ(encodeSampleHeader(kind, name, 100, 22050, shorter), 0);
    EXPECT_EQ(shorter, untouched);
  }
}

}  // namespace
}  // namespace tovix
