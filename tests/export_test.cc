// The read job on a fake drive: finding the file, the raw copy, the WAV forms of the three
// kinds, and what a damaged file or a failing disk leaves behind.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "floppy/status.h"
#include "support/akai_disk.h"
#include "support/captured_report.h"
#include "support/captured_run.h"
#include "support/fake_drive.h"
#include "support/folder_contents.h"
#include "support/temp_dir.h"

namespace tovix {
namespace {

using testing::AkaiDisk;
using testing::CapturedReport;
using testing::exportedWav;
using testing::withoutTrailingChunks;
using testing::kS1000;
using testing::kS3000;
using testing::kS900;
using testing::LoadedDisk;
using testing::Op;
using testing::readFile;
using testing::s900Packed;
using testing::sameBytes;
using testing::sampleFile;
using testing::TempDir;
using testing::writeFile;

std::vector<std::uint8_t> filled(std::size_t size, std::uint8_t seed) {
  std::vector<std::uint8_t> bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(seed + i * 7 + i / 251);
  return bytes;
}

std::string copying(const std::string& slotName, const std::string& file) {
  return "\n Copying \"" + slotName + "\" to " + file;
}

// Which slot a name reaches: the file of the letter whose whole name it is, else the first whose
// name begins with it. Each file holds bytes of its own, copied raw.
TEST(ExportFind, WholeNameFirstThenTheFirstSlotWhoseNameBeginsWithTheNameAsked) {
  struct Case {
    int kind;
    std::string asked;
    int wanted;
    std::optional<int> slot;
  };
  const Case cases[] = {
      {kS1000, "PIANO", 'S', 5},  // slot 5 is "PIANO"; slot 3 "PIANO 2" only begins with it
      {kS1000, "piano", 'S', 5},
      {kS1000, "PIA", 'S', 3},
      {kS1000, "PIANO 2", 'S', 3},
      {kS1000, "PIANO1", 'S', std::nullopt},
      {kS1000, "PIANO", 'P', 0},  // the program of that name, with /RP
      {kS1000, "LONGNAME1234 AND MORE", 'S', 7},
      {kS1000, "longname", 'S', 7},
      {kS1000, "MY_KICK", 'S', 8},  // '_' is stored as a blank: the name it was written as
      {kS1000, "", 'S', std::nullopt},
      {kS1000, "ORGAN", 'S', std::nullopt},
      {kS3000, "PIANO", 'S', 5},
      {kS3000, "PIA", 'S', 3},
      {kS3000, "PIANO", 'P', 0},
      {kS3000, "MY_KICK", 'S', 8},
      {kS900, "kick", 'S', 1},  // a small letter in the directory matches only itself
      {kS900, "KICK", 'S', 2},
      {kS900, "Kick", 'S', 2},
      {kS900, "PIANO", 'S', 5},
      {kS900, "PIANO 2", 'S', 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.asked + " on kind " + std::to_string(c.kind));
    const std::uint8_t sample = c.kind == kS900 ? 0x53 : c.kind == kS1000 ? 0x73 : 0xF3;
    const std::uint8_t program = c.kind == kS900 ? 0x50 : c.kind == kS1000 ? 0x70 : 0xF0;
    AkaiDisk disk(c.kind);
    const int first = c.kind == kS900 ? 5 : 17;
    auto add = [&](int slot, const std::string& name, std::uint8_t type) {
      disk.addFile(slot, name, type, filled(300, static_cast<std::uint8_t>(slot)), {first + slot});
    };
    add(0, "PIANO", program);
    if (c.kind == kS900) {
      add(1, "kick", sample);
      add(2, "KICK", sample);
    }
    add(3, "PIANO 2", sample);
    add(5, "PIANO", sample);
    add(7, "LONGNAME1234", sample);
    add(8, "MY KICK", sample);

    LoadedDisk run(disk);
    ASSERT_TRUE(run.loaded);
    TempDir dir;
    const std::string out = dir.file("out.bin");
    CapturedReport report;
    const bool copied = run.bench.exportName(c.asked, out, report, c.wanted, true);
    if (c.slot) {
      EXPECT_TRUE(copied);
      EXPECT_TRUE(sameBytes(readFile(out), filled(300, static_cast<std::uint8_t>(*c.slot))));
    } else {
      EXPECT_FALSE(copied);
      EXPECT_EQ(report.out, "File not found!\n");
      EXPECT_FALSE(std::filesystem::exists(out));
    }
  }
}

TEST(ExportFind, NotFoundInTheLogForm) {
  AkaiDisk disk(kS3000);
  LoadedDisk run(disk);
  ASSERT_TRUE(run.loaded);
  TempDir dir;
  CapturedReport report(true);
  EXPECT_FALSE(run.bench.exportName("NOTHING", dir.file("x.wav"), report));
  EXPECT_EQ(report.logText, "** File Not Found **\n");
  EXPECT_EQ(report.out, "");
  EXPECT_FALSE(std::filesystem::exists(dir.file("x.wav")));
}

// /R copies `length` bytes of the chain and reads no block it does not need: blocks of the
// chain that follow one another on the disk are read together, never past the length.
TEST(ExportRaw, CopiesLengthBytesReadingOnlyTheBlocksThatHoldThem) {
  struct Case {
    std::vector<int> chain;
    std::int32_t length;
    std::vector<int> read;
  };
  const std::vector<int> scattered = {40, 23, 31};
  const std::vector<int> runs = {40, 41, 42, 23, 24};
  const Case cases[] = {
      {scattered, 1, {40}},
      {scattered, 1024, {40}},
      {scattered, 1025, {40, 23}},
      {scattered, 2048, {40, 23}},
      {scattered, 2049, {40, 23, 31}},
      {scattered, 3072, {40, 23, 31}},
      {runs, 1025, {40, 41}},
      {runs, 3072, {40, 41, 42}},
      {runs, 3073, {40, 41, 42, 23}},
      {runs, 5120, {40, 41, 42, 23, 24}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("length " + std::to_string(c.length) + " over " + std::to_string(c.chain.size()) + " blocks");
    const std::vector<int>& chain = c.chain;
    const std::vector<std::uint8_t> bytes = filled(1024 * chain.size(), 9);
    AkaiDisk disk(kS3000);
    disk.addFile(4, "SONG", 0xF3, bytes, chain, c.length);
    LoadedDisk run(disk);
    ASSERT_TRUE(run.loaded);
    TempDir dir;
    const std::string out = dir.file("song.bin");
    writeFile(out, filled(5000, 1));  // an older file of that name is replaced
    CapturedReport report;
    EXPECT_TRUE(run.bench.exportName("SONG", out, report, 'S', true));
    EXPECT_EQ(report.out, copying("SONG        ", out) + " (as type S)\nFinished!\n");
    EXPECT_TRUE(sameBytes(readFile(out), std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + c.length)));
    EXPECT_EQ(run.blocksSinceLoad(Op::Read), c.read);
  }
}

TEST(ExportRaw, TypeLineGoesToStandardOutputInTheLogFormToo) {
  AkaiDisk disk(kS1000);
  disk.addFile(0, "PATCH", 0x70, filled(700, 3), {17});
  LoadedDisk run(disk);
  ASSERT_TRUE(run.loaded);
  TempDir dir;
  CapturedReport report(true);
  EXPECT_TRUE(run.bench.exportName("PATCH", dir.file("p.bin"), report, 'P', true));
  EXPECT_EQ(report.out, " (as type P)\n");
  EXPECT_EQ(report.logText, "** File Copied **\n");
  EXPECT_TRUE(sameBytes(readFile(dir.file("p.bin")), filled(700, 3)));
}

// The sample data of S1000 files (type byte 0x73) begin at byte 150, those of S3000 files
// (0xF3) at byte 192, on either kind of volume; the header bytes before them never reach the WAV.
TEST(ExportWav, SampleDataBeginWhereTheHeaderOfTheTypeByteEnds) {
  struct Case {
    int kind;
    std::uint8_t typeByte;
    int header;
  };
  const Case cases[] = {
      {kS1000, 0x73, 150},
      {kS3000, 0xF3, 192},
      {kS3000, 0x73, 150},
      {kS3000, 0xD3, 192},  // another sample type byte of the S3000: its own header length
  };
  const std::vector<std::int16_t> samples = testing::testSamples(1500);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.header);
    std::vector<std::uint8_t> file = sampleFile(c.header, 138, 32000, testing::le16(samples));
    for (int i = 0; i < c.header; ++i) {
      // The rate and the word count stay: a header that counts more words than the file holds
      // makes the file damaged.
      if (i != 138 && i != 139 && (i < 26 || i > 29)) file[static_cast<std::size_t>(i)] = 0xEE;
    }
    AkaiDisk disk(c.kind);
    disk.addFile(2, "STRINGS", c.typeByte, file, {30, 18, 44, 19});
    LoadedDisk run(disk);
    ASSERT_TRUE(run.loaded);
    TempDir dir;
    const std::string out = dir.file("s.wav");
    CapturedReport report;
    EXPECT_TRUE(run.bench.exportName("STRINGS", out, report));
    EXPECT_EQ(report.out, copying("STRINGS     ", out) + "\nFs=32000\nFinished!\n");
    // The header of the type byte's length follows the data as a chunk; the 0xEE bytes tune
    // the sample, so a smpl chunk comes after it. The RIFF size alone tells of them before.
    std::vector<std::uint8_t> wav = readFile(out);
    std::vector<std::uint8_t> expected = exportedWav(32000, samples);
    const auto headerLength = static_cast<std::size_t>(c.header);
    ASSERT_GT(wav.size(), expected.size() + 16 + headerLength);
    const auto tail = wav.begin() + static_cast<std::ptrdiff_t>(expected.size());
    EXPECT_EQ(std::string(tail, tail + 4), c.header == 150 ? "S1H " : "S3H ");
    EXPECT_EQ(std::vector<std::uint8_t>(tail + 4, tail + 8),
              (std::vector<std::uint8_t>{static_cast<std::uint8_t>(c.header), 0, 0, 0}));
    EXPECT_TRUE(sameBytes(std::vector<std::uint8_t>(tail + 8, tail + 8 + c.header),
                          std::vector<std::uint8_t>(file.begin(), file.begin() + c.header)));
    EXPECT_EQ(std::string(tail + 8 + c.header, tail + 12 + c.header), "smpl");
    const auto riffSize = static_cast<std::uint32_t>(wav.size() - 8);
    for (int i = 0; i < 4; ++i) expected[4 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(riffSize >> (8 * i));
    wav.resize(expected.size());
    EXPECT_TRUE(sameBytes(wav, expected));
  }
}

TEST(ExportWav, LogFormPrintsTheRateAndLogsTheCopy) {
  AkaiDisk disk(kS3000);
  disk.addFile(0, "KICK", 0xF3, sampleFile(192, 138, 44100, testing::le16({1, 2, 3})), {17});
  LoadedDisk run(disk);
  ASSERT_TRUE(run.loaded);
  TempDir dir;
  CapturedReport report(true);
  EXPECT_TRUE(run.bench.exportName("KICK", dir.file("k.wav"), report));
  EXPECT_EQ(report.out, "\nFs=44100\n");
  EXPECT_EQ(report.logText, "** File Copied **\n");
  EXPECT_TRUE(sameBytes(withoutTrailingChunks(readFile(dir.file("k.wav"))), exportedWav(44100, {1, 2, 3})));
}

// What the S900 keeps of 16-bit samples: their top 12 bits.
std::vector<std::int16_t> twelveBits(std::vector<std::int16_t> samples) {
  for (std::int16_t& s : samples) s = static_cast<std::int16_t>(s & ~0xF);
  return samples;
}

TEST(ExportS900, WidensPackedSamplesToSixteenBits) {
  struct Case {
    std::string what;
    std::vector<std::uint8_t> data;
    std::vector<int> chain;
    std::vector<std::int16_t> samples;
  };
  const std::vector<std::int16_t> many = testing::testSamples(1500);
  const Case cases[] = {
      {"the packed example", {0x3B, 0x12, 0x7F, 0x56, 0x9A, 0xDE}, {5},
       {0x1230, 0x5670, static_cast<std::int16_t>(0x9AB0), static_cast<std::int16_t>(0xDEF0)}},
      // A length that leaves a part cell: only whole cells are taken, the sizes agree with them.
      {"one byte over", {0x3B, 0x12, 0x7F, 0x56, 0x9A, 0xDE, 0x55}, {5},
       {0x1230, 0x5670, static_cast<std::int16_t>(0x9AB0), static_cast<std::int16_t>(0xDEF0)}},
      {"two bytes over", {0x3B, 0x12, 0x7F, 0x56, 0x9A, 0xDE, 0x55, 0x66}, {5},
       {0x1230, 0x5670, static_cast<std::int16_t>(0x9AB0), static_cast<std::int16_t>(0xDEF0)}},
      {"no data", {}, {5}, {}},
      // 2250 data bytes over three blocks out of order: both read positions cross blocks.
      {"three blocks", s900Packed(many), {9, 6, 12}, twelveBits(many)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AkaiDisk disk(kS900);
    disk.addFile(1, "BASS", 0x53, sampleFile(60, 20, 10000, c.data), c.chain);
    LoadedDisk run(disk);
    ASSERT_TRUE(run.loaded);
    TempDir dir;
    const std::string out = dir.file("bass.wav");
    CapturedReport report;
    EXPECT_TRUE(run.bench.exportName("BASS", out, report));
    EXPECT_EQ(report.out, copying("BASS      ", out) + "\nFs=10000\nFinished!\n");
    EXPECT_TRUE(sameBytes(withoutTrailingChunks(readFile(out)), exportedWav(10000, c.samples)));
  }
}

// A damaged file stops the copy: the PC file goes, and the screen says why.
TEST(ExportDamaged, ChainThatDoesNotHoldTheFileRemovesThePcFile) {
  struct Case {
    std::string what;
    int kind;
    int dens;
    std::uint8_t typeByte;
    std::optional<std::int32_t> length;  // in place of the file's own
    std::vector<std::pair<int, std::uint16_t>> map;  // entries changed after the file is laid
    int start;  // first block recorded, -1: the chain's
    bool rateShown;  // the first block was read and the WAV header written
  };
  const Case cases[] = {
      {"link past the last block", kS1000, 10, 0x73, {}, {{21, 1600}}, -1, true},
      {"link past a double-density volume", kS3000, 5, 0xF3, {}, {{21, 800}}, -1, true},
      {"link to a free block", kS3000, 10, 0xF3, {}, {{21, 40}}, -1, true},
      {"end mark too early", kS1000, 10, 0x73, {}, {{21, 0xC000}}, -1, true},
      {"link back to a block of the chain", kS1000, 10, 0x73, {}, {{21, 20}}, -1, true},
      {"first block outside the volume", kS1000, 10, 0x73, {}, {}, 1700, false},
      {"first block free", kS1000, 10, 0x73, {}, {}, 45, false},
      {"length shorter than the S1000 header", kS1000, 10, 0x73, 149, {}, -1, false},
      {"length shorter than the S3000 header", kS3000, 10, 0xF3, 191, {}, -1, false},
      {"length shorter than the S900 header", kS900, 10, 0x53, 59, {}, -1, false},
      {"S900 end mark too early", kS900, 10, 0x53, {}, {{21, 0x8000}}, -1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int header = c.kind == kS900 ? 60 : c.typeByte == 0x73 ? 150 : 192;
    const int rateAt = c.kind == kS900 ? 20 : 138;
    AkaiDisk disk(c.kind, c.dens);
    disk.addFile(6, "CHOIR", c.typeByte, sampleFile(header, rateAt, 22050, filled(2800 - header, 5)),
                 {20, 21, 22}, c.length);
    for (const auto& [block, value] : c.map) disk.setMap(block, value);
    if (c.start >= 0) {
      disk.record(6)[20] = static_cast<std::uint8_t>(c.start);
      disk.record(6)[21] = static_cast<std::uint8_t>(c.start >> 8);
    }
    for (const bool logForm : {false, true}) {
      LoadedDisk run(disk);
      ASSERT_TRUE(run.loaded);
      TempDir dir;
      const std::string out = dir.file("choir.wav");
      CapturedReport report(logForm);
      EXPECT_FALSE(run.bench.exportName("CHOIR", out, report));
      EXPECT_FALSE(std::filesystem::exists(out));
      const std::string rate = c.rateShown ? "\nFs=22050\n" : "";
      if (logForm) {
        EXPECT_EQ(report.out, rate);
        EXPECT_EQ(report.logText, "** Couldn't Read Disk **\n");
      } else {
        const std::string name = c.kind == kS900 ? "CHOIR     " : "CHOIR       ";
        EXPECT_EQ(report.out, copying(name, out) + rate + "\nFile is damaged!\n");
      }
    }
  }
}

// A header that counts more words than its file can hold makes the file damaged before a byte
// of the WAV is written or a block of the data read: the file's length is taken as at most the
// volume holds, and a compressed sample's words as at most its mark's plain blocks hold. Else
// a small image of zero bytes would decode to gigabytes.
TEST(ExportDamaged, CountsPastWhatTheFileCanHoldAreFoundFromTheHeaderAlone) {
  struct Case {
    std::string what;
    int kind;
    std::uint16_t mark;   // S900 record bytes 22-23
    std::uint32_t counted;
    int blocks;           // of the chain, zero bytes after the header
  };
  constexpr std::uint32_t k32M = 32u << 20;
  const Case cases[] = {
      {"compressed, past the blocks of its mark", kS900, 3, k32M, 700},
      {"compressed, past the stream the volume can hold", kS900, 0xFFFF, k32M, 700},
      {"compressed, one word past its mark", kS900, 3, 2049, 3},
      {"S900 packed, past the volume", kS900, 0, k32M, 3},
      {"S1000 words, past the volume", kS1000, 0, 16u << 20, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const bool s900 = c.kind == kS900;
    std::vector<std::uint8_t> file = sampleFile(s900 ? 60 : 150, s900 ? 20 : 138, 22050,
                                                std::vector<std::uint8_t>(static_cast<std::size_t>(c.blocks) * 1024 - (s900 ? 60 : 150)));
    for (int i = 0; i < 4; ++i) file[static_cast<std::size_t>((s900 ? 16 : 26) + i)] = static_cast<std::uint8_t>(c.counted >> 8 * i);
    std::vector<int> chain;
    for (int b = 0; b < c.blocks; ++b) chain.push_back(20 + b);
    AkaiDisk disk(c.kind, s900 ? 5 : 10);
    // Slot 1: record 0's byte 23 tells the kind. The length is the longest a record holds.
    disk.addFile(1, "HIT", s900 ? 0x53 : 0x73, file, chain, 0xFFFFFF);
    if (c.mark != 0) {
      disk.record(1)[22] = static_cast<std::uint8_t>(c.mark);
      disk.record(1)[23] = static_cast<std::uint8_t>(c.mark >> 8);
    }
    LoadedDisk run(disk);
    ASSERT_TRUE(run.loaded);
    TempDir dir;
    const std::string out = dir.file("hit.wav");
    CapturedReport report;
    EXPECT_FALSE(run.bench.exportName("HIT", out, report));
    EXPECT_FALSE(std::filesystem::exists(out));
    EXPECT_EQ(report.out, copying(s900 ? "HIT       " : "HIT         ", out) + "\nFile is damaged!\n");
    for (const int block : run.blocksSinceLoad(Op::Read)) EXPECT_EQ(block, 20);
  }
}

// The record of `first` copied into every slot behind it, each named HITn: one chain for all.
void sameRecordInEverySlotFrom(AkaiDisk& disk, int first) {
  for (int slot = first + 1; slot < 64; ++slot) {
    std::copy_n(disk.record(first), 24, disk.record(slot));
    const auto name = AkaiDisk::nameBytes("HIT" + std::to_string(slot), kS900);
    std::copy(name.begin(), name.end(), disk.record(slot));
  }
}

testing::CapturedRun extractOf(AkaiDisk& disk, testing::FakeDrive& drive, const TempDir& dir) {
  drive.bytes() = disk.image();
  return testing::runTool({"--extract", dir.file("out")}, {dir.path().string(), &drive, {}});
}

// The whole image of that: 64 compressed samples, each counting 32 M words, over one chain of
// zero bytes. The extract writes the listing and fails every sample, with nothing left behind
// and no sample's data read.
TEST(ExportDamaged, ExtractOfSamplesCountingPastTheirMarksWritesNoneOfThem) {
  std::vector<std::uint8_t> file = sampleFile(60, 20, 22050, std::vector<std::uint8_t>(700 * 1024 - 60));
  file[19] = 0x02;  // 32 M words
  std::vector<int> chain;
  for (int b = 0; b < 700; ++b) chain.push_back(20 + b);
  AkaiDisk disk(kS900, 5);
  disk.addFile(0, "HIT0", 0x53, file, chain, 0xFFFFFF);
  disk.record(0)[22] = 3;
  sameRecordInEverySlotFrom(disk, 0);
  testing::FakeDrive drive(5);
  TempDir dir;
  const testing::CapturedRun run = extractOf(disk, drive, dir);
  EXPECT_EQ(run.exit, 1);
  long blocksRead = 0;
  for (const testing::DriveCall& call : drive.calls()) blocksRead += call.op == Op::Read ? call.count : 0;
  EXPECT_LE(blocksRead, 800 + 64) << "the system area and one header block for each sample at most";
  EXPECT_TRUE(run.out.ends_with("\n1 file(s) written, 64 failed\n")) << run.out;
  const testing::FolderContents left = testing::folderContents(dir.file("out"));
  EXPECT_EQ(left.size(), 1u);
  EXPECT_EQ(left.count("volume.txt"), 1u);
}

// Each of them honest alone: a mark that allows them and no more words than a stream of zero
// bytes of that chain unpacks to. The chain serves all 64 records, so only the first is
// written; the others would be the same bytes again, twenty times the image.
TEST(ExportDamaged, ExtractWritesAChainThatManyRecordsShareOnce) {
  constexpr int kBlocks = 40;
  std::vector<std::uint8_t> file = sampleFile(60, 20, 22050, std::vector<std::uint8_t>(kBlocks * 1024 - 60));
  const std::uint32_t words = 20u * (kBlocks * 1024 - 60) - 20;  // ten zero words a half byte
  for (int i = 0; i < 4; ++i) file[static_cast<std::size_t>(16 + i)] = static_cast<std::uint8_t>(words >> 8 * i);
  std::vector<int> chain;
  for (int b = 0; b < kBlocks; ++b) chain.push_back(20 + b);
  AkaiDisk disk(kS900, 5);
  // From slot 1 on: record 0's byte 23 tells the kind, and these marks need a high byte.
  disk.addFile(1, "HIT1", 0x53, file, chain, static_cast<long>(file.size()));
  const int mark = static_cast<int>(words * 3 / 2 / 1024 + 1);
  disk.record(1)[22] = static_cast<std::uint8_t>(mark);
  disk.record(1)[23] = static_cast<std::uint8_t>(mark >> 8);
  sameRecordInEverySlotFrom(disk, 1);
  testing::FakeDrive drive(5);
  TempDir dir;
  const testing::CapturedRun run = extractOf(disk, drive, dir);
  EXPECT_EQ(run.exit, 1);
  EXPECT_TRUE(run.out.ends_with("\n2 file(s) written, 62 failed\n")) << run.out;
  EXPECT_NE(run.err.find("HIT2.wav: its chain runs into the blocks of HIT1 (--check lists how)"), std::string::npos) << run.err;
  const testing::FolderContents left = testing::folderContents(dir.file("out"));
  EXPECT_EQ(left.size(), 2u);
  EXPECT_EQ(left.count("HIT1.wav"), 1u);
}

TEST(ExportDamaged, FailedReadGivesItsStatusMessageAndNoPcFile) {
  struct Case {
    int kind;
    int failing;
    bool raw;
    bool rateShown;
  };
  const Case cases[] = {
      {kS3000, 20, false, false}, {kS3000, 22, false, true}, {kS1000, 21, true, false},
      {kS900, 20, false, false},  {kS900, 22, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("kind " + std::to_string(c.kind) + " block " + std::to_string(c.failing));
    const int header = c.kind == kS900 ? 60 : c.kind == kS1000 ? 150 : 192;
    const std::uint8_t type = c.kind == kS900 ? 0x53 : c.kind == kS1000 ? 0x73 : 0xF3;
    AkaiDisk disk(c.kind);
    disk.addFile(0, "TOM", type, sampleFile(header, c.kind == kS900 ? 20 : 138, 8000, filled(2800 - header, 2)),
                 {20, 21, 22});
    LoadedDisk run(disk);
    ASSERT_TRUE(run.loaded);
    run.drive.answerBlock(Op::Read, c.failing, status::kUncorrectableRead);
    TempDir dir;
    const std::string out = dir.file("tom.wav");
    CapturedReport report;
    EXPECT_FALSE(run.bench.exportName("TOM", out, report, 'S', c.raw));
    EXPECT_FALSE(std::filesystem::exists(out));
    const std::string name = c.kind == kS900 ? "TOM       " : "TOM         ";
    EXPECT_EQ(report.out, copying(name, out) + (c.raw ? " (as type S)\n" : "") +
                              (c.rateShown ? "\nFs=8000\n" : "") + "\nUncorrectable read error!\n");
  }
}

// A pipe (or a device) named as the PC file is refused before anything is read, never opened,
// and stays.
TEST(ExportPcFile, APipeIsRefusedAndStays) {
  AkaiDisk disk(kS1000);
  disk.addFile(0, "HAT", 0x73, sampleFile(150, 138, 8000, filled(2000, 1)), {17, 18});
  LoadedDisk run(disk);
  ASSERT_TRUE(run.loaded);
  TempDir dir;
  const std::string pipe = dir.file("pipe");
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  const int reader = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  CapturedReport report;
  EXPECT_FALSE(run.bench.exportName("HAT", pipe, report));
  char byte = 0;
  EXPECT_EQ(::read(reader, &byte, 1), 0) << "the pipe was written";
  ::close(reader);
  EXPECT_EQ(report.out, "\nError creating " + pipe + "\n");
  EXPECT_TRUE(std::filesystem::is_fifo(pipe));
}

// A copy goes to its place only when it is whole: a damaged sample leaves the user's file of
// that name as it was, and a good one replaces it keeping its permissions; nothing else is
// left in the folder.
TEST(ExportPcFile, ExistingFileIsReplacedOnlyByAWholeCopy) {
  AkaiDisk disk(kS1000);
  disk.addFile(0, "GOOD", 0x73, sampleFile(150, 138, 8000, filled(1500, 1)), {17, 18});
  disk.addFile(1, "BROKEN", 0x73, sampleFile(150, 138, 8000, filled(1500, 2)), {19, 20});
  disk.setMap(19, 0);  // the chain runs into a free block
  const std::vector<std::uint8_t> old = {'k', 'e', 'e', 'p'};
  for (const char* name : {"BROKEN", "GOOD"}) {
    SCOPED_TRACE(name);
    LoadedDisk run(disk);
    ASSERT_TRUE(run.loaded);
    TempDir dir;
    const std::string out = dir.file("mine.wav");
    writeFile(out, old);
    ::chmod(out.c_str(), 0640);
    CapturedReport report;
    const bool good = std::string(name) == "GOOD";
    EXPECT_EQ(run.bench.exportName(name, out, report), good);
    const std::vector<std::uint8_t> now = readFile(out);
    if (good) {
      EXPECT_EQ(withoutTrailingChunks(now).size(), 44u + 1500u);
    } else {
      EXPECT_EQ(now, old);
    }
    struct stat info {};
    ASSERT_EQ(::stat(out.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path())) ++files;
    EXPECT_EQ(files, 1u);
  }
}

TEST(ExportPcFile, ThatCannotBeCreatedIsSaidOnStandardOutputAndLogged) {
  AkaiDisk disk(kS1000);
  disk.addFile(0, "HAT", 0x73, sampleFile(150, 138, 8000, filled(100, 1)), {17});
  for (const bool logForm : {false, true}) {
    LoadedDisk run(disk);
    ASSERT_TRUE(run.loaded);
    TempDir dir;
    const std::string out = dir.file("missing/hat.wav");
    CapturedReport report(logForm);
    EXPECT_FALSE(run.bench.exportName("HAT", out, report));
    EXPECT_EQ(report.out, "\nError creating " + out + "\n");
    EXPECT_EQ(report.logText, logForm ? "** Error Creating File **\n" : "");
  }
}

}  // namespace
}  // namespace tovix
