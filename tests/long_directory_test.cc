// The S3000 directory of 510 entries over 12 blocks, as the user meets it in runs: volumes that
// another tool wrote with 70 samples listed, exported, checked and added to; a commit writes only
// the directory blocks of the records it changed; the directory fills up at its 510th entry.
// Also what a run reads and lists in any directory: a whole name before a name that only begins
// with it, free bytes that an import can use, and line ends among the bytes of an S900 name.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "support/akai_disk.h"
#include "support/captured_report.h"
#include "support/captured_run.h"
#include "support/fake_drive.h"
#include "support/temp_dir.h"
#include "support/volume_bench.h"

namespace tovix {
namespace {

using testing::AkaiDisk;
using testing::CapturedReport;
using testing::CapturedRun;
using testing::FakeDrive;
using testing::JobBench;
using testing::kS1000;
using testing::kS3000;
using testing::kS900;
using testing::Op;
using testing::readFile;
using testing::runTool;
using testing::sameBytes;
using testing::storedFile;
using testing::StoredFile;
using testing::TempDir;
using testing::writeFile;

// The two volumes of 70 samples W01..W70, 392 bytes each, one block each from the first block
// the other tool gives files, and the export of W65 that tool made.
struct SeventyVolume {
  const char* image;
  int dens;
  int directoryBlock;
  int firstFile;      // W01's block
  std::int32_t free;  // what an import can use
};

const SeventyVolume kSeventy[] = {
    {"s3000_hd_70samples", 10, 5, 17, (1600 - 17 - 70) * 1024},
    {"s3000_dd_70samples", 5, 4, 16, (800 - 16 - 70) * 1024},
};

std::string imagePath(const SeventyVolume& v) { return std::string(TOVIX_TEST_IMAGES) + "/" + v.image + ".img"; }
std::string exportPath(const SeventyVolume& v) {
  return std::string(TOVIX_TEST_DATA) + "/" + v.image + "__W65.wav";
}

// A run whose outputs go to `folder`, on the image or floppy its arguments name.
testing::RunSetting in(const std::string& folder) { return {folder, nullptr, {}, nullptr}; }

std::string sampleName(int k) { return (k < 10 ? "W0" : "W") + std::to_string(k); }

// The screen listing of `count` files of 392 bytes named by `name`, three to a line.
std::string screenListing(const std::string& label, int count, std::int32_t free,
                          const std::function<std::string(int)>& name) {
  std::string out = "\n Volume in drive A is " + label + "\n Disk format is Akai S3000\n Directory of A: \n";
  for (int i = 0; i < count; ++i) {
    if (i % 3 == 0) out += "\n";
    std::string padded = name(i);
    padded.resize(12, ' ');
    out += padded + "  S    392    ";
  }
  char totals[96];
  std::snprintf(totals, sizeof totals, "\n      %3d file(s)   %8ld bytes\n                    %8ld bytes free\n", count,
                static_cast<long>(count) * 392, static_cast<long>(free));
  return out + totals;
}

std::uint16_t mapOf(const std::vector<std::uint8_t>& image, int block) {
  const std::size_t at = 0x600 + 2 * static_cast<std::size_t>(block);
  return static_cast<std::uint16_t>(image[at] | image[at + 1] << 8);
}

void setMap(std::vector<std::uint8_t>& image, int block, std::uint16_t value) {
  image[0x600 + 2 * static_cast<std::size_t>(block)] = static_cast<std::uint8_t>(value);
  image[0x601 + 2 * static_cast<std::size_t>(block)] = static_cast<std::uint8_t>(value >> 8);
}

// Every byte that differs outside `allowed`, the first few of them.
std::string strayChanges(const std::vector<std::uint8_t>& before, const std::vector<std::uint8_t>& after,
                         const std::set<std::size_t>& allowed) {
  std::string stray;
  int shown = 0;
  for (std::size_t i = 0; i < before.size() && i < after.size(); ++i) {
    if (before[i] == after[i] || allowed.count(i) != 0 || ++shown > 8) continue;
    stray += "block " + std::to_string(i / 1024) + " byte " + std::to_string(i % 1024) + "\n";
  }
  return stray;
}

TEST(LongDirectory, SeventySamplesListedExportedCheckedAndAddedTo) {
  for (const SeventyVolume& v : kSeventy) {
    SCOPED_TRACE(v.image);
    TempDir dir;
    const std::vector<std::uint8_t> image = readFile(imagePath(v));
    ASSERT_EQ(image.size(), static_cast<std::size_t>(v.dens) * 160 * 1024);
    const std::string copy = dir.file("disk.img");
    writeFile(copy, image);
    const std::string folder = dir.path().string();

    // Every file is listed in the pattern of the first 64; the free bytes are what an import can use.
    const CapturedRun list = runTool({"-i", copy}, in(folder));
    EXPECT_EQ(list.exit, 0);
    EXPECT_EQ(list.out, screenListing("NOT NAMED   ", 70, v.free, [](int i) { return sampleName(i + 1); }));
    const CapturedRun log = runTool({"-i", copy, "/L"}, in(folder));
    EXPECT_NE(log.log.find("free=" + std::to_string(v.free) + "\r\n"), std::string::npos);
    for (int k = 64; k <= 70; ++k) {
      EXPECT_NE(log.log.find("S     392 " + sampleName(k) + "         \r\n"), std::string::npos) << k;
    }

    // W65, the first entry past 64, as a WAV: the samples of the other tool's export.
    const std::vector<std::uint8_t> theirs = readFile(exportPath(v));
    ASSERT_GE(theirs.size(), 244u);
    const std::vector<std::int16_t> samples = testing::samplesOf({theirs.begin() + 44, theirs.begin() + 244});
    ASSERT_EQ(samples.front(), 6500);
    ASSERT_EQ(samples.back(), 6599);
    const CapturedRun wav = runTool({"-i", copy, "W65", dir.file("w65.wav")}, in(folder));
    EXPECT_EQ(wav.exit, 0) << wav.out;
    EXPECT_TRUE(sameBytes(testing::withoutTrailingChunks(readFile(dir.file("w65.wav"))), testing::exportedWav(22050, samples)));

    // The last one raw: the 392 bytes of its block.
    const CapturedRun raw = runTool({"-i", copy, "/R", "W70", dir.file("w70.raw")}, in(folder));
    EXPECT_EQ(raw.exit, 0) << raw.out;
    const StoredFile w70 = storedFile(image, kS3000, 69);
    ASSERT_EQ(w70.chain, std::vector<int>{v.firstFile + 69});
    EXPECT_TRUE(sameBytes(readFile(dir.file("w70.raw")), w70.bytes));

    // No entry is left out of the check: the blocks of W65..W70 belong to files.
    const CapturedRun check = runTool({"-i", copy, "--check"}, in(folder));
    EXPECT_EQ(check.out, "Volume is consistent\n");
    EXPECT_EQ(check.exit, 0);

    // A new sample takes entry 71 and changes only its record, its blocks and their map entries.
    const CapturedRun import =
        runTool({"-i", copy, "/W", std::string(TOVIX_TEST_DATA) + "/ramp.wav", "NEW71"}, in(folder));
    ASSERT_EQ(import.exit, 0) << import.out;
    EXPECT_NE(import.out.find("\nSample number=70\n"), std::string::npos) << import.out;
    const std::vector<std::uint8_t> after = readFile(copy);
    const StoredFile added = storedFile(after, kS3000, 70);
    const auto name = AkaiDisk::nameBytes("NEW71", kS3000);
    EXPECT_TRUE(std::equal(name.begin(), name.end(), added.record.begin()));
    EXPECT_EQ(added.record[16], 0xF3);
    ASSERT_EQ(added.chain.size(), 3u);  // 192 + 2000 bytes
    EXPECT_EQ(added.chain.front(), v.firstFile + 70);
    std::set<std::size_t> allowed;
    const std::size_t record = static_cast<std::size_t>(v.directoryBlock) * 1024 + 70 * 24;
    for (std::size_t i = 0; i < 24; ++i) allowed.insert(record + i);
    for (const int b : added.chain) {
      for (std::size_t i = 0; i < 1024; ++i) allowed.insert(static_cast<std::size_t>(b) * 1024 + i);
      allowed.insert(0x600 + 2 * static_cast<std::size_t>(b));
      allowed.insert(0x601 + 2 * static_cast<std::size_t>(b));
    }
    EXPECT_EQ(strayChanges(image, after, allowed), "");
    const CapturedRun checkAfter = runTool({"-i", copy, "--check"}, in(folder));
    EXPECT_EQ(checkAfter.out, "Volume is consistent\n");
  }
}

// The directory goes back only in the blocks that hold a changed record, each transfer on one
// track side: record 42 lies across the first two directory blocks, records 64 and 70 in the
// second.
TEST(LongDirectory, CommitWritesOnlyTheDirectoryBlocksOfChangedRecords) {
  struct Case {
    int volume;          // in kSeventy
    const char* sample;  // an existing name replaces that sample
    std::vector<testing::Transfer> writes;
  };
  const Case cases[] = {
      {0, "NEW71", {{Op::Write, 0, 0, 7, 1}}},
      {0, "W65", {{Op::Write, 0, 0, 7, 1}}},
      {0, "W43", {{Op::Write, 0, 0, 6, 2}}},
      {1, "NEW71", {{Op::Write, 0, 1, 1, 1}}},
      {1, "W43", {{Op::Write, 0, 0, 5, 1}, {Op::Write, 0, 1, 1, 1}}},
  };
  for (const Case& c : cases) {
    const SeventyVolume& v = kSeventy[c.volume];
    SCOPED_TRACE(std::string(v.image) + " " + c.sample);
    FakeDrive drive(v.dens);
    drive.bytes() = readFile(imagePath(v));
    JobBench bench(drive);
    CapturedReport report;
    ASSERT_TRUE(bench.load(report));
    const std::size_t loaded = drive.calls().size();
    ASSERT_TRUE(bench.importFile(std::string(TOVIX_TEST_DATA) + "/ramp.wav", c.sample, report)) << report.out;
    std::vector<testing::Transfer> directoryWrites;
    for (std::size_t i = loaded; i < drive.calls().size(); ++i) {
      const testing::DriveCall& call = drive.calls()[i];
      const int block = (call.at.cylinder * 2 + call.at.head) * v.dens + call.at.sector - 1;
      if (call.op == Op::Write && block >= v.directoryBlock && block < v.directoryBlock + 12) {
        directoryWrites.push_back({call.op, call.at.cylinder, call.at.head, call.at.sector, call.count});
      }
    }
    EXPECT_EQ(directoryWrites, c.writes);
  }
}

// A block shared by entry 3 (W04) and entry 68 (W69), whichever chain runs into the other's.
TEST(LongDirectory, CheckFindsACrossLinkBetweenAnEntryBelow64AndOneAbove) {
  struct Case {
    int from;  // the block whose map entry is made to link on
    int to;
    const char* line;
  };
  const Case cases[] = {
      {20, 85, "slot 68 \"W69         \": block 85 belongs to slot 3 \"W04         \" as well\n"},
      {85, 20, "slot 68 \"W69         \": block 20 belongs to slot 3 \"W04         \" as well\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    TempDir dir;
    std::vector<std::uint8_t> image = readFile(imagePath(kSeventy[0]));
    ASSERT_EQ(mapOf(image, c.from), 0xC000);
    setMap(image, c.from, static_cast<std::uint16_t>(c.to));
    writeFile(dir.file("linked.img"), image);
    const CapturedRun check = runTool({"-i", dir.file("linked.img"), "--check"}, in(dir.path().string()));
    EXPECT_EQ(check.out, c.line);
    EXPECT_EQ(check.exit, 1);
  }
}

// "F" and the entry's number. Built by appending: GCC 12 warns falsely on "F" + std::string.
std::string entryName(int slot) {
  std::string name = "F";
  name += std::to_string(slot);
  return name;
}

// A high-density S3000 volume of `files` samples of one block each, in entries 0 to files - 1.
std::vector<std::uint8_t> s3000Files(int files) {
  AkaiDisk disk(kS3000);
  const std::vector<std::uint8_t> sample = testing::sampleFile(192, 138, 22050, testing::le16(std::vector<std::int16_t>(100, 7)));
  for (int slot = 0; slot < files; ++slot) {
    disk.addFile(slot, entryName(slot), 0xF3, sample, {17 + slot});
  }
  return disk.image();
}

TEST(LongDirectory, TheDirectoryIsFullAtItsEntry510) {
  struct Case {
    int files;
    bool imported;
    std::string said;
  };
  const Case cases[] = {
      {509, true, "\nSample number=509\n"},
      {510, false, "\nToo many samples on disk!\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.files);
    TempDir dir;
    const std::vector<std::uint8_t> before = s3000Files(c.files);
    writeFile(dir.file("full.img"), before);
    const std::string folder = dir.path().string();
    const CapturedRun list = runTool({"-i", dir.file("full.img")}, in(folder));
    EXPECT_EQ(list.out, screenListing("TEST DISK   ", c.files, (1600 - 17 - c.files) * 1024,
                                      [](int i) { return entryName(i); }));

    const CapturedRun import =
        runTool({"-i", dir.file("full.img"), "/W", std::string(TOVIX_TEST_DATA) + "/ramp.wav", "LAST"}, in(folder));
    EXPECT_NE(import.out.find(c.said), std::string::npos) << import.out;
    EXPECT_EQ(import.exit, c.imported ? 0 : 1);
    const std::vector<std::uint8_t> after = readFile(dir.file("full.img"));
    if (!c.imported) {
      EXPECT_TRUE(after == before);
      continue;
    }
    // Entry 509 lies in the last directory block, block 16, before its 48 bytes of no record.
    const StoredFile last = storedFile(after, kS3000, 509);
    EXPECT_EQ(last.record[16], 0xF3);
    EXPECT_EQ(last.chain.front(), 17 + 509);
  }
}

// An S900 volume whose blocks from 5 on (4 on a double-density disk) are all used (`free` of
// them left free at the end), while its system area is free in the map: no file goes there, so
// it is not room.
TEST(FreeBytes, TheListingCountsOnlyTheRoomAnImportCanUse) {
  struct Case {
    const char* what;
    int kind;
    int dens;
    int firstFile;
    int freeAtEnd;
    const char* screenFree;
    const char* logFree;
    bool imported;
  };
  const Case cases[] = {
      {"full S900 high density", kS900, 10, 5, 0, "                             bytes free\n", "free=0\r\n", false},
      {"full S900 double density", kS900, 5, 4, 0, "                             bytes free\n", "free=0\r\n", false},
      {"S900, one block left", kS900, 10, 5, 1, "                        1024 bytes free\n", "free=1024\r\n", true},
      // Block 16 of a double-density S3000 volume lies right behind its directory: new files
      // start there when the map leaves it free.
      {"S3000 double density, block 16 left", kS3000, 5, 17, 0, "                        1024 bytes free\n",
       "free=1024\r\n", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AkaiDisk disk(c.kind, c.dens);
    std::vector<int> chain;
    for (int b = c.firstFile; b < disk.blocks() - c.freeAtEnd; ++b) chain.push_back(b);
    disk.addFile(0, "BIG", c.kind == kS900 ? 0x53 : 0xF3, {}, chain, static_cast<std::int32_t>(chain.size()) * 1024);
    if (c.kind == kS3000) disk.setMap(16, 0);
    TempDir dir;
    writeFile(dir.file("disk.img"), disk.image());
    const std::string folder = dir.path().string();

    const CapturedRun screen = runTool({"-i", dir.file("disk.img")}, in(folder));
    EXPECT_NE(screen.out.find(c.screenFree), std::string::npos) << screen.out;
    const CapturedRun log = runTool({"-i", dir.file("disk.img"), "/L"}, in(folder));
    EXPECT_NE(log.log.find(c.logFree), std::string::npos) << log.log;

    writeFile(dir.file("two.wav"), testing::wav16(22050, {100, -100}));
    const CapturedRun import = runTool({"-i", dir.file("disk.img"), "/W", dir.file("two.wav"), "TINY"}, in(folder));
    EXPECT_EQ(import.exit, c.imported ? 0 : 1);
    EXPECT_EQ(import.out.find("\nNot enough room on disk!\n") == std::string::npos, c.imported) << import.out;
  }
}

// Reading takes the file whose whole name is the name asked for before one whose name only
// begins with it, wherever they stand; a name that is no whole name takes the first it begins.
TEST(WholeNameFirst, ExportAndRawCopyTakeTheWholeName) {
  struct Case {
    int kind;
    std::string asked;
    int slot;
  };
  const Case cases[] = {
      {kS1000, "PIANO", 2},     {kS1000, "piano", 2},   {kS1000, "PIANO LOW", 0}, {kS1000, "PIANO L", 0},
      {kS1000, "PIA", 0},       {kS3000, "PIANO", 2},   {kS3000, "PIANO LOW", 0}, {kS900, "PIANO", 2},
      {kS900, "PIANO LOW", 0},  {kS900, "PIANO ", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.kind) + " " + c.asked);
    AkaiDisk disk(c.kind);
    const int first = c.kind == kS900 ? 5 : 17;
    const std::uint8_t type = c.kind == kS900 ? 0x53 : c.kind == kS1000 ? 0x73 : 0xF3;
    const char* names[] = {"PIANO LOW", "PIANO LOWER", "PIANO"};
    for (int slot = 0; slot < 3; ++slot) {
      disk.addFile(slot, names[slot], type, std::vector<std::uint8_t>(200, static_cast<std::uint8_t>(slot + 1)),
                   {first + slot});
    }
    TempDir dir;
    writeFile(dir.file("disk.img"), disk.image());
    const CapturedRun raw = runTool({"-i", dir.file("disk.img"), "/R", c.asked, dir.file("out.raw")},
                                    in(dir.path().string()));
    EXPECT_EQ(raw.exit, 0) << raw.out;
    EXPECT_TRUE(sameBytes(readFile(dir.file("out.raw")), std::vector<std::uint8_t>(200, static_cast<std::uint8_t>(c.slot + 1))));
  }
}

// CR and LF among the bytes of an S900 name or type show as their code page 437 glyphs, as every
// other control byte does, and each file keeps its one line; the log keeps them out of its lines.
TEST(ListingGlyphs, LineEndsInS900NamesShowAsGlyphs) {
  struct Case {
    std::string name;
    std::uint8_t type;
    std::string shown;   // the cell's name and type letter on the screen
    std::string logged;  // the log's line
  };
  const Case cases[] = {
      {"A\nB", 'S', "A\u25D9B         S", "S       5 A?B       "},
      {"C\rD", 'S', "C\u266AD         S", "S       5 C?D       "},
      {"\r\n", 'S', "\u266A\u25D9          S", "S       5 ??        "},
      {"E\x01" "F\x7F", 'S', "E\u263AF\u2302        S", "S       5 E\x01" "F\x7F      "},
      {"TYPE", '\n', "TYPE        \u25D9", "?       5 TYPE      "},
      {"TYPE", '\r', "TYPE        \u266A", "?       5 TYPE      "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    AkaiDisk disk(kS900);
    disk.addFile(0, c.name, c.type, std::vector<std::uint8_t>(5, 1), {5});
    TempDir dir;
    writeFile(dir.file("disk.img"), disk.image());
    const CapturedRun screen = runTool({"-i", dir.file("disk.img")}, in(dir.path().string()));
    EXPECT_NE(screen.out.find(" Directory of A: \n\n" + c.shown + "      5    \n        1 file(s)"), std::string::npos)
        << screen.out;
    const CapturedRun log = runTool({"-i", dir.file("disk.img"), "/L"}, in(dir.path().string()));
    EXPECT_NE(log.log.find("[Contents]\r\n" + c.logged + "\r\n"), std::string::npos) << log.log;
  }
}

}  // namespace
}  // namespace tovix
