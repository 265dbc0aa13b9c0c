// Loading a volume from a fake drive: the density probe and its failures, the system blocks of
// high- and double-density disks, the S3000 directory, and the decoding of the records.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "support/akai_disk.h"
#include "support/captured_report.h"
#include "support/fake_drive.h"
#include "support/volume_bench.h"
#include "volume/directory_codec.h"
#include "volume/volume.h"

namespace tovix {
namespace {

using testing::akaiCodes;
using testing::CapturedReport;
using testing::DriveCall;
using testing::FakeDrive;
using testing::kindOf;
using testing::kS1000;
using testing::kS3000;
using testing::kS900;
using testing::Op;
using testing::putMap;
using testing::putRecord;
using testing::Transfer;
using testing::transfersOf;
using testing::VolumeBench;

std::string text(const std::array<std::uint8_t, 13>& chars) {
  return reinterpret_cast<const char*>(chars.data());
}

Transfer readAt(int cylinder, int head, int sector, int count) {
  return {Op::Read, cylinder, head, sector, count};
}

// The label bytes of a volume of `blocks` blocks, at their place behind the block map.
void putLabel(std::uint8_t* area, int blocks, const std::array<std::uint8_t, 12>& codes) {
  std::copy(codes.begin(), codes.end(), area + 0x600 + 2 * blocks);
}

// Every record of an S3000 main directory as the samplers write it; record 0 carries the mark.
void putMarkerDirectory(std::uint8_t* area, std::uint8_t kind = 12) {
  for (int r = 0; r < 64; ++r) {
    std::uint8_t* rec = area + 24 * r;
    std::fill_n(rec, 12, 0x20);
    rec[15] = 1;
    rec[23] = kind;
  }
  area[16] = 0xFF;
}

TEST(Load, HighDensityS1000) {
  FakeDrive drive(10);
  std::uint8_t* area = drive.block(0);
  for (int r = 0; r < 64; ++r) area[24 * r + 23] = 3;
  putRecord(area, akaiCodes("KICK 1"), 0x73, 4560, 17, 3);
  putRecord(area + 24, akaiCodes("OLD"), 0x20, 99, 40, 3);  // counts, but has no type letter
  putRecord(area + 24 * 63, akaiCodes("PROG#+-."), 0x70, 0, 19, 3);
  for (int b = 0; b < 5; ++b) putMap(area, b, 0x4000);
  putMap(area, 17, 18);
  putMap(area, 18, 0xC000);
  putMap(area, 19, 0xC000);
  putMap(area, 1599, 0xC000);
  putLabel(area, 1600, akaiCodes("MY DISK"));

  VolumeBench bench(drive);
  CapturedReport report;
  ASSERT_TRUE(bench.load(report));
  EXPECT_EQ(report.out, "");
  // The probe reads the last sector of the first track side; the system blocks come in two
  // transfers, blocks 3-4 first.
  EXPECT_EQ(transfersOf(drive),
            (std::vector<Transfer>{readAt(0, 0, 10, 1), readAt(0, 0, 4, 2), readAt(0, 0, 1, 3)}));

  const Volume& v = bench.volume;
  EXPECT_EQ(v.density(), Density::High);
  EXPECT_EQ(v.kind(), VolumeKind::S1000);
  EXPECT_TRUE(v.readWhole());
  EXPECT_EQ(text(v.label()), "MY DISK     ");
  EXPECT_EQ(v.freeBytes(), (1600 - 9) * 1024);
  EXPECT_EQ(v.usedSlots(), 3);
  EXPECT_EQ(v.mapEntry(4), 0x4000);
  EXPECT_EQ(v.mapEntry(17), 18);
  EXPECT_EQ(v.mapEntry(18), 0xC000);
  EXPECT_EQ(v.mapEntry(1599), 0xC000);

  EXPECT_EQ(text(v.entry(0).name), "KICK 1      ");
  EXPECT_EQ(v.entry(0).typeLetter, 'S');
  EXPECT_EQ(v.entry(0).typeByte, 0x73);
  EXPECT_EQ(v.entry(0).length, 4560);
  EXPECT_EQ(v.entry(0).start, 17);
  EXPECT_EQ(v.entry(1).typeLetter, 0);
  EXPECT_EQ(v.entry(1).typeByte, 0x20);
  EXPECT_EQ(text(v.entry(63).name), "PROG#+-.    ");
  EXPECT_EQ(v.entry(63).typeLetter, 'P');
  EXPECT_EQ(v.entry(63).start, 19);
  // Empty slots are decoded as well: twelve code-0 characters.
  EXPECT_EQ(text(v.entry(2).name), "000000000000");
  EXPECT_EQ(v.entry(2).typeLetter, 0);
}

TEST(Load, DoubleDensityS1000) {
  FakeDrive drive(5);
  std::uint8_t* area = drive.block(0);
  for (int r = 0; r < 64; ++r) area[24 * r + 23] = 3;
  putRecord(area, akaiCodes("PAD"), 0x73, 2048, 10, 3);
  for (int b = 0; b < 4; ++b) putMap(area, b, 0x4000);
  putMap(area, 10, 11);
  putMap(area, 11, 0xC000);
  putMap(area, 799, 0xC000);
  putLabel(area, 800, akaiCodes("SMALL ONE"));  // block 3 bytes 64-75
  putLabel(area, 1600, akaiCodes("NOT HERE"));  // where a high-density label would be

  VolumeBench bench(drive);
  CapturedReport report;
  ASSERT_TRUE(bench.load(report));
  EXPECT_EQ(report.out, "");
  // No sector 10 on this disk, twice, nor on the second side: the next probe reads sector 5,
  // and every later transfer counts 5 sectors a track side.
  EXPECT_EQ(transfersOf(drive), (std::vector<Transfer>{readAt(0, 0, 10, 1), readAt(0, 0, 10, 1), readAt(0, 1, 10, 1), readAt(0, 0, 5, 1),
                                                       readAt(0, 0, 4, 2), readAt(0, 0, 1, 3)}));
  const Volume& v = bench.volume;
  EXPECT_EQ(v.density(), Density::Double);
  EXPECT_EQ(v.blocks(), 800);
  EXPECT_EQ(v.kind(), VolumeKind::S1000);
  EXPECT_EQ(text(v.label()), "SMALL ONE   ");
  EXPECT_EQ(v.freeBytes(), (800 - 7) * 1024);
  EXPECT_EQ(v.mapEntry(11), 0xC000);
  EXPECT_EQ(v.mapEntry(799), 0xC000);
  for (int b = 800; b < 1600; ++b) ASSERT_EQ(v.mapEntry(b), 1) << "block " << b;
  EXPECT_EQ(text(v.entry(0).name), "PAD         ");
  EXPECT_EQ(v.entry(0).length, 2048);
  EXPECT_TRUE(v.readWhole());
}

TEST(Load, HighDensityS3000DirectoryFromBlock5) {
  FakeDrive drive(10);
  std::uint8_t* area = drive.block(0);
  putMarkerDirectory(area);
  for (int b = 0; b < 17; ++b) putMap(area, b, 0x4000);
  putLabel(area, 1600, akaiCodes("S3K"));
  std::uint8_t* dir = drive.block(5);
  putRecord(dir, akaiCodes("LOOP"), 0xF3, 135168, 17, 12);
  putRecord(dir + 24 * 42, akaiCodes("MIDDLE"), 0xE2, 5, 300, 12);
  putRecord(dir + 24 * 63, akaiCodes("LAST"), 0xF3, 1, 1599, 12);
  // Record 213 runs from block 9, the end of the first track side, into block 10.
  putRecord(dir + 24 * 213, akaiCodes("ACROSS SIDES"), 0xF3, 2, 40, 12);
  putRecord(dir + 24 * 509, akaiCodes("VERY LAST"), 0xF3, 3, 41, 12);
  for (int i = 0; i < 48; ++i) drive.block(16)[976 + i] = static_cast<std::uint8_t>(i * 7 + 1);

  VolumeBench bench(drive);
  CapturedReport report;
  ASSERT_TRUE(bench.load(report));
  EXPECT_EQ(report.out, "");
  // Blocks 5-16, one transfer for each track side.
  EXPECT_EQ(transfersOf(drive), (std::vector<Transfer>{readAt(0, 0, 10, 1), readAt(0, 0, 4, 2), readAt(0, 0, 1, 3),
                                                       readAt(0, 0, 6, 5), readAt(0, 1, 1, 7)}));
  const Volume& v = bench.volume;
  EXPECT_EQ(v.kind(), VolumeKind::S3000);
  EXPECT_TRUE(v.readWhole());
  EXPECT_EQ(text(v.label()), "S3K         ");
  EXPECT_EQ(v.freeBytes(), (1600 - 17) * 1024);
  EXPECT_EQ(v.slots(), 510);
  EXPECT_EQ(v.entries().size(), 510u);
  EXPECT_EQ(v.usedSlots(), 5);
  EXPECT_EQ(text(v.entry(0).name), "LOOP        ");
  EXPECT_EQ(v.entry(0).typeLetter, 'S');
  EXPECT_EQ(v.entry(0).length, 135168);
  EXPECT_EQ(v.entry(42).typeLetter, 'B');
  EXPECT_EQ(v.entry(42).start, 300);
  EXPECT_EQ(text(v.entry(63).name), "LAST        ");
  EXPECT_EQ(v.entry(63).start, 1599);
  EXPECT_EQ(text(v.entry(213).name), "ACROSS SIDES");
  EXPECT_EQ(v.entry(213).start, 40);
  EXPECT_EQ(text(v.entry(509).name), "VERY LAST   ");
  EXPECT_EQ(v.entry(509).length, 3);
  EXPECT_EQ(v.entry(510).typeLetter, 0);  // past the directory: no file
  // The 48 bytes behind record 509 are no record: held to go back as they came.
  const auto directory = v.encodedS3000Directory();
  for (int i = 0; i < 48; ++i) {
    ASSERT_EQ(directory[510 * 24 + i], static_cast<std::uint8_t>(i * 7 + 1)) << "byte " << i;
  }
}

// The system area of a double-density volume ends in block 3: its S3000 directory starts in
// block 4, the last sector of the first track side, and goes on over three more track sides to
// block 15.
TEST(Load, DoubleDensityS3000DirectoryFromBlock4) {
  FakeDrive drive(5);
  std::uint8_t* area = drive.block(0);
  putMarkerDirectory(area);
  for (int b = 0; b < 17; ++b) putMap(area, b, 0x4000);
  putLabel(area, 800, akaiCodes("DD S3000"));
  std::uint8_t* dir = drive.block(4);
  putRecord(dir, akaiCodes("FIRST"), 0xF3, 1000, 17, 12);
  // Record 42 runs from byte 1008 of block 4 into block 5.
  putRecord(dir + 24 * 42, akaiCodes("ACROSS"), 0xF3, 0x0A0B0C, 0x0102, 12);
  putRecord(dir + 24 * 63, akaiCodes("END"), 0xF3, 7, 20, 12);
  // Record 469 runs from block 14 into block 15, the last block, on the next track side.
  putRecord(dir + 24 * 469, akaiCodes("FAR"), 0xF3, 8, 21, 12);
  for (int i = 0; i < 48; ++i) drive.block(15)[976 + i] = static_cast<std::uint8_t>(255 - i);

  VolumeBench bench(drive);
  CapturedReport report;
  ASSERT_TRUE(bench.load(report));
  EXPECT_EQ(report.out, "");
  EXPECT_EQ(transfersOf(drive),
            (std::vector<Transfer>{readAt(0, 0, 10, 1), readAt(0, 0, 10, 1), readAt(0, 1, 10, 1), readAt(0, 0, 5, 1), readAt(0, 0, 4, 2),
                                   readAt(0, 0, 1, 3), readAt(0, 0, 5, 1), readAt(0, 1, 1, 5), readAt(1, 0, 1, 5),
                                   readAt(1, 1, 1, 1)}));
  const Volume& v = bench.volume;
  EXPECT_EQ(v.kind(), VolumeKind::S3000);
  EXPECT_TRUE(v.readWhole());
  EXPECT_EQ(text(v.label()), "DD S3000    ");
  EXPECT_EQ(v.freeBytes(), (800 - 17) * 1024);
  EXPECT_EQ(v.usedSlots(), 4);
  EXPECT_EQ(text(v.entry(0).name), "FIRST       ");
  EXPECT_EQ(text(v.entry(42).name), "ACROSS      ");
  EXPECT_EQ(v.entry(42).length, 0x0A0B0C);
  EXPECT_EQ(v.entry(42).start, 0x0102);
  EXPECT_EQ(text(v.entry(63).name), "END         ");
  EXPECT_EQ(text(v.entry(469).name), "FAR         ");
  EXPECT_EQ(v.entry(469).start, 21);
  const auto directory = v.encodedS3000Directory();
  for (int i = 0; i < 48; ++i) {
    ASSERT_EQ(directory[510 * 24 + i], static_cast<std::uint8_t>(255 - i)) << "byte " << i;
  }
}

TEST(Load, KindFromRecordZero) {
  struct Case {
    std::uint8_t kindByte;  // byte 23
    std::uint8_t typeByte;  // byte 16
    int kind;
  };
  const Case cases[] = {
      {0, 0x00, kS900},  {0, 0x53, kS900},  {3, 0x00, kS1000}, {4, 0x73, kS1000},
      {12, 0x00, kS1000}, {0, 0xFF, kS3000}, {3, 0xFF, kS3000}, {0x11, 0xFF, kS3000},
  };
  for (const Case& c : cases) {
    FakeDrive drive(10);
    drive.block(0)[23] = c.kindByte;
    drive.block(0)[16] = c.typeByte;
    // Map and label stay in the system area whatever the kind.
    putMap(drive.block(0), 1599, 0x4000);
    // In Akai codes, or in ASCII with zeros after it on what loads as an S900 volume.
    std::array<std::uint8_t, 12> label = akaiCodes("K");
    if (c.kind == kS900) label = {'K'};
    putLabel(drive.block(0), 1600, label);
    VolumeBench bench(drive);
    CapturedReport report;
    ASSERT_TRUE(bench.load(report));
    SCOPED_TRACE(::testing::Message() << "byte 23 " << int{c.kindByte} << ", byte 16 " << int{c.typeByte});
    EXPECT_EQ(bench.volume.kind(), kindOf(c.kind));
    EXPECT_EQ(text(bench.volume.label()), "K           ");
    EXPECT_EQ(bench.volume.freeBytes(), 1599 * 1024);
    EXPECT_EQ(transfersOf(drive).size(), c.kind == kS3000 ? 5u : 3u);
  }
}

// Answers the probe reads (one sector at the end of the first track side) in turn. Sector 10
// of the second side is missing too, as on a double-density disk, unless `secondSideReads`.
void scriptProbe(FakeDrive& drive, const std::vector<Status>& answers, bool lastForever, bool secondSideReads = false) {
  if (!secondSideReads) {
    drive.answer({[](const DriveCall& c) {
                    return c.op == Op::Read && c.count == 1 && c.at.cylinder == 0 && c.at.head == 1 && c.at.sector == 10;
                  },
                  status::kSectorNotFound, -1});
  }
  for (std::size_t i = 0; i < answers.size(); ++i) {
    const bool forever = lastForever && i + 1 == answers.size();
    drive.answer({[](const DriveCall& c) {
                    return c.op == Op::Read && c.count == 1 && c.at.cylinder == 0 &&
                           c.at.head == 0 && (c.at.sector == 10 || c.at.sector == 5);
                  },
                  answers[i], forever ? -1 : 1});
  }
}

std::vector<int> probedSectors(const FakeDrive& drive) {
  std::vector<int> sectors;
  for (const Transfer& t : transfersOf(drive)) {
    if (t.op == Op::Read && t.count == 1 && t.cylinder == 0 && t.head == 0) sectors.push_back(t.sector);
  }
  return sectors;
}

TEST(Load, DensityProbe) {
  struct Case {
    const char* what;
    std::vector<Status> answers;
    bool lastForever;
    std::vector<int> probes;
    int dens;          // when loaded
    std::string screen;  // when not loaded
    std::string log;
    bool secondSideReads = false;  // sector 10 of head 1 reads: a high-density disk
  };
  const std::string notAkai = "Disk in drive A: is not Akai format!\n";
  const Case cases[] = {
      {"first probe reads", {}, false, {10}, 10, "", ""},
      // A high-density disk may miss a sector once; only a sector missing twice makes it double.
      {"no address mark at 10 once", {2}, false, {10, 10}, 10, "", ""},
      {"no sector 10 once", {4}, false, {10, 10}, 10, "", ""},
      {"no address mark at 10", {2, 2}, false, {10, 10, 5}, 5, "", ""},
      {"no sector 10", {4, 4}, false, {10, 10, 5}, 5, "", ""},
      // Sector 10 of head 0 gone bad on a high-density disk: the other side still has one, so
      // the disk is not taken for a double-density one (which would put every block elsewhere).
      {"no sector 10, but on head 1", {4, 4}, false, {10, 10}, 10, "", "", true},
      {"2 then 4, then 4 at 5", {2, 4, 4}, false, {10, 10, 5}, 0, notAkai, "** Not An Akai Disk **\n"},
      {"4 at both", {4}, true, {10, 10, 5}, 0, notAkai, "** Not An Akai Disk **\n"},
      {"disk changed once", {6}, false, {10, 10}, 10, "", ""},
      {"disk changed three times", {6, 6, 6}, false, {10, 10, 10, 10}, 10, "", ""},
      {"disk changed for ever", {6}, true, {10, 10, 10, 10}, 0, "\nDisk changed!\n",
       "** Couldn't Read Disk **\n"},
      {"2 twice, then changed at 5", {2, 2, 6}, false, {10, 10, 5, 5}, 5, "", ""},
      {"no disk", {0x80}, true, {10}, 0, "\nTime out! No disk?\n", "** Couldn't Read Disk **\n"},
      {"2 twice, then no disk", {2, 2, 0x80}, false, {10, 10, 5}, 0, "\nTime out! No disk?\n",
       "** Couldn't Read Disk **\n"},
      {"write protected", {3}, false, {10}, 0, "\nDisk write protected!\n",
       "** Couldn't Read Disk **\n"},
  };
  for (const Case& c : cases) {
    for (const bool logForm : {false, true}) {
      SCOPED_TRACE(::testing::Message() << c.what << (logForm ? ", log form" : ", screen form"));
      FakeDrive drive(10);
      drive.block(0)[23] = 3;
      scriptProbe(drive, c.answers, c.lastForever, c.secondSideReads);
      VolumeBench bench(drive);
      CapturedReport report(logForm);
      const bool loaded = bench.load(report);
      EXPECT_EQ(probedSectors(drive), c.probes);
      if (c.dens != 0) {
        EXPECT_TRUE(loaded);
        EXPECT_EQ(bench.volume.density(), c.dens == 10 ? Density::High : Density::Double);
        EXPECT_EQ(report.out, "");
        EXPECT_EQ(report.logText, "");
      } else {
        EXPECT_FALSE(loaded);
        // A load that gives up at the probe reads nothing more (than the second side's sector
        // 10, once the first side's is missing twice).
        const bool secondSide = c.probes.size() >= 3 && c.probes[2] == 5;
        EXPECT_EQ(transfersOf(drive).size(), c.probes.size() + (secondSide ? 1 : 0));
        EXPECT_EQ(report.out, logForm ? "" : c.screen);
        EXPECT_EQ(report.logText, logForm ? c.log : "");
      }
    }
  }
}

TEST(Load, NotAkaiNamesDriveB) {
  FakeDrive drive(10);
  drive.answerReads(status::kSectorNotFound);
  VolumeBench bench(drive, 1);
  CapturedReport report;
  EXPECT_FALSE(bench.load(report));
  EXPECT_EQ(report.out, "Disk in drive B: is not Akai format!\n");
  EXPECT_EQ(probedSectors(drive), (std::vector<int>{10, 10, 5}));
}

TEST(Load, FailedReadOfBlocks0To2EndsTheLoad) {
  for (const bool logForm : {false, true}) {
    FakeDrive drive(10);
    drive.block(0)[23] = 3;
    drive.answerBlock(Op::Read, 1, status::kUncorrectableRead);
    VolumeBench bench(drive);
    CapturedReport report(logForm);
    EXPECT_FALSE(bench.load(report));
    EXPECT_EQ(report.out, logForm ? "" : "\nUncorrectable read error!\n");
    EXPECT_EQ(report.logText, logForm ? "** Couldn't Read Disk **\n" : "");
  }
}

// The map is reported on the screen only and the load goes on; the volume is not to be
// written back.
TEST(Load, FailedReadOfBlocks3And4) {
  for (const bool logForm : {false, true}) {
    FakeDrive drive(10);
    drive.block(0)[23] = 3;
    drive.answerBlock(Op::Read, 4, status::kUncorrectableRead);
    VolumeBench bench(drive);
    CapturedReport report(logForm);
    ASSERT_TRUE(bench.load(report));
    EXPECT_EQ(report.out, logForm ? "" : "\nMap: \nUncorrectable read error!\n");
    EXPECT_EQ(report.logText, "");
    EXPECT_EQ(bench.volume.kind(), VolumeKind::S1000);
    EXPECT_FALSE(bench.volume.readWhole());
  }
}

// The blocks of a map that could not be read hold what the drive gave for them, nothing: not
// the disk's bytes, not those of an earlier load, not those of the density probe's sector.
TEST(Load, UnreadMapBlocksAreZeros) {
  FakeDrive drive(10);
  drive.block(0)[23] = 3;
  for (const int b : {3, 4, 9}) {
    for (int i = 0; i < 1024; ++i) drive.block(b)[i] = static_cast<std::uint8_t>(b * 16 + i % 7 + 1);
  }
  VolumeBench bench(drive);
  CapturedReport first;
  ASSERT_TRUE(bench.load(first));
  ASSERT_TRUE(bench.volume.readWhole());

  drive.answerBlock(Op::Read, 4, status::kUncorrectableRead);
  CapturedReport report;
  ASSERT_TRUE(bench.load(report));
  EXPECT_FALSE(bench.volume.readWhole());
  const auto area = bench.volume.encodedSystemArea();
  EXPECT_TRUE(std::equal(area.begin(), area.begin() + 3 * 1024, drive.block(0)));
  EXPECT_TRUE(std::all_of(area.begin() + 3 * 1024, area.end(), [](std::uint8_t b) { return b == 0; }));
  // Zeros: every block whose map entry lies there is free, and the label is code 0 throughout.
  EXPECT_EQ(bench.volume.mapEntry(768), kMapFree);
  EXPECT_EQ(bench.volume.mapEntry(1599), kMapFree);
  EXPECT_EQ(bench.volume.freeBytes(), 1600 * 1024);
  EXPECT_EQ(text(bench.volume.label()), "000000000000");
}

// The S3000 directory's failure reaches the screen in both forms, the log gets nothing.
TEST(Load, FailedReadOfTheS3000Directory) {
  struct Case {
    int dens;
    int block;  // the block whose read fails
    int nth;    // the how-manieth read of that block: on a double-density disk the probe and
                // the map read block 4 first
  };
  const Case cases[] = {{10, 5, 1}, {10, 8, 1}, {5, 4, 3}, {5, 5, 1}};
  for (const Case& c : cases) {
    for (const bool logForm : {false, true}) {
      SCOPED_TRACE(::testing::Message() << "density " << c.dens << ", block " << c.block
                                        << (logForm ? ", log form" : ""));
      FakeDrive drive(c.dens);
      putMarkerDirectory(drive.block(0));
      auto reads = std::make_shared<int>(0);
      drive.answer({[c, reads](const DriveCall& call) {
                      const int first = (call.at.cylinder * 2 + call.at.head) * c.dens + call.at.sector - 1;
                      return call.op == Op::Read && c.block >= first && c.block < first + call.count &&
                             ++*reads == c.nth;
                    },
                    status::kTimeOut});
      VolumeBench bench(drive);
      CapturedReport report(logForm);
      ASSERT_TRUE(bench.load(report));
      EXPECT_EQ(*reads, c.nth);
      EXPECT_EQ(report.out, "\nS3000: \nTime out! No disk?\n");
      EXPECT_EQ(report.logText, "");
      EXPECT_EQ(bench.volume.kind(), VolumeKind::S3000);
      EXPECT_FALSE(bench.volume.readWhole());
    }
  }
}

// One record in slot 7 of a volume of this kind, loaded as a run loads it: record 0 of the main
// directory says the kind, and an S3000 volume keeps its records in the S3000 directory.
struct OneRecord {
  OneRecord(int kind, const std::array<std::uint8_t, 24>& record) {
    std::uint8_t* area = drive.block(0);
    std::uint8_t* records = area;
    if (kind == kS1000) area[23] = 3;
    if (kind == kS3000) {
      putMarkerDirectory(area);
      records = drive.block(5);
    }
    std::copy(record.begin(), record.end(), records + 24 * 7);
    CapturedReport report;
    loaded = bench.load(report);
  }

  FakeDrive drive{10};
  VolumeBench bench{drive};
  bool loaded = false;
};

// The type letter by kind, and what counts as a used slot.
TEST(DecodeRecord, TypeLetters) {
  struct Case {
    int kind;
    std::uint8_t typeByte;
    std::uint8_t letter;
    int numtot;
  };
  const Case cases[] = {
      {kS900, 0x53, 'S', 1},  {kS900, 0x00, 0, 0},    {kS900, 0xE3, 0xE3, 1},
      {kS1000, 0x73, 'S', 1}, {kS1000, 0x70, 'P', 1}, {kS1000, 0x20, 0, 1},
      {kS1000, 0x00, 0, 0},   {kS1000, 0x1F, 0xFF, 1}, {kS3000, 0xF3, 'S', 1},
      {kS3000, 0xFF, '_', 1}, {kS3000, 0x20, '@', 1}, {kS3000, 0x13, 'S', 1},
      {kS3000, 0x00, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "kind " << c.kind << ", type byte " << int{c.typeByte});
    std::array<std::uint8_t, 24> record{};
    record[16] = c.typeByte;
    const FileEntry entry = decodeRecord(record, kindOf(c.kind));
    EXPECT_EQ(entry.typeLetter, c.letter);
    EXPECT_EQ(entry.typeByte, c.typeByte);

    const OneRecord one(c.kind, record);
    ASSERT_TRUE(one.loaded);
    EXPECT_EQ(one.bench.volume.kind(), kindOf(c.kind));
    EXPECT_EQ(one.bench.volume.entry(7).typeLetter, c.letter);
    EXPECT_EQ(one.bench.volume.usedSlots(), c.numtot);
  }
}

TEST(DecodeRecord, LengthsAndStarts) {
  struct Case {
    std::array<std::uint8_t, 6> bytes;  // record bytes 17-22
    std::int32_t length;
    std::uint16_t start;
  };
  const Case cases[] = {
      {{0x00, 0x10, 0x02, 0x11, 0x00, 0x00}, 135168, 17},
      {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 16777215, 0xFFFF},  // byte 22 is not read
      {{0x01, 0x00, 0x00, 0x34, 0x12, 0x56}, 1, 0x1234},
      {{0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, 0, 0},
  };
  for (const Case& c : cases) {
    std::array<std::uint8_t, 24> record{};
    std::copy(c.bytes.begin(), c.bytes.end(), record.begin() + 17);
    record[16] = 0x73;
    const FileEntry entry = decodeRecord(record, VolumeKind::S1000);
    EXPECT_EQ(entry.length, c.length);
    EXPECT_EQ(entry.start, c.start);
  }
}

TEST(DecodeRecord, Names) {
  // An S900 name is ASCII as stored, whatever its bytes, up to its first zero.
  std::array<std::uint8_t, 24> s900{'k', 'i', 'c', 'k', ' ', 0xE9, 'X', 0, 'Y', 0, 0, 0};
  // Akai codes of 41 and above stay as they are.
  std::array<std::uint8_t, 24> s1000{11, 0, 10, 37, 38, 39, 40, 41, 0x7F, 0xFF, 36, 12};

  const FileEntry s900Entry = decodeRecord(s900, VolumeKind::S900);
  EXPECT_EQ(text(s900Entry.name), "kick \xE9X");
  EXPECT_TRUE(std::equal(s900.begin(), s900.begin() + 12, s900Entry.name.begin()));
  EXPECT_EQ(s900Entry.name[12], 0);

  const FileEntry s1000Entry = decodeRecord(s1000, VolumeKind::S1000);
  EXPECT_EQ(text(s1000Entry.name), "A0 #+-.\x29\x7F\xFFZB");
}

}  // namespace
}  // namespace tovix
