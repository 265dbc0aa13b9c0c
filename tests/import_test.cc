// The write job on a fake drive: which slot a sample takes, the blocks it gets, the sample
// file it leaves, the room it needs, and every way the disk can refuse it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "floppy/status.h"
#include "support/akai_disk.h"
#include "support/captured_report.h"
#include "support/fake_drive.h"
#include "support/temp_dir.h"

namespace tovix {
namespace {

using testing::kindName;
using testing::AkaiDisk;
using testing::CapturedReport;
using testing::FakeDrive;
using testing::kS1000;
using testing::kS3000;
using testing::kS900;
using testing::le16;
using testing::LoadedDisk;
using testing::Op;
using testing::s900Packed;
using testing::sameBytes;
using testing::StoredFile;
using testing::storedFile;
using testing::TempDir;
using testing::wav16;
using testing::wav8;
using testing::writeFile;

std::uint8_t sampleType(int kind) { return kind == kS900 ? 0x53 : kind == kS1000 ? 0x73 : 0xF3; }
int firstBlock(int kind) { return kind == kS3000 ? 17 : 5; }
int headerOf(int kind) { return kind == kS900 ? 60 : kind == kS1000 ? 150 : 192; }
std::uint16_t endMark(int kind) { return kind == kS900 ? 0x8000 : 0xC000; }


// What the job prints before it writes: the slot, then the lines of the sound file.
std::string openingLines(const std::string& old, int slot, const std::string& file,
                         const std::string& slotName, int fs, int bits, long bytes) {
  return "\n Overwriting: \"" + old + "\"\nSample number=" + std::to_string(slot) + "\n\n Copying " + file +
         " to \"" + slotName + "\"\nFs=" + std::to_string(fs) + ", \nbits=" + std::to_string(bits) + ", " +
         std::to_string(bytes) + " bytes\n";
}

std::vector<std::int16_t> widened(const std::vector<std::uint8_t>& bytes) {
  std::vector<std::int16_t> samples;
  for (const std::uint8_t b : bytes) samples.push_back(static_cast<std::int16_t>((b - 128) * 256));
  return samples;
}

std::vector<std::uint8_t> eightBit(std::size_t count) {
  std::vector<std::uint8_t> bytes(count);
  for (std::size_t i = 0; i < count; ++i) bytes[i] = static_cast<std::uint8_t>(i * 37 + 11);
  return bytes;
}

std::vector<int> blocksFrom(int first, int count) {
  std::vector<int> blocks;
  for (int b = first; b < first + count; ++b) blocks.push_back(b);
  return blocks;
}

// The record of `slot` on the fake drive after the job.
std::vector<std::uint8_t> recordOf(LoadedDisk& run, int kind, int slot) {
  const StoredFile file = storedFile(run.drive.bytes(), kind, slot);
  return {file.record.begin(), file.record.end()};
}

std::vector<std::uint8_t> bytesOf(const std::array<std::uint8_t, 12>& a) { return {a.begin(), a.end()}; }

TEST(ImportSlot, ReplacesOnlyTheSampleOfTheWholeName) {
  struct Case {
    std::string what;
    std::string asked;
    int slot;  // the slot the sample goes into
  };
  // Slot 0 holds a program PIANO, slot 2 a sample PIANO LOW, slot 3 MY KICK (stored so, or as
  // MY_KICK on S900), slot 4 a name of the longest the kind keeps, slot 6 PIANO.
  const Case cases[] = {
      {"whole name, any case", "piano", 6},
      {"a name that only begins the other", "PIANO LO", 1},
      {"what the volume stores of a '_'", "MY_KICK", 3},
      {"a name cut to what the volume keeps", "ABCDEFGHIJKLMNOP", 4},
      {"trailing blanks", "PIANO   ", 6},
      {"new name", "ORGAN", 1},
  };
  for (const int kind : {kS900, kS1000, kS3000}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(kindName(kind) + ": " + c.what);
      AkaiDisk disk(kind);
      const int f = firstBlock(kind);
      disk.addFile(0, "PIANO", kind == kS900 ? 0x50 : kind == kS1000 ? 0x70 : 0xF0, {1, 2, 3}, {f + 20});
      disk.addFile(2, "PIANO LOW", sampleType(kind), {4, 5, 6}, {f + 21});
      disk.addFile(3, kind == kS900 ? "MY_KICK" : "MY KICK", sampleType(kind), {7}, {f + 22});
      disk.addFile(4, "ABCDEFGHIJKL", sampleType(kind), {8}, {f + 23});
      disk.addFile(6, "PIANO", sampleType(kind), {9}, {f + 24, f + 25});
      const std::vector<std::uint8_t> before = disk.image();

      LoadedDisk run(disk);
      ASSERT_TRUE(run.loaded);
      TempDir dir;
      writeFile(dir.file("in.wav"), wav16(22050, {100, 200, 300}));
      CapturedReport report;
      ASSERT_TRUE(run.bench.importFile(dir.file("in.wav"), c.asked, report)) << report.out;
      EXPECT_NE(report.out.find("\nSample number=" + std::to_string(c.slot) + "\n"), std::string::npos) << report.out;

      const std::string cut = c.asked.substr(0, kind == kS900 ? 10 : 12);
      const std::vector<std::uint8_t> record = recordOf(run, kind, c.slot);
      EXPECT_EQ(std::vector<std::uint8_t>(record.begin(), record.begin() + 12),
                bytesOf(AkaiDisk::nameBytes(cut, kind)));
      EXPECT_EQ(record[16], sampleType(kind));
      // Every other file keeps its record and its blocks.
      for (const int other : {0, 2, 3, 4, 6}) {
        if (other == c.slot) continue;
        const StoredFile was = storedFile(before, kind, other);
        const StoredFile is = storedFile(run.drive.bytes(), kind, other);
        EXPECT_EQ(is.record, was.record) << "slot " << other;
        EXPECT_EQ(is.chain, was.chain) << "slot " << other;
        EXPECT_EQ(is.last, was.last) << "slot " << other;
      }
    }
  }
}

// An S1000 slot of type byte 0x20 has no type letter: the sample may take it, but the blocks
// of the file it held are not the sample's to give away.
TEST(ImportSlot, SlotWithoutTypeLetterIsTakenAndItsBlocksStay) {
  AkaiDisk disk(kS1000);
  disk.addFile(0, "OLD", 0x20, {1, 2, 3}, {5});
  LoadedDisk run(disk);
  ASSERT_TRUE(run.loaded);
  TempDir dir;
  writeFile(dir.file("in.wav"), wav16(8000, {5, 6}));
  CapturedReport report;
  ASSERT_TRUE(run.bench.importFile(dir.file("in.wav"), "NEW", report));
  EXPECT_EQ(report.out.rfind("\n Overwriting: \"OLD         \"\nSample number=0\n", 0), 0u) << report.out;
  const StoredFile file = storedFile(run.drive.bytes(), kS1000, 0);
  EXPECT_EQ(file.chain, std::vector<int>{6});
  EXPECT_EQ(file.record[16], 0x73);
  AkaiDisk after(kS1000);
  after.image() = run.drive.bytes();
  EXPECT_EQ(after.map(5), 0xC000);
}

// 64 entries on an S1000 volume, 510 in the S3000 directory.
TEST(ImportSlot, FullDirectoryWritesNothingAndOpensNoFile) {
  for (const int kind : {kS1000, kS3000}) {
    AkaiDisk disk(kind);
    for (int slot = 0; slot < (kind == kS1000 ? 64 : 510); ++slot) {
      disk.addFile(slot, std::to_string(slot), kind == kS1000 ? 0x73 : 0xF3, {1}, {17 + slot});
    }
    for (const bool logForm : {false, true}) {
      SCOPED_TRACE(kindName(kind) + (logForm ? ", log form" : ""));
      LoadedDisk run(disk);
      ASSERT_TRUE(run.loaded);
      CapturedReport report(logForm);
      // The file does not exist: opening it would be reported.
      EXPECT_FALSE(run.bench.importFile("/nonexistent/in.wav", "NEW", report));
      EXPECT_EQ(report.out, logForm ? "" : "\nToo many samples on disk!\n");
      EXPECT_EQ(report.logText, logForm ? "** TOC Full **\n" : "");
      EXPECT_TRUE(run.blocksSinceLoad(Op::Write).empty());
      EXPECT_FALSE(run.flushedSinceLoad());
    }
  }
}

// The freed blocks are taken again lowest first, then the lowest free blocks above them.
TEST(ImportBlocks, ReplacedChainIsTakenAgainInOrder) {
  AkaiDisk disk(kS3000);
  disk.addFile(0, "OLD", 0xF3, std::vector<std::uint8_t>(2500, 1), {17, 18, 19});
  disk.addFile(1, "KEEP", 0xF3, std::vector<std::uint8_t>(6000, 2), {20, 21, 22, 23, 24, 25});
  LoadedDisk run(disk);
  ASSERT_TRUE(run.loaded);
  TempDir dir;
  const std::vector<std::int16_t> samples = testing::testSamples(2000);  // 192 + 4000 bytes
  writeFile(dir.file("in.wav"), wav16(22050, samples));
  CapturedReport report;
  ASSERT_TRUE(run.bench.importFile(dir.file("in.wav"), "OLD", report));
  const StoredFile file = storedFile(run.drive.bytes(), kS3000, 0);
  EXPECT_EQ(file.chain, (std::vector<int>{17, 18, 19, 26, 27}));
  EXPECT_EQ(file.last, 0xC000);
  EXPECT_EQ(storedFile(run.drive.bytes(), kS3000, 1).chain, (std::vector<int>{20, 21, 22, 23, 24, 25}));
  EXPECT_EQ(run.blocksSinceLoad(Op::Write), (std::vector<int>{17, 18, 19, 26, 27, 0, 1, 2, 3, 4, 5}));
}

// The whole chain of a replaced sample is freed and taken again from its first block; a link
// into the system area frees nothing there.
TEST(ImportBlocks, ReplacedChainIsFreedUpToTheSystemArea) {
  struct Case {
    std::string what;
    int kind;
    std::vector<int> chain;
    std::vector<std::pair<int, std::uint16_t>> links;  // map entries changed after the chain is laid
    std::vector<std::pair<int, std::uint16_t>> after;  // map entries after the import
    bool damaged;  // the volume check finds the chain broken: nothing is written
  };
  const Case cases[] = {
      {"S1000 sample in blocks 5-7, block 5 taken again", kS1000, {5, 6, 7}, {}, {{5, 0xC000}, {6, 0}, {7, 0}}, false},
      {"S900 sample in blocks 5-7, block 5 taken again", kS900, {5, 6, 7}, {}, {{5, 0x8000}, {6, 0}, {7, 0}}, false},
      {"link into the system area", kS1000, {30, 31}, {{31, 2}}, {{30, 31}, {31, 2}, {2, 0x4000}, {3, 0x4000}}, true},
      {"link into the S3000 directory", kS3000, {30}, {{30, 5}}, {{30, 5}, {5, 0x4000}, {6, 0x4000}}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AkaiDisk disk(c.kind);
    disk.addFile(0, "OLD", sampleType(c.kind), std::vector<std::uint8_t>(1500, 1), c.chain);
    for (const auto& [block, value] : c.links) disk.setMap(block, value);
    if (c.kind == kS900) disk.setMap(2, 0x4000).setMap(3, 0x4000);
    LoadedDisk run(disk);
    ASSERT_TRUE(run.loaded);
    TempDir dir;
    writeFile(dir.file("in.wav"), wav16(8000, {1, 2}));
    CapturedReport report;
    const std::vector<std::uint8_t> before = run.drive.bytes();
    ASSERT_EQ(run.bench.importFile(dir.file("in.wav"), "OLD", report), !c.damaged) << report.out;
    if (c.damaged) {
      EXPECT_TRUE(report.out.ends_with("\nDisk is damaged (--check lists how): nothing written!\n")) << report.out;
      EXPECT_TRUE(run.drive.bytes() == before);
    }
    AkaiDisk written(c.kind);
    written.image() = run.drive.bytes();
    for (const auto& [block, value] : c.after) EXPECT_EQ(written.map(block), value) << "block " << block;
  }
}

// On S900 each pass (the word area, then the byte area) shows the samples the file has, then
// what is left of them at every full block. An 8-bit file of 2000 samples: 1000 cells and 1000
// bytes in three blocks, the third holding 12 bytes of the word area and the byte area.
TEST(ImportS900, EachPassShowsTheSamplesLeft) {
  struct Case {
    std::string what;
    int bits;
    std::size_t count;
    std::string progress;
    std::int32_t length;
    std::vector<int> chain;
  };
  const Case cases[] = {
      {"8-bit, 2000 samples", 8, 2000, "\n 2000 \n 1036  12 \n 2000 \n", 3060, {5, 6, 7}},
      {"16-bit, 2000 samples", 16, 2000, "\n 2000 \n 1036  12 \n 2000 \n", 3060, {5, 6, 7}},
      {"8-bit, 5 samples", 8, 5, "\n 5 \n\n 5 \n", 69, {5}},
      {"8-bit, no samples", 8, 0, "\n 0 \n\n 0 \n", 60, {5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AkaiDisk disk(kS900);
    LoadedDisk run(disk);
    ASSERT_TRUE(run.loaded);
    TempDir dir;
    const std::string in = dir.file("in.wav");
    std::vector<std::int16_t> samples;
    if (c.bits == 8) {
      const std::vector<std::uint8_t> bytes = eightBit(c.count);
      writeFile(in, wav8(8000, bytes));
      samples = widened(bytes);
    } else {
      samples = testing::testSamples(c.count);
      writeFile(in, wav16(8000, samples));
    }
    CapturedReport report;
    ASSERT_TRUE(run.bench.importFile(in, "BELL", report));
    EXPECT_EQ(report.out, openingLines("", 0, in, "BELL        ", 8000, c.bits, static_cast<long>(2 * c.count)) +
                              c.progress + "\nFinished!\n");
    const StoredFile file = storedFile(run.drive.bytes(), kS900, 0);
    EXPECT_EQ(file.record[17] | file.record[18] << 8, c.length);
    EXPECT_EQ(file.chain, c.chain);
    EXPECT_EQ(file.last, 0x8000);
    EXPECT_TRUE(sameBytes(std::vector<std::uint8_t>(file.bytes.begin() + 60, file.bytes.end()), s900Packed(samples)));
  }
}

// The sample file of each kind: where the data begin, how long the file is, which blocks.
TEST(ImportLayout, SampleFileLengthsAndBlocks) {
  struct Case {
    std::string what;
    int kind;
    int bits;
    std::size_t count;  // samples
    std::int32_t length;
    int blocks;
  };
  const Case cases[] = {
      {"S3000, 834 data bytes: a second block the length does not count", kS3000, 16, 417, 1026, 2},
      {"S3000, 2000 data bytes", kS3000, 16, 1000, 2192, 3},
      {"S3000, 1000 8-bit samples", kS3000, 8, 1000, 2192, 3},
      {"S1000, exactly one block", kS1000, 16, 437, 1024, 1},
      {"S1000, exactly two blocks", kS1000, 16, 949, 2048, 2},
      {"S3000, exactly three blocks", kS3000, 16, 1440, 3072, 3},
      {"S900, exactly three blocks", kS900, 16, 2008, 3072, 3},
      {"S1000, 8-bit", kS1000, 8, 900, 1950, 2},
      {"S3000, no samples", kS3000, 16, 0, 192, 1},
      {"S900, 5 8-bit samples: the sixth is silence", kS900, 8, 5, 69, 1},
      {"S900, 5 16-bit samples", kS900, 16, 5, 69, 1},
      {"S900, 16-bit over three blocks", kS900, 16, 1501, 60 + 3 * 751, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AkaiDisk disk(c.kind);
    LoadedDisk run(disk);
    ASSERT_TRUE(run.loaded);
    TempDir dir;
    std::vector<std::int16_t> samples;
    if (c.bits == 8) {
      const std::vector<std::uint8_t> bytes = eightBit(c.count);
      writeFile(dir.file("in.wav"), wav8(11025, bytes));
      samples = widened(bytes);
    } else {
      samples = testing::testSamples(c.count);
      writeFile(dir.file("in.wav"), wav16(11025, samples));
    }
    CapturedReport report;
    ASSERT_TRUE(run.bench.importFile(dir.file("in.wav"), "TONE", report)) << report.out;
    const StoredFile file = storedFile(run.drive.bytes(), c.kind, 0);
    EXPECT_EQ(file.record[17] | file.record[18] << 8 | file.record[19] << 16, c.length);
    EXPECT_EQ(file.chain, blocksFrom(firstBlock(c.kind), c.blocks));
    EXPECT_EQ(file.last, endMark(c.kind));
    const std::vector<std::uint8_t> data(file.bytes.begin() + headerOf(c.kind), file.bytes.end());
    EXPECT_TRUE(sameBytes(data, c.kind == kS900 ? s900Packed(samples) : le16(samples)));
    // The header keeps the rate where the export looks for it.
    const int rateAt = c.kind == kS900 ? 20 : 138;
    EXPECT_EQ(file.bytes[static_cast<std::size_t>(rateAt)] | file.bytes[static_cast<std::size_t>(rateAt) + 1] << 8, 11025);
  }
}

// What the last block of a sample holds behind the file's end. A file of one block has zeros
// there; in a longer file the block holds what the block before it had at those places, as the
// blocks are filled one after the other in the same buffer. Bytes of the sample replaced never
// show through.
TEST(ImportLayout, LastBlockBehindTheEndOfTheFile) {
  struct Case {
    std::string what;
    int kind;
    std::size_t samples;
    int blocks;
  };
  const Case cases[] = {
      {"S1000, one block", kS1000, 100, 1},
      {"S900, one block", kS900, 5, 1},
      {"S3000, three blocks", kS3000, 1000, 3},
      {"S1000, a length of one block: nothing behind it", kS1000, 437, 1},
      {"S1000, a length of two blocks: nothing behind it", kS1000, 949, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AkaiDisk disk(c.kind);
    const int f = firstBlock(c.kind);
    disk.addFile(0, "OLD", sampleType(c.kind), std::vector<std::uint8_t>(3072, 0x55), {f, f + 1, f + 2});
    LoadedDisk run(disk);
    ASSERT_TRUE(run.loaded);
    TempDir dir;
    writeFile(dir.file("in.wav"), wav16(11025, testing::testSamples(c.samples)));
    CapturedReport report;
    ASSERT_TRUE(run.bench.importFile(dir.file("in.wav"), "OLD", report)) << report.out;
    const StoredFile file = storedFile(run.drive.bytes(), c.kind, 0);
    ASSERT_EQ(file.chain, blocksFrom(f, c.blocks));
    const std::size_t used = file.bytes.size() - 1024 * static_cast<std::size_t>(c.blocks - 1);
    const std::uint8_t* last = run.drive.block(file.chain.back());
    std::vector<std::uint8_t> expected(1024 - used, 0);
    if (c.blocks > 1) {
      const std::uint8_t* before = run.drive.block(file.chain[file.chain.size() - 2]);
      expected.assign(before + used, before + 1024);
    }
    EXPECT_TRUE(sameBytes(std::vector<std::uint8_t>(last + used, last + 1024), expected));
  }
}

// The whole sample or nothing: the blocks it may take are counted before anything is written.
TEST(ImportRoom, SampleThatDoesNotFitWritesNothing) {
  struct Case {
    std::string what;
    int kind;
    std::vector<int> freeBlocks;  // of the blocks where files go; all others taken
    bool replace;                 // OLD in blocks 17-19 is replaced
    std::size_t samples;
    std::vector<int> chain;  // empty: no room
  };
  const Case cases[] = {
      {"two free blocks, three needed", kS1000, {1598, 1599}, false, 1000, {}},
      {"two free blocks, two needed", kS1000, {1598, 1599}, false, 900, {1598, 1599}},
      {"two free blocks, exactly two blocks long", kS1000, {1598, 1599}, false, 949, {1598, 1599}},
      {"two free blocks, one byte more than two blocks", kS3000, {1598, 1599}, false, 929, {}},
      {"the replaced sample's blocks make the room", kS3000, {}, true, 1000, {17, 18, 19}},
      {"the replaced sample's blocks are not enough", kS3000, {}, true, 2000, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AkaiDisk disk(c.kind);
    std::vector<int> filler;
    for (int b = firstBlock(c.kind); b < 1600; ++b) {
      const bool old = c.replace && b >= 17 && b <= 19;
      if (!old && std::find(c.freeBlocks.begin(), c.freeBlocks.end(), b) == c.freeBlocks.end()) filler.push_back(b);
    }
    disk.addFile(0, "FILLER", sampleType(c.kind), {}, filler);
    if (c.replace) disk.addFile(1, "OLD", sampleType(c.kind), std::vector<std::uint8_t>(2100, 3), {17, 18, 19});
    const std::string name = c.replace ? "OLD" : "NEW";
    const int slot = 1;
    LoadedDisk run(disk);
    ASSERT_TRUE(run.loaded);
    TempDir dir;
    const std::string in = dir.file("in.wav");
    const std::vector<std::int16_t> samples = testing::testSamples(c.samples);
    writeFile(in, wav16(16000, samples));
    CapturedReport report;
    const bool copied = run.bench.importFile(in, name, report);
    const std::string opening = openingLines(c.replace ? "OLD         " : "000000000000", slot, in, name + std::string(12 - name.size(), ' '),
                                             16000, 16, static_cast<long>(2 * c.samples));
    if (c.chain.empty()) {
      EXPECT_FALSE(copied);
      EXPECT_EQ(report.out, opening + "\nNot enough room on disk!\n");
      EXPECT_TRUE(run.blocksSinceLoad(Op::Write).empty());
      EXPECT_FALSE(run.flushedSinceLoad());
      EXPECT_TRUE(sameBytes(run.drive.bytes(), disk.image()));
    } else {
      EXPECT_TRUE(copied);
      EXPECT_EQ(report.out, opening + "\nFinished!\n");
      const StoredFile file = storedFile(run.drive.bytes(), c.kind, slot);
      EXPECT_EQ(file.chain, c.chain);
      EXPECT_TRUE(sameBytes(std::vector<std::uint8_t>(file.bytes.begin() + headerOf(c.kind), file.bytes.end()),
                            le16(samples)));
    }
  }
}

TEST(ImportRoom, DiskFullInTheLogForm) {
  AkaiDisk disk(kS3000);
  disk.addFile(0, "FILLER", 0xF3, {}, blocksFrom(17, 1583));
  LoadedDisk run(disk);
  ASSERT_TRUE(run.loaded);
  TempDir dir;
  writeFile(dir.file("in.wav"), wav16(16000, {1}));
  CapturedReport report(true);
  EXPECT_FALSE(run.bench.importFile(dir.file("in.wav"), "NEW", report));
  EXPECT_EQ(report.logText, "** Disk Full **\n");
  EXPECT_EQ(report.out, "\nSample number=1\n\nFs=16000, \nbits=16, 2 bytes\n");
  EXPECT_TRUE(run.blocksSinceLoad(Op::Write).empty());
}

// A high-density disk whose sector 10 reads on neither side of cylinder 0 is taken for a
// double-density one; its map then shows the system marks of the high density, and the import
// writes nothing: the blocks it would write are not where the map says.
TEST(ImportRefused, HighDensityDiskTakenForDoubleDensity) {
  for (const int kind : {kS1000, kS3000}) {
    SCOPED_TRACE(kindName(kind));
    AkaiDisk disk(kind, 10);
    const int f = firstBlock(kind);
    disk.addFile(0, "OLD", sampleType(kind), std::vector<std::uint8_t>(2100, 3), {f, f + 1, f + 2});
    const auto sector10 = [](const testing::DriveCall& c) {
      return c.op == Op::Read && c.at.cylinder == 0 && c.at.sector + c.count > 10;
    };
    LoadedDisk run(disk, [&](FakeDrive& d) { d.answer({sector10, status::kSectorNotFound}); });
    ASSERT_TRUE(run.loaded);
    ASSERT_EQ(run.bench.volume().density(), Density::Double);
    for (const std::string name : {"NEW", "OLD"}) {
      TempDir dir;
      writeFile(dir.file("in.wav"), wav16(16000, {1, 2}));
      CapturedReport report;
      EXPECT_FALSE(run.bench.importFile(dir.file("in.wav"), name, report));
      EXPECT_TRUE(report.out.ends_with("\nDisk is damaged (--check lists how): nothing written!\n")) << report.out;
      EXPECT_TRUE(run.blocksSinceLoad(Op::Write).empty());
      EXPECT_FALSE(run.flushedSinceLoad());
      EXPECT_TRUE(sameBytes(run.drive.bytes(), disk.image()));
    }
  }
}

// A volume whose map or S3000 directory could not be read is never written back.
TEST(ImportRefused, VolumeThatWasNotReadWhole) {
  struct Case {
    std::string what;
    int kind;
    int failing;
    std::string loadOut;
  };
  const Case cases[] = {
      {"block map", kS1000, 3, "\nMap: \nUncorrectable read error!\n"},
      {"S3000 directory", kS3000, 6, "\nS3000: \nUncorrectable read error!\n"},
  };
  for (const Case& c : cases) {
    for (const bool logForm : {false, true}) {
      SCOPED_TRACE(c.what);
      AkaiDisk disk(c.kind);
      LoadedDisk run(disk, [&](FakeDrive& d) { d.answerBlock(Op::Read, c.failing, status::kUncorrectableRead); });
      ASSERT_TRUE(run.loaded);
      EXPECT_EQ(run.loadOut, c.loadOut);
      TempDir dir;
      writeFile(dir.file("in.wav"), wav16(16000, {1, 2}));
      CapturedReport report(logForm);
      EXPECT_FALSE(run.bench.importFile(dir.file("in.wav"), "NEW", report));
      EXPECT_EQ(report.out, logForm ? "" : "\nDisk could not be read: nothing written!\n");
      EXPECT_EQ(report.logText, logForm ? "** Couldn't Read Disk **\n" : "");
      EXPECT_TRUE(run.blocksSinceLoad(Op::Write).empty());
      EXPECT_FALSE(run.flushedSinceLoad());
    }
  }
}

// A sound file that cannot be read ends the job before the disk is written.
TEST(ImportRefused, SoundFileThatCannotBeUsed) {
  struct Case {
    std::string what;
    std::vector<std::uint8_t> bytes;  // empty: no file
    std::string message;
  };
  // A stereo file makes a pair; one of three channels is refused.
  std::vector<std::uint8_t> threeChannels = wav16(8000, {1, 2, 3, 4, 5, 6});
  threeChannels[22] = 3;
  threeChannels[32] = 6;
  const Case cases[] = {
      {"missing", {}, "\nError reading %s!\n"},
      {"three channels", threeChannels, "\n.WAV file must be mono!\n"},
      {"no sound at all", {'n', 'o', 't', ' ', 'a', ' ', 'w', 'a', 'v'}, "\nError reading %s!\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AkaiDisk disk(kS1000);
    disk.addFile(0, "OLD", 0x73, {1, 2, 3}, {17});
    LoadedDisk run(disk);
    ASSERT_TRUE(run.loaded);
    TempDir dir;
    const std::string in = dir.file("in.wav");
    if (!c.bytes.empty()) writeFile(in, c.bytes);
    CapturedReport report;
    EXPECT_FALSE(run.bench.importFile(in, "OLD", report));
    std::string message = c.message;
    if (const auto at = message.find("%s"); at != std::string::npos) message.replace(at, 2, in);
    EXPECT_EQ(report.out, "\n Overwriting: \"OLD         \"\nSample number=0\n" + message);
    EXPECT_TRUE(run.blocksSinceLoad(Op::Write).empty());
    EXPECT_FALSE(run.flushedSinceLoad());
  }
}

// Data first, then the system area and the S3000 directory block of the changed record in
// transfers that stay on one track side, then the flush; the double-density S3000 directory
// begins in block 4.
TEST(ImportWrites, DataThenDirectoryThenFlush) {
  struct Case {
    int kind;
    int dens;
    std::vector<int> written;
    std::vector<int> counts;
  };
  const Case cases[] = {
      {kS3000, 10, {17, 18, 0, 1, 2, 3, 4, 5}, {1, 1, 3, 2, 1}},
      {kS3000, 5, {16, 17, 0, 1, 2, 3, 4}, {1, 1, 3, 1, 1}},
      {kS1000, 10, {5, 6, 0, 1, 2, 3, 4}, {1, 1, 3, 2}},
      {kS1000, 5, {4, 5, 0, 1, 2, 3}, {1, 1, 3, 1}},
      {kS900, 10, {5, 6, 0, 1, 2, 3, 4}, {1, 1, 3, 2}},
      {kS900, 5, {4, 5, 0, 1, 2, 3}, {1, 1, 3, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(kindName(c.kind) + " dens " + std::to_string(c.dens));
    AkaiDisk disk(c.kind, c.dens);
    LoadedDisk run(disk);
    ASSERT_TRUE(run.loaded);
    TempDir dir;
    writeFile(dir.file("in.wav"), wav16(16000, testing::testSamples(700)));
    CapturedReport report;
    ASSERT_TRUE(run.bench.importFile(dir.file("in.wav"), "NEW", report)) << report.out;
    EXPECT_EQ(run.blocksSinceLoad(Op::Write), c.written);
    std::vector<int> counts;
    for (std::size_t i = run.loadCalls; i < run.drive.calls().size(); ++i) {
      if (run.drive.calls()[i].op == Op::Write) counts.push_back(run.drive.calls()[i].count);
    }
    EXPECT_EQ(counts, c.counts);
    ASSERT_FALSE(run.drive.calls().empty());
    EXPECT_EQ(run.drive.calls().back().op, Op::Flush);
    EXPECT_EQ(run.drive.flushes(), 1);
  }
}

TEST(ImportWrites, FailingDataBlockEndsTheWriting) {
  for (const bool logForm : {false, true}) {
    AkaiDisk disk(kS3000);
    LoadedDisk run(disk);
    ASSERT_TRUE(run.loaded);
    run.drive.answerBlock(Op::Write, 18, status::kWriteFault);
    TempDir dir;
    const std::string in = dir.file("in.wav");
    writeFile(in, wav16(16000, testing::testSamples(2000)));
    CapturedReport report(logForm);
    EXPECT_FALSE(run.bench.importFile(in, "NEW", report));
    EXPECT_EQ(run.blocksSinceLoad(Op::Write), (std::vector<int>{17, 18}));
    EXPECT_FALSE(run.flushedSinceLoad());
    if (logForm) {
      EXPECT_EQ(report.out, "\nSample number=0\n\nFs=16000, \nbits=16, 4000 bytes\n\nWrite fault!\n");
      EXPECT_EQ(report.logText, "** Write Error **\n");
    } else {
      EXPECT_EQ(report.out, openingLines("000000000000", 0, in, "NEW         ", 16000, 16, 4000) +
                                "\nWrite error! \nWrite fault!\n");
    }
  }
}

TEST(ImportWrites, LastDataBlockFailing) {
  AkaiDisk disk(kS1000);
  LoadedDisk run(disk);
  ASSERT_TRUE(run.loaded);
  run.drive.answerBlock(Op::Write, 7, status::kWriteProtected);
  TempDir dir;
  writeFile(dir.file("in.wav"), wav16(16000, testing::testSamples(1000)));  // blocks 5-7
  CapturedReport report(true);
  EXPECT_FALSE(run.bench.importFile(dir.file("in.wav"), "NEW", report));
  EXPECT_EQ(run.blocksSinceLoad(Op::Write), (std::vector<int>{5, 6, 7}));
  EXPECT_FALSE(run.flushedSinceLoad());
  EXPECT_EQ(report.logText, "** Write Error **\n");
}

// Every write of the write-back counts, and the flush too; the first failure is the one told.
TEST(ImportWrites, FailingWriteBackOrFlushIsAWriteError) {
  struct Case {
    std::string what;
    int kind;
    int dens;
    std::vector<std::pair<int, Status>> failing;  // block, status
    bool flushFails;
    std::string message;
    int flushes;
  };
  const Case cases[] = {
      {"blocks 0-2", kS1000, 10, {{0, status::kWriteFault}}, false, "\nWrite fault!\n", 0},
      {"blocks 3-4", kS1000, 10, {{4, status::kWriteFault}}, false, "\nWrite fault!\n", 0},
      {"block 3 of a double-density volume", kS1000, 5, {{3, status::kTimeOut}}, false, "\nTime out! No disk?\n", 0},
      {"S3000 directory", kS3000, 10, {{5, status::kWriteFault}}, false, "\nWrite fault!\n", 0},
      {"double-density S3000 directory", kS3000, 5, {{4, status::kWriteFault}}, false, "\nWrite fault!\n", 0},
      {"first of two failures", kS3000, 10, {{1, status::kWriteProtected}, {5, status::kWriteFault}}, false,
       "\nDisk write protected!\n", 0},
      {"flush", kS3000, 10, {}, true, "\nDisk write protected!\n", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AkaiDisk disk(c.kind, c.dens);
    LoadedDisk run(disk);
    ASSERT_TRUE(run.loaded);
    for (const auto& [block, st] : c.failing) run.drive.answerBlock(Op::Write, block, st);
    if (c.flushFails) {
      run.drive.answer({[](const testing::DriveCall& call) { return call.op == Op::Flush; }, status::kWriteProtected});
    }
    TempDir dir;
    const std::string in = dir.file("in.wav");
    writeFile(in, wav16(16000, {1, 2, 3}));
    CapturedReport report;
    EXPECT_FALSE(run.bench.importFile(in, "NEW", report));
    const std::string old = c.kind == kS900 ? "" : "000000000000";
    EXPECT_EQ(report.out, openingLines(old, 0, in, "NEW         ", 16000, 16, 6) + "\nWrite error! " + c.message);
    EXPECT_EQ(run.drive.flushes(), c.flushes);
  }
}

TEST(ImportOutput, LogFormPrintsTheSlotAndTheFileOnStandardOutput) {
  AkaiDisk disk(kS1000);
  disk.addFile(3, "SNARE", 0x73, {1, 2}, {40});
  LoadedDisk run(disk);
  ASSERT_TRUE(run.loaded);
  TempDir dir;
  writeFile(dir.file("in.wav"), wav16(44100, testing::testSamples(10)));
  CapturedReport report(true);
  EXPECT_TRUE(run.bench.importFile(dir.file("in.wav"), "snare", report));
  EXPECT_EQ(report.out, "\nSample number=3\n\nFs=44100, \nbits=16, 20 bytes\n");
  EXPECT_EQ(report.logText, "** Sample Copied **\n");
  EXPECT_EQ(run.drive.flushes(), 1);
}

}  // namespace
}  // namespace tovix
