// Formats at both densities, as a user runs them: on a new image (--density), an image that is
// there (its own density), an HFE image, the floppy drive with an Akai disk in it (the density
// the disk reads at) and with a blank disk; then a sample in and out, the listing and the
// check, on each. And a new double-density volume beside one that another tool formatted.
#include <gtest/gtest.h>

#include <linux/fd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "floppy/hfe_image.h"
#include "support/akai_disk.h"
#include "support/captured_run.h"
#include "support/simulated_floppy.h"
#include "support/temp_dir.h"

namespace tovix {
namespace {

using testing::AkaiDisk;
using testing::CapturedRun;
using testing::DeviceCall;
using testing::DiskKind;
using testing::kS1000;
using testing::kS3000;
using testing::kS900;
using testing::readFile;
using testing::SimulatedFloppy;
using testing::TempDir;
using testing::writeFile;

const std::string kLabel = "MY DISK";

std::string formatScreen(const std::string& kind) {
  std::string marks;
  for (int t = 0; t < 80; ++t) marks += "\u25A0";  // 0xFE in code page 437
  return "\nFormatting drive A: as Akai " + kind + " \"" + kLabel + "\"\n" + std::string(79, '_') + "\r" + marks +
         "\nFinished!\n";
}

std::string listing(const std::string& kind, long free, const std::string& file) {
  const std::string label = "MY DISK     ";
  return "[Disk]\r\ntype=" + kind + "\r\nlabel=" + label + "\r\nfree=" + std::to_string(free) +
         "\r\n\r\n[Contents]\r\n" + file;
}

// The sectors of a disk image, raw or HFE, in block order.
std::vector<std::uint8_t> sectorsOf(const std::string& path, int& sectorsPerTrack) {
  std::vector<std::uint8_t> file = readFile(path);
  sectorsPerTrack = static_cast<int>(file.size() / (160 * 1024));
  if (file.size() < 8 || std::string(file.begin(), file.begin() + 8) != kHfeSignature) return file;
  MediumShape shape{10, 1024};
  std::vector<std::uint8_t> sectors;
  std::vector<Status> statuses;
  EXPECT_TRUE(decodeHfe(file, shape, sectors, statuses));
  EXPECT_TRUE(statuses.empty());
  sectorsPerTrack = shape.sectorsPerTrack;
  return sectors;
}

enum class Medium { NewImage, OldImage, Hfe, AkaiFloppy, BlankFloppy };

const char* nameOf(Medium m) {
  switch (m) {
    case Medium::NewImage: return "new image";
    case Medium::OldImage: return "image of an old volume";
    case Medium::Hfe: return "HFE image";
    case Medium::AkaiFloppy: return "floppy with an old volume";
    default: return "blank floppy";
  }
}

TEST(DoubleDensity, FormatThenImportExportListAndCheckOnEveryMedium) {
  struct Case {
    int kind;
    const char* name;
    const char* option;
    int dens;
    long emptyFree;  // the room an import can use on the new volume
    long length;     // of the sample KICK, 3000 frames
    long fullFree;   // after the import
  };
  // S900 and S1000 files go from the block behind the system area (5 on a high-density disk, 4
  // on a double-density one), S3000 files from the block behind the directory: 17 or 16.
  const Case cases[] = {
      {kS900, "S900", "/F9", 10, 1595 * 1024, 60 + 4500, 1590 * 1024},
      {kS900, "S900", "/F9", 5, 796 * 1024, 60 + 4500, 791 * 1024},
      {kS1000, "S1000", "/F1", 10, 1595 * 1024, 150 + 6000, 1588 * 1024},
      {kS1000, "S1000", "/F1", 5, 796 * 1024, 150 + 6000, 789 * 1024},
      {kS3000, "S3000", "/F", 10, 1583 * 1024, 192 + 6000, 1576 * 1024},
      {kS3000, "S3000", "/F", 5, 784 * 1024, 192 + 6000, 777 * 1024},
  };
  TempDir dir;
  const std::string folder = dir.path().string();
  std::vector<std::int16_t> samples = testing::testSamples(3000);
  writeFile(dir.file("kick.wav"), testing::wav16(22050, samples));
  const std::string exported = dir.file("back.wav");

  for (const Case& c : cases) {
    const bool dd = c.dens == 5;
    std::vector<std::int16_t> kept = samples;
    if (c.kind == kS900) {
      for (std::int16_t& s : kept) s = static_cast<std::int16_t>(s & ~0xF);  // 12 bits of each
    }
    std::vector<std::uint8_t> reference;  // the sectors the new image ends with
    for (const Medium m : {Medium::NewImage, Medium::OldImage, Medium::Hfe, Medium::AkaiFloppy, Medium::BlankFloppy}) {
      SCOPED_TRACE(::testing::Message() << c.name << (dd ? " DD" : " HD") << ", " << nameOf(m));
      const bool floppy = m == Medium::AkaiFloppy || m == Medium::BlankFloppy;
      const std::string image = dir.file(m == Medium::Hfe ? "disk.hfe" : "disk.img");
      std::filesystem::remove(image);
      SimulatedFloppy device;
      // What the disk holds before: another kind's volume, at the density.
      AkaiDisk old(c.kind == kS1000 ? kS3000 : kS1000, c.dens, "OLD DISK");
      old.addFile(0, "OLD", 0x73, std::vector<std::uint8_t>(3000, 0x5A), {20, 21, 22});
      std::vector<std::string> lead;
      switch (m) {
        case Medium::NewImage: lead = {"--density", dd ? "dd" : "hd"}; break;
        case Medium::OldImage: writeFile(image, old.image()); break;
        case Medium::Hfe:
          std::filesystem::copy_file(std::string(TOVIX_TEST_IMAGES) +
                                         (dd ? "/s3000_dd_70samples.hfe" : "/s1000_hd_3samples.hfe"),
                                     image);
          break;
        case Medium::AkaiFloppy: device.insert(dd ? DiskKind::AkaiDouble : DiskKind::AkaiHigh, old.image()); break;
        case Medium::BlankFloppy:
          // A disk never formatted reads at no density: high density unless told.
          device.insert(dd ? DiskKind::BlankDouble : DiskKind::BlankHigh);
          if (dd) lead = {"--density", "dd"};
          break;
      }
      const auto run = [&](std::vector<std::string> args, const std::vector<std::string>& options = {}) {
        if (!floppy) args.insert(args.begin(), {"-i", image});
        args.insert(args.begin(), options.begin(), options.end());
        return testing::runTool(args, {folder, nullptr, "", floppy ? &device : nullptr});
      };

      const CapturedRun formatted = run({c.option, kLabel}, lead);
      EXPECT_EQ(formatted.out, formatScreen(c.name));
      EXPECT_EQ(formatted.err, "");
      EXPECT_EQ(formatted.exit, 0);
      if (floppy) {
        // Every track side went down under the geometry of the density: 10 or 5 sectors of 1024
        // bytes (in 512-byte units), at 500 or 250 kbit/s.
        std::size_t given = 0;
        int tracks = 0;
        for (const DeviceCall& call : device.calls()) {
          if (call.kind != DeviceCall::Ioctl) continue;
          if (call.request == FDSETPRM) ++given;
          if (call.request != FDFMTTRK || call.result != 0) continue;
          ++tracks;
          ASSERT_GT(given, 0u);
          const floppy_struct& g = device.geometriesSet()[given - 1];
          EXPECT_EQ(g.sect, dd ? 10u : 20u);
          EXPECT_EQ(g.rate & 3u, dd ? testing::kRate250k : testing::kRate500k);
          EXPECT_EQ(FD_SECTSIZE(&g), 1024);
        }
        // With the density given there is no probe, and the test track meets the disk change.
        EXPECT_EQ(tracks, lead.empty() ? 161 : 160);
        for (int t = 0; t < 160; ++t) EXPECT_EQ(device.sectorsOn(t / 2, t % 2), c.dens) << "track side " << t;
      }
      EXPECT_EQ(run({"/L"}).log, listing(c.name, c.emptyFree, ""));

      const CapturedRun imported = run({"/W", dir.file("kick.wav"), "KICK"});
      EXPECT_EQ(imported.exit, 0);
      EXPECT_TRUE(imported.out.ends_with("\nFinished!\n")) << imported.out;
      const std::string length = std::to_string(c.length);
      const std::string entry = c.kind == kS900 ? "KICK      " : "KICK        ";
      EXPECT_EQ(run({"/L"}).log, listing(c.name, c.fullFree, "S " + std::string(7 - length.size(), ' ') + length + " " +
                                                              entry + "\r\n"));

      std::filesystem::remove(exported);
      EXPECT_EQ(run({"KICK", exported}).exit, 0);
      EXPECT_TRUE(testing::sameBytes(testing::withoutTrailingChunks(readFile(exported)), testing::exportedWav(22050, kept)));

      const CapturedRun checked = run({}, {"--check"});
      EXPECT_EQ(checked.out, "Volume is consistent\n");
      EXPECT_EQ(checked.exit, 0);

      // Every medium ends with the same sectors, the old volume gone, at the density.
      int perTrack = 0;
      const std::vector<std::uint8_t> sectors = floppy ? device.contents() : sectorsOf(image, perTrack);
      if (!floppy) {
        EXPECT_EQ(perTrack, c.dens);
      }
      EXPECT_EQ(sectors.size(), static_cast<std::size_t>(160 * c.dens) * 1024);
      if (m == Medium::NewImage) reference = sectors;
      EXPECT_TRUE(testing::sameBytes(sectors, reference));
    }
  }
}

// A new double-density volume beside an empty one that another tool formatted. S1000 and S3000
// match byte for byte with the label that tool gives ("NOT NAMED"): blank names with the OS
// version in every record (blank tags too on S1000), the mark in record 0 of an S3000 volume,
// blocks 0-3 (S1000) or 0-15 (S3000) marked as system blocks, the volume record at 3136 with
// the OS version and the parameters, and the S3000 directory at block 4 all zero.
//
// The S900 volume of the other tool is all zero; this one differs in bytes 3136-3147, where it
// keeps the label in ASCII as the high-density S900 format keeps it at 4736. The S900 reads
// nothing there (its map ends at byte 3135 and it has no label), the other tool tells the kind
// by the OS version at 3150, which stays 0, and the listing shows the label given.
TEST(DoubleDensity, EmptyVolumesAsAnotherToolFormatsThem) {
  struct Case {
    const char* option;
    const char* fixture;
    std::vector<std::uint8_t> label;  // at 3136, where the fixture has zeros
  };
  const std::string ascii = "NOT NAMED   ";
  const Case cases[] = {
      {"/F9", "s900_dd_empty.img", {ascii.begin(), ascii.end()}},
      {"/F1", "s1000_dd_empty.img", {}},
      {"/F", "s3000_dd_empty.img", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fixture);
    TempDir dir;
    const std::string image = dir.file("new.img");
    const CapturedRun run = testing::runTool({"--density", "dd", "-i", image, c.option, "NOT NAMED"},
                                             {dir.path().string(), nullptr, ""});
    ASSERT_EQ(run.exit, 0) << run.out << run.err;
    std::vector<std::uint8_t> expected = readFile(std::string(TOVIX_TEST_IMAGES) + "/" + c.fixture);
    ASSERT_EQ(expected.size(), 819200u);
    std::copy(c.label.begin(), c.label.end(), expected.begin() + 3136);
    EXPECT_TRUE(testing::sameBytes(readFile(image), expected));
  }
}

}  // namespace
}  // namespace tovix
