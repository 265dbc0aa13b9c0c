// What a sample file holds, as one answer: a new sample's header read back on every kind of
// volume, files that hold less than their header, S1000 files on an S3000 volume, compressed
// S900 samples, and the pairing of halves that differ in their names alone.
#include "transfer/sample_info.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "transfer/sample_header.h"

namespace tovix {
namespace {

using Block = std::array<std::uint8_t, 1024>;
constexpr long kFloppyBytes = 1600 * 1024;

std::array<std::uint8_t, kNameChars + 1> slotName(const std::string& text) {
  std::array<std::uint8_t, kNameChars + 1> name{};
  name.fill(' ');
  std::copy(text.begin(), text.end(), name.begin());
  name[kNameChars] = 0;
  return name;
}

// The first block of a file whose header `info` holds.
Block firstBlock(const SampleInfo& info) {
  Block block{};
  std::copy(info.header.begin(), info.header.end(), block.begin());
  return block;
}

FileEntry sampleEntry(std::uint8_t typeByte, long length, std::uint16_t compressed = 0) {
  FileEntry entry;
  entry.typeByte = typeByte;
  entry.length = static_cast<std::int32_t>(length);
  entry.s900Compressed = compressed;
  return entry;
}

Instrument looped() {
  Instrument in;
  in.root = 57;
  in.tuneIn256ths = -64;  // four steps of the S900's 1/16 semitone
  Loop loop;
  loop.start = 100;
  loop.end = 900;
  in.loops = {loop};
  return in;
}

// What an import writes reads back as it was written: the coding of the volume, the header's
// length, the words, the rate and how it plays.
TEST(SampleInfo, ANewSampleReadsBackOnEveryKind) {
  struct Case {
    VolumeKind kind;
    SampleCoding coding;
    int header;
    long fileBytes;  // of 1000 words
  };
  const Case cases[] = {
      {VolumeKind::S900, SampleCoding::S900Packed, kS900HeaderBytes, kS900HeaderBytes + 1500},
      {VolumeKind::S1000, SampleCoding::Words16, kS1000HeaderBytes, kS1000HeaderBytes + 2000},
      {VolumeKind::S3000, SampleCoding::Words16, kS3000HeaderBytes, kS3000HeaderBytes + 2000},
  };
  const Instrument instrument = looped();
  for (const Case& c : cases) {
    SCOPED_TRACE(kindName(c.kind));
    const SampleInfo written = newSampleInfo(c.kind, slotName("FLUTE"), 1000, 22050, &instrument);
    EXPECT_EQ(written.layout.coding, c.coding);
    ASSERT_EQ(written.header.size(), static_cast<std::size_t>(c.header));

    const Block block = firstBlock(written);
    const SampleInfo read = sampleInfo(sampleEntry(sampleTypeByte(c.kind), c.fileBytes), c.kind, kFloppyBytes, block);
    EXPECT_EQ(read.layout.coding, c.coding);
    EXPECT_EQ(read.layout.header, c.header);
    EXPECT_TRUE(read.layout.wholeHeader);
    EXPECT_EQ(read.layout.held, 1000);
    EXPECT_EQ(read.counted, 1000);
    EXPECT_FALSE(read.promisesMore());
    EXPECT_EQ(read.rate, 22050);
    EXPECT_EQ(read.dataBytes, 2000);
    EXPECT_EQ(read.header, written.header);
    EXPECT_EQ(read.instrument.root, 57);
    EXPECT_EQ(read.instrument.tuneIn256ths, -64);
    ASSERT_EQ(read.instrument.loops.size(), 1u);
    EXPECT_EQ(read.instrument.loops[0].start, 100u);
    EXPECT_EQ(read.instrument.loops[0].end, 900u);
  }
}

// The header's length follows the type byte, the words held the bytes behind it, and a file
// shorter than its header gives its layout and nothing read.
TEST(SampleInfo, LayoutByTypeByteAndLength) {
  struct Case {
    const char* what;
    VolumeKind kind;
    std::uint8_t typeByte;
    long length;
    std::uint16_t compressed;
    SampleCoding coding;
    int header;
    bool whole;
    long held;
  };
  const Case cases[] = {
      {"S1000 file on an S3000 volume", VolumeKind::S3000, 0x73, 150 + 200, 0, SampleCoding::Words16, 150, true, 100},
      {"odd byte after the words", VolumeKind::S1000, 0x73, 150 + 201, 0, SampleCoding::Words16, 150, true, 100},
      {"S900 cells", VolumeKind::S900, 0x53, 60 + 301, 0, SampleCoding::S900Packed, 60, true, 200},
      {"S900 compressed, held by its mark", VolumeKind::S900, 0x53, 60 + 100, 1, SampleCoding::S900Compressed, 60,
       true, 682},
      {"S900 compressed, held by its bytes", VolumeKind::S900, 0x53, 60 + 10, 9, SampleCoding::S900Compressed, 60,
       true, 200},
      {"shorter than its header", VolumeKind::S3000, 0xF3, 191, 0, SampleCoding::Words16, 192, false, 0},
      {"header alone", VolumeKind::S900, 0x53, 60, 0, SampleCoding::S900Packed, 60, true, 0},
      {"longer than the volume", VolumeKind::S1000, 0x73, 0xFFFFFF, 0, SampleCoding::Words16, 150, true,
       (kFloppyBytes - 150) / 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Block block{};
    block[akai::kRate] = 0x44;  // 0xAC44, 44100 Hz
    block[akai::kRate + 1] = 0xAC;
    const SampleInfo info = sampleInfo(sampleEntry(c.typeByte, c.length, c.compressed), c.kind, kFloppyBytes, block);
    EXPECT_EQ(info.layout.coding, c.coding);
    EXPECT_EQ(info.layout.header, c.header);
    EXPECT_EQ(info.layout.wholeHeader, c.whole);
    EXPECT_EQ(info.layout.held, c.held);
    EXPECT_EQ(info.header.size(), c.whole ? static_cast<std::size_t>(c.header) : 0u);
    if (!c.whole) {
      EXPECT_EQ(info.rate, 0);
    } else if (c.kind != VolumeKind::S900) {
      EXPECT_EQ(info.rate, 44100);
    }
  }
}

// A header that counts more words than the file holds, with the one word of slack a 16-bit
// count is given.
TEST(SampleInfo, ACountPastTheDataPromisesMore) {
  for (const VolumeKind kind : {VolumeKind::S900, VolumeKind::S1000}) {
    SCOPED_TRACE(kindName(kind));
    const SampleInfo written = newSampleInfo(kind, slotName("KICK"), 1001, 44100, nullptr);
    const Block block = firstBlock(written);
    const long fileBytes = kind == VolumeKind::S900 ? 60 + 1500 : 150 + 2000;  // 1000 words
    const SampleInfo read = sampleInfo(sampleEntry(sampleTypeByte(kind), fileBytes), kind, kFloppyBytes, block);
    EXPECT_EQ(read.counted, 1001);
    EXPECT_EQ(read.promisesMore(), kind == VolumeKind::S900);
  }
}

// Halves alike but for their names; a byte next to the name, another length of header or a
// header not read make them two files.
TEST(SampleInfo, AlikeButNameLooksAtEveryByteButTheName) {
  for (const VolumeKind kind : {VolumeKind::S900, VolumeKind::S1000, VolumeKind::S3000}) {
    SCOPED_TRACE(kindName(kind));
    const SampleInfo left = newSampleInfo(kind, slotName("PAD        L"), 500, 32000, nullptr);
    const SampleInfo right = newSampleInfo(kind, slotName("PAD        R"), 500, 32000, nullptr);
    EXPECT_EQ(alikeButName(left, right), true);
    const bool s900 = kind == VolumeKind::S900;
    const std::size_t name = s900 ? s900::kName : akai::kName;
    const std::size_t chars = s900 ? kS900NameChars : kNameChars;
    SampleInfo other = right;
    other.header[name + chars - 1] ^= 1;  // the name's last character
    EXPECT_TRUE(alikeButName(left, other));
    other.header[name + chars] ^= 1;  // the byte behind it
    EXPECT_FALSE(alikeButName(left, other));
    if (name > 0) {
      other = right;
      other.header[name - 1] ^= 1;  // the byte before it
      EXPECT_FALSE(alikeButName(left, other));
    }
    EXPECT_FALSE(alikeButName(left, newSampleInfo(kind, slotName("PAD        R"), 500, 32001, nullptr)));
    other = right;
    other.header.clear();
    EXPECT_FALSE(alikeButName(left, other));
    EXPECT_FALSE(alikeButName(other, other));
  }
}

}  // namespace
}  // namespace tovix
