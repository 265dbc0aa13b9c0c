// Formatting: the image a new volume leaves, byte for byte, loaded back; the progress row and
// the messages of both forms; and what a failing track, write or flush makes of the outcome.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "floppy/image_drive.h"
#include "support/akai_disk.h"
#include "support/captured_report.h"
#include "support/fake_drive.h"
#include "support/temp_dir.h"
#include "support/volume_bench.h"

namespace tovix {
namespace {

using testing::CapturedReport;
using testing::DriveCall;
using testing::FakeDrive;
using testing::kindOf;
using testing::kS1000;
using testing::kS3000;
using testing::kS900;
using testing::Op;
using testing::readFile;
using testing::TempDir;
using testing::Transfer;
using testing::transfersOf;
using testing::VolumeBench;
using testing::writeFile;

// Formats volumes through a VolumeBench and compares what results: the bytes of an image file, the
// order of the transfers and the text a CapturedReport holds. The helpers build the expected side
// by hand: header, row and marks for the text, freshVolume for the image, trackPass for the
// transfers. Tests on an ImageDrive look at a real file, while those on a FakeDrive read back its
// recorded calls and can script the status a call answers. A job runs as density probe, test
// track, 160 track sides, structure writes and flush, and the failure tests check how far it gets.
constexpr std::size_t kImageBytes = 1638400;

// 79 underscores, then a carriage return without a line feed, so on a terminal the marks that
// follow overwrite the row from its first column.
const std::string kRow = std::string(40, '_') + std::string(39, '_') + "\r";

// One mark for each of the 80 cylinders, not for each side, so a failure on either side changes
// the same character. The default of -1 leaves no track failed.
std::string marks(int failedTrack = -1) {
  std::string m(80, '\xFE');
  if (failedTrack >= 0) m[static_cast<std::size_t>(failedTrack)] = '\xF0';
  return m;
}

std::string header(char drive, const char* kind, const std::string& label) {
  return std::string("\nFormatting drive ") + drive + ": as Akai " + kind + " \"" + label + "\"\n";
}

::testing::AssertionResult sameImage(const std::vector<std::uint8_t>& actual,
                                     const std::vector<std::uint8_t>& expected) {
  // The sizes must match before the loop, which indexes both vectors with the same i.
  if (actual.size() != expected.size()) {
    return ::testing::AssertionFailure() << "size " << actual.size() << ", expected " << expected.size();
  }
  for (std::size_t i = 0; i < actual.size(); ++i) {
    if (actual[i] != expected[i]) {
      char where[96];
      // Gives the offset as a 1024-byte block and a byte within it: offset 4736 reads as block 4
      // byte 640, where the label starts.
      std::snprintf(where, sizeof where, "block %zu byte %zu: %02X, expected %02X", i / 1024, i % 1024,
                    actual[i], expected[i]);
      return ::testing::AssertionFailure() << "first difference at " << where;
    }
  }
  return ::testing::AssertionSuccess();
}

// A new volume as the samplers expect it, built from the layout: everything else is zero.
std::vector<std::uint8_t> freshVolume(int kind, const std::array<std::uint8_t, 12>& label) {
  // The size is 80 cylinders x 2 sides x 10 sectors x 1024 bytes, which makes 1600 blocks.
  std::vector<std::uint8_t> img(kImageBytes, 0);
  // The map starts at 0x600 with two bytes for each of the 1600 blocks, and the label follows
  // directly: 1536 + 3200 = 4736.
  const std::size_t labelAt = 0x600 + 2 * 1600;  // block 4 byte 640
  std::copy(label.begin(), label.end(), img.begin() + static_cast<std::ptrdiff_t>(labelAt));
  if (kind == kS900) return img;  // no tail, no map marks, an all-zero directory
  // Blocks 0 to 4 hold the directory, the map and the label, which ends inside block 4.
  int systemBlocks = 5;
  if (kind == kS1000) {
    // 64 records of 24 bytes fill 1536 bytes, so the last one ends exactly where the map begins at
    // 0x600.
    for (int r = 0; r < 64; ++r) img[24 * r + 23] = 3;
  } else {
    for (int r = 0; r < 64; ++r) {
      std::fill_n(img.begin() + 24 * r, 12, 0x20);
      img[24 * r + 15] = 1;
      img[24 * r + 23] = 12;
    }
    // Only the first record gets this byte. The loop above leaves byte 16 of the records at zero.
    img[16] = 0xFF;
    systemBlocks = 17;
  }
  // Map entries are stored low byte first, so setting the second byte makes the entry 0x4000. The
  // blocks marked here are the ones missing from the free bytes after loading.
  for (int b = 0; b < systemBlocks; ++b) img[0x600 + 2 * b + 1] = 0x40;
  // These 14 bytes stand right behind the 12 of the label. Between S1000 and S3000 only the fourth
  // byte differs, which carries the kind.
  const std::uint8_t tail[14] = {0, 0, 0, static_cast<std::uint8_t>(kind), 0, 1, 1,
                                 0, 0, 0, 0x32, 0x09, 0x0C, 0xFF};
  std::copy(std::begin(tail), std::end(tail), img.begin() + static_cast<std::ptrdiff_t>(labelAt + 12));
  return img;
}

// The array reference takes exactly 12 characters and the terminator, so a label not padded to 12
// with blanks does not compile.
std::array<std::uint8_t, 12> bytesOf(const char (&text)[13]) {
  std::array<std::uint8_t, 12> b{};
  std::copy_n(text, 12, b.begin());
  return b;
}

TEST(Format, NewVolumesOnAnImageAndLoadedBack) {
  struct Case {
    int formode;
    const char* kind;
    std::string label;
    // The label bytes expected on the disk. In the S1000 and S3000 rows a digit is its own value,
    // a blank is 10 and letters count from A = 11, so the M of "my disk" is 11 + 12 = 23.
    std::array<std::uint8_t, 12> stored;
    const char* loadedLabel;
    // The image size less the marked system blocks: 1638400 - 5 x 1024 = 1633280 for S1000, and
    // 1638400 - 17 x 1024 = 1620992 for S3000. S900 marks none, so its whole size counts as free.
    std::int32_t free;
  };
  const Case cases[] = {
      // S900 keeps normalised ASCII, which loading reads as ASCII.
      {kS900, "S900", "AB Cd", bytesOf("AB CD       "), "AB CD       ", 1638400},
      {kS900, "S900", "#1+-./_!x", bytesOf("#1+-.   X   "), "#1+-.   X   ", 1638400},
      // Lower case as capitals, '/', '_' and '!' as blanks, cut after 12.
      {kS1000, "S1000", "Kick/2_a!b.c#long label",
       {21, 19, 13, 21, 10, 2, 10, 11, 10, 12, 40, 13}, "KICK 2 A B.C", 1633280},
      {kS3000, "S3000", "my disk", {23, 35, 10, 14, 19, 29, 21, 10, 10, 10, 10, 10},
       "MY DISK     ", 1620992},
      {kS3000, "S3000", "", {10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10}, "            ",
       1620992},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind + std::string(" \"") + c.label + "\"");
    TempDir dir;
    const std::string image = dir.file("disk.img");
    // Whatever the disk held before is gone.
    writeFile(image, std::vector<std::uint8_t>(kImageBytes, 0x5A));
    {
      // The inner scope destroys this writing drive before the file is compared and opened again.
      ImageDrive drive(image, DriveAccess::Write);
      VolumeBench bench(drive);
      CapturedReport report;
      ASSERT_TRUE(bench.format(kindOf(c.formode), c.label.c_str(), report));
      EXPECT_EQ(report.out, header('A', c.kind, c.label) + kRow + marks() + "\nFinished!\n");
    }
    // The file is compared before it is loaded, so a mistake that formatting and loading share
    // cannot cancel itself out.
    EXPECT_TRUE(sameImage(readFile(image), freshVolume(c.formode, c.stored)));

    // A new drive and a new bench, so what loading finds can come only from the file, not from the
    // state the format left.
    ImageDrive drive(image, DriveAccess::Read);
    VolumeBench bench(drive);
    CapturedReport report;
    ASSERT_TRUE(bench.load(report));
    EXPECT_EQ(report.out, "");
    const Volume& v = bench.volume;
    EXPECT_EQ(v.kind(), kindOf(c.formode));
    EXPECT_EQ(v.density(), Density::High);
    EXPECT_EQ(v.freeBytes(), c.free);
    EXPECT_EQ(v.usedSlots(), 0);
    EXPECT_TRUE(v.readWhole());
    // Read as a C string, so this also needs a zero byte right after the 12 label characters.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(v.label().data())), c.loadedLabel);
  }
}

// Side 0 then side 1 of each cylinder, 160 entries in all. The fields are operation, cylinder,
// head, sector and count; a format has its last two as 0 here.
std::vector<Transfer> trackPass() {
  std::vector<Transfer> t;
  for (int c = 0; c < 80; ++c) {
    t.push_back({Op::Format, c, 0, 0, 0});
    t.push_back({Op::Format, c, 1, 0, 0});
  }
  return t;
}

// The density probe (unless the density is given), the test track, every track side, the
// structures, then the flush that publishes them. A double-density disk misses sector 10 twice
// and reads sector 5; its system area goes down in one transfer.
TEST(Format, TransfersInOrder) {
  const std::vector<Transfer> highProbe{{Op::Read, 0, 0, 10, 1}};
  // Sector 10 is tried on side 0, again on side 0 and then on side 1, before sector 5 settles the
  // density.
  const std::vector<Transfer> doubleProbe{{Op::Read, 0, 0, 10, 1}, {Op::Read, 0, 0, 10, 1}, {Op::Read, 0, 1, 10, 1},
                                              {Op::Read, 0, 0, 5, 1}};
  const std::vector<Transfer> doubleWrites{{Op::Write, 0, 0, 1, 4}};
  struct Case {
    int formode;
    int dens;
    // Left empty, the job must find the density by probing. Given, the expected probe is empty.
    std::optional<Density> density;
    std::vector<Transfer> probe;
    // Sectors count from 1, so sector 5 is block 4, the one with the label. At high density blocks
    // 2 and 3 are not written: they hold zeros in a new volume, and the format's fill byte has
    // already put them there.
    std::vector<Transfer> writes;
  };
  const Case cases[] = {
      {kS900, 10, std::nullopt, highProbe, {{Op::Write, 0, 0, 5, 1}}},
      {kS1000, 10, std::nullopt, highProbe, {{Op::Write, 0, 0, 1, 2}, {Op::Write, 0, 0, 5, 2}}},
      {kS3000, 10, std::nullopt, highProbe, {{Op::Write, 0, 0, 1, 2}, {Op::Write, 0, 0, 5, 2}}},
      {kS3000, 10, Density::High, {}, {{Op::Write, 0, 0, 1, 2}, {Op::Write, 0, 0, 5, 2}}},
      {kS900, 5, std::nullopt, doubleProbe, doubleWrites},
      {kS1000, 5, std::nullopt, doubleProbe, doubleWrites},
      {kS3000, 5, std::nullopt, doubleProbe, doubleWrites},
      {kS1000, 5, Density::Double, {}, doubleWrites},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "kind " << c.formode << ", dens " << c.dens << (c.density ? ", given" : ""));
    FakeDrive drive(c.dens);
    VolumeBench bench(drive);
    CapturedReport report;
    ASSERT_TRUE(bench.format(kindOf(c.formode), "X", report, c.density));
    EXPECT_EQ(report.out, header('A', kindName(kindOf(c.formode)), "X") + kRow + marks() + "\nFinished!\n");
    std::vector<Transfer> expected = c.probe;
    // The test track is cylinder 0 side 0, which the pass then formats a second time.
    expected.push_back({Op::Format, 0, 0, 0, 0});
    for (const Transfer& t : trackPass()) expected.push_back(t);
    for (const Transfer& t : c.writes) expected.push_back(t);
    expected.push_back({Op::Flush, 0, 0, 0, 0});
    // Comparing the whole list also catches an extra, missing or swapped transfer.
    EXPECT_EQ(transfersOf(drive), expected);
    // The sectors of a track side at the density, 1024 bytes each, filled with zeros.
    for (const DriveCall& call : drive.calls()) {
      if (call.op != Op::Format) continue;
      ASSERT_EQ(call.count, c.dens);
      ASSERT_EQ(call.params.sectorBytes(), 1024);
      ASSERT_EQ(call.params.fillByte, 0);
    }
  }
}

TEST(Format, LogFormShowsOnlyTheProgressRow) {
  FakeDrive drive;
  VolumeBench bench(drive);
  // The argument true selects the log form, where the outcome goes to logText and the header,
  // marks and closing message do not appear in out.
  CapturedReport report(true);
  ASSERT_TRUE(bench.format(VolumeKind::S3000, "QUIET", report));
  EXPECT_EQ(report.out, kRow);
  EXPECT_EQ(report.logText, "** Disk Formatted **\n");
}

TEST(Format, DriveB) {
  FakeDrive drive;
  // Drive number 1 shows as the letter B in the header.
  VolumeBench bench(drive, 1);
  CapturedReport report;
  ASSERT_TRUE(bench.format(VolumeKind::S1000, "ON B", report));
  EXPECT_EQ(report.out, header('B', "S1000", "ON B") + kRow + marks() + "\nFinished!\n");
  EXPECT_EQ(drive.flushes(), 1);
}

// A disk just put in reports the change on the first access: the job goes on.
TEST(Format, TestTrackReportingADiskChangeIsAccepted) {
  FakeDrive drive;
  // The 1 limits this answer to the first matching call, the test track, so the pass that follows
  // runs without it.
  drive.answer({[](const DriveCall& c) { return c.op == Op::Format; }, status::kDiskChanged, 1});
  VolumeBench bench(drive);
  CapturedReport report;
  ASSERT_TRUE(bench.format(VolumeKind::S3000, "NEW", report));
  EXPECT_EQ(report.out, header('A', "S3000", "NEW") + kRow + marks() + "\nFinished!\n");
  // Probe, test track, 80 x 2 track sides, two structure writes and the flush: 165 transfers.
  EXPECT_EQ(transfersOf(drive).size(), 1u + 1u + 160u + 2u + 1u);  // the probe first
}

TEST(Format, FailingTestTrackFormatsNothingElse) {
  struct Case {
    Status st;
    const char* message;
  };
  const Case cases[] = {{status::kTimeOut, "\nTime out! No disk?\n"},
                        {status::kWriteProtected, "\nDisk write protected!\n"}};
  for (const Case& c : cases) {
    for (const bool logForm : {false, true}) {
      FakeDrive drive;
      drive.answer({[](const DriveCall& call) { return call.op == Op::Format; }, c.st});
      VolumeBench bench(drive);
      CapturedReport report(logForm);
      EXPECT_FALSE(bench.format(VolumeKind::S1000, "LOST", report));
      // The progress row is missing in both forms, because the job ends before the pass begins.
      EXPECT_EQ(report.out, logForm ? "" : header('A', "S1000", "LOST") + c.message);
      EXPECT_EQ(report.logText, logForm ? "** Disk Error **\n" : "");
      // The job stops after the probe and the one format, with no structure write and no flush.
      EXPECT_EQ(transfersOf(drive), (std::vector<Transfer>{{Op::Read, 0, 0, 10, 1}, {Op::Format, 0, 0, 0, 0}}));
    }
  }
}

// Any failure after the test track fails the job with the message of the first failing
// status; the pass still shows every track, and the image is not published.
TEST(Format, FailuresAfterTheTestTrack) {
  auto formatOf = [](int cylinder, int head) {
    // The returned matcher must capture by value: cylinder and head are gone once formatOf
    // returns, long before the drive calls the matcher.
    return [=](const DriveCall& c) {
      return c.op == Op::Format && c.at.cylinder == cylinder && c.at.head == head;
    };
  };
  auto writeAt = [](int sector) {
    return [=](const DriveCall& c) { return c.op == Op::Write && c.at.sector == sector; };
  };
  auto flush = [](const DriveCall& c) { return c.op == Op::Flush; };
  struct Case {
    const char* what;
    int formode;
    std::vector<testing::ScriptedAnswer> script;
    // Stays -1 when the failure comes after the pass, since the row then shows 80 good tracks.
    int failedTrack;
    // Where a row scripts two failures, the earlier one counts: track 79 fails with a read error,
    // and the write protection met later does not replace it.
    const char* message;
    // Whether a flush is tried at all, which is so only in the row where the flush itself fails.
    // An earlier failure must keep it from being called.
    bool flushed;
  };
  const std::vector<Case> cases = {
      {"side 1 of track 7", kS3000, {{formatOf(7, 1), status::kSectorNotFound}}, 7,
       "\nSector not found!\n", false},
      {"side 0 of track 79, then a write", kS1000,
       {{formatOf(79, 0), status::kUncorrectableRead}, {writeAt(1), status::kWriteProtected}}, 79,
       "\nUncorrectable read error!\n", false},
      // The test track passes; the pass formats track 0 side 0 again and fails there.
      {"track 0 in the pass", kS900,
       {{formatOf(0, 0), status::kOk, 1}, {formatOf(0, 0), status::kTimeOut, 1}}, 0,
       "\nTime out! No disk?\n", false},
      {"S900 label block", kS900, {{writeAt(5), status::kWriteProtected}}, -1,
       "\nDisk write protected!\n", false},
      {"S1000 directory blocks", kS1000, {{writeAt(1), status::kWriteFault}}, -1,
       "\nWrite fault!\n", false},
      {"S1000 label blocks", kS1000, {{writeAt(5), status::kWriteFault}}, -1, "\nWrite fault!\n",
       false},
      {"S3000 label blocks", kS3000, {{writeAt(5), status::kNotReady}}, -1,
       "\nFloppy not ready!\n", false},
      {"flush", kS3000, {{flush, status::kWriteFault}}, -1, "\nWrite fault!\n", true},
  };
  for (const Case& c : cases) {
    for (const bool logForm : {false, true}) {
      SCOPED_TRACE(::testing::Message() << c.what << (logForm ? ", log form" : ""));
      FakeDrive drive;
      for (const testing::ScriptedAnswer& a : c.script) drive.answer(a);
      VolumeBench bench(drive);
      CapturedReport report(logForm);
      EXPECT_FALSE(bench.format(kindOf(c.formode), "BAD", report));
      const char* kind = c.formode == kS900 ? "S900" : c.formode == kS1000 ? "S1000" : "S3000";
      // In the log form out is the same as after a successful format, so only logText tells the
      // failure.
      EXPECT_EQ(report.out, logForm ? kRow : header('A', kind, "BAD") + kRow + marks(c.failedTrack) + c.message);
      EXPECT_EQ(report.logText, logForm ? "** Formatting Error **\n" : "");
      // Every track and every structure write is still tried, after the probe.
      const std::vector<Transfer> seen = transfersOf(drive);
      // For S1000 this is 1 + 1 + 160 + 2 = 164 transfers, for S900 one less, and the flush row
      // comes to 165.
      EXPECT_EQ(seen.size(), 1u + 1u + 160u + (c.formode == kS900 ? 1u : 2u) + (c.flushed ? 1u : 0u));
      EXPECT_EQ(drive.flushes(), c.flushed ? 1 : 0);
    }
  }
}

// A disk that refuses the format is left as it was.
TEST(Format, WriteProtectedImageStaysAsItWas) {
  TempDir dir;
  const std::string image = dir.file("locked.img");
  std::vector<std::uint8_t> before(kImageBytes);
  // 251 does not divide 1024, so neighbouring blocks differ: block 0 starts with 0 and block 1
  // with 1024 % 251 = 20. A block written over or moved therefore shows in the comparison.
  for (std::size_t i = 0; i < before.size(); ++i) before[i] = static_cast<std::uint8_t>(i % 251);
  writeFile(image, before);
  // Write permission is taken away before the drive opens the file, although the drive asks for
  // write access.
  std::filesystem::permissions(image, std::filesystem::perms::owner_read |
                                          std::filesystem::perms::group_read |
                                          std::filesystem::perms::others_read);
  ImageDrive drive(image, DriveAccess::Write);
  VolumeBench bench(drive);
  CapturedReport report;
  EXPECT_FALSE(bench.format(VolumeKind::S3000, "NO", report));
  // The message follows the header with no progress row, so the job ended at the test track.
  EXPECT_EQ(report.out, header('A', "S3000", "NO") + "\nDisk write protected!\n");
  EXPECT_TRUE(sameImage(readFile(image), before));
}

}  // namespace
}  // namespace tovix
