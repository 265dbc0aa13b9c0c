// Whole runs on the PC's floppy drive, simulated: formatting, listing, import and export on
// high- and double-density disks, a protected disk, no disk, a disk that was just put in, and
// a device the user may not open. Where an image can hold the same disk, the run on the image
// is the reference: same screen, same exit status, same bytes on the disk and in the PC file.
#include <gtest/gtest.h>

#include <linux/fd.h>
#include <linux/fs.h>

#include <cerrno>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "floppy/floppy_drive.h"
#include "shell/command_line.h"
#include "shell/session.h"
#include "support/akai_disk.h"
#include "support/captured_run.h"
#include "support/simulated_floppy.h"
#include "support/temp_dir.h"
#include "volume/layout.h"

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

// The screen's mark of a track formatted, as code page 437 shows it.
const std::string kTrackDone = "\u25A0";  // 0xFE

std::string repeated(const std::string& text, int times) {
  std::string all;
  for (int i = 0; i < times; ++i) all += text;
  return all;
}

std::string formatScreen(const std::string& kind, const std::string& label, const std::string& mark,
                         const std::string& outcome) {
  return "\nFormatting drive A: as Akai " + kind + " \"" + label + "\"\n" + std::string(79, '_') + "\r" +
         repeated(mark, 80) + outcome;
}

std::string emptyListing(const std::string& label, const std::string& kind) {
  return "\n Volume in drive A is " + label + "\n Disk format is Akai " + kind + "\n Directory of A: \n\nNo files found\n";
}

// A device the drive may not use, as the drive tells of it.
struct Refusal {
  std::string path;
  int error;
  bool operator==(const Refusal&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Refusal& r) { return out << r.path << " errno " << r.error; }

class FloppyRunTest : public ::testing::Test {
 protected:
  // One run on drive A:, the drive made anew as a run makes it; the device keeps its disk.
  CapturedRun onFloppy(const std::vector<std::string>& args) {
    FloppyDrive::Notices notices;
    notices.refused = [this](const std::string& path, int error) { refusals.push_back({path, error}); };
    FloppyDrive drive(device, "/dev/fd0", notices);
    return testing::runTool(args, {dir.path().string(), &drive, ""});
  }
  // The same run on an image that holds the same disk.
  CapturedRun onImage(const std::vector<std::string>& args) {
    std::vector<std::string> all{"-i", image()};
    all.insert(all.end(), args.begin(), args.end());
    return testing::runTool(all, {dir.path().string(), nullptr, ""});
  }
  std::string image() const { return dir.file("disk.img"); }
  // What the drive did after its last pwrite, up to the restore.
  std::vector<std::string> callsAfterLastWrite() const {
    const auto& calls = device.calls();
    std::size_t i = calls.size();
    while (i > 0 && calls[i - 1].kind != DeviceCall::Pwrite) --i;
    std::vector<std::string> after;
    for (; i < calls.size(); ++i) {
      if (calls[i].kind == DeviceCall::Fsync) after.push_back("fsync");
      if (calls[i].kind == DeviceCall::Ioctl && calls[i].request == FDFLUSH) after.push_back("FDFLUSH");
      if (calls[i].kind == DeviceCall::Ioctl && calls[i].request == FDCLRPRM) break;
    }
    return after;
  }
  void expectSameRun(const CapturedRun& floppy, const CapturedRun& reference) {
    EXPECT_EQ(floppy.out, reference.out);
    EXPECT_EQ(floppy.exit, reference.exit);
    EXPECT_EQ(floppy.log, reference.log);
  }

  TempDir dir;
  SimulatedFloppy device;
  std::vector<Refusal> refusals;
};

TEST_F(FloppyRunTest, FormatsEachKindAndListsIt) {
  struct Case {
    const char* option;
    const char* kind;
    const char* label;  // as the listing shows it
  };
  const Case cases[] = {
      {"/F", "S3000", "MY DISK     "},
      {"/F1", "S1000", "MY DISK     "},
      {"/F9", "S900", "MY DISK     "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.option);
    std::filesystem::remove(image());
    for (const DiskKind disk : {DiskKind::BlankHigh, DiskKind::PcHigh}) {
      device.insert(disk);
      const CapturedRun formatted = onFloppy({c.option, "MY DISK"});
      EXPECT_EQ(formatted.out, formatScreen(c.kind, "MY DISK", kTrackDone, "\nFinished!\n"));
      EXPECT_EQ(formatted.exit, 0);
      // Every sector reads as formatting and the structures left it, the fill byte of the
      // table and not the kernel's: the disk equals an image that the same job made.
      expectSameRun(formatted, onImage({c.option, "MY DISK"}));
      EXPECT_TRUE(testing::sameBytes(device.contents(), readFile(image())));

      const CapturedRun listed = onFloppy({});
      EXPECT_EQ(listed.out, emptyListing(c.label, c.kind));
      EXPECT_EQ(listed.exit, 0);
    }
  }
  EXPECT_TRUE(refusals.empty());
}

TEST_F(FloppyRunTest, ImportsAndExportsOnHighAndDoubleDensityDisks) {
  struct Case {
    int kind;
    int dens;
  };
  const Case cases[] = {{kS3000, 10}, {kS1000, 10}, {kS900, 10}, {kS3000, 5}, {kS1000, 5}, {kS900, 5}};
  const auto samples = testing::testSamples(3000);
  const std::string wav = dir.file("kick.wav");
  writeFile(wav, testing::wav16(22050, samples));
  const std::string exported = dir.file("back.wav");
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "kind " << c.kind << ", dens " << c.dens);
    AkaiDisk disk(c.kind, c.dens, "SAMPLES");
    device.insert(c.dens == 10 ? DiskKind::AkaiHigh : DiskKind::AkaiDouble, disk.image());
    writeFile(image(), disk.image());

    const CapturedRun imported = onFloppy({"/W", wav, "KICK"});
    EXPECT_EQ(imported.exit, 0);
    EXPECT_TRUE(imported.out.ends_with("\nFinished!\n")) << imported.out;
    expectSameRun(imported, onImage({"/W", wav, "KICK"}));
    EXPECT_TRUE(testing::sameBytes(device.contents(), readFile(image())));
    // The writes reach the disk by the flush after the last of them.
    EXPECT_EQ(callsAfterLastWrite(), (std::vector<std::string>{"fsync", "FDFLUSH"}));

    const CapturedRun back = onFloppy({"KICK", exported});
    EXPECT_EQ(back.exit, 0);
    EXPECT_TRUE(back.out.ends_with("Finished!\n")) << back.out;
    const auto fromFloppy = readFile(exported);
    if (c.kind != kS900) {  // an S900 sample keeps 12 bits of each
      EXPECT_TRUE(testing::sameBytes(testing::withoutTrailingChunks(fromFloppy), testing::exportedWav(22050, samples)));
    }
    expectSameRun(back, onImage({"KICK", exported}));
    EXPECT_TRUE(testing::sameBytes(fromFloppy, readFile(exported)));
  }
}

// Rename, relabel and delete reach a floppy as they reach an image of the same disk.
TEST_F(FloppyRunTest, RenameRelabelAndDeleteOnAFloppyAsOnAnImage) {
  const std::string wav = dir.file("kick.wav");
  writeFile(wav, testing::wav16(22050, testing::testSamples(3000)));
  for (const int dens : {10, 5}) {
    for (const int kind : {kS900, kS1000, kS3000}) {
      SCOPED_TRACE(::testing::Message() << "kind " << kind << ", dens " << dens);
      AkaiDisk disk(kind, dens, "SAMPLES");
      device.insert(dens == 10 ? DiskKind::AkaiHigh : DiskKind::AkaiDouble, disk.image());
      writeFile(image(), disk.image());
      ASSERT_EQ(onFloppy({"/W", wav, "KICK"}).exit, 0);
      ASSERT_EQ(onImage({"/W", wav, "KICK"}).exit, 0);
      for (const std::vector<std::string>& job : std::vector<std::vector<std::string>>{
               {"--rename", "KICK", "SNARE"}, {"--label", "NEW LABEL"}, {"--delete", "SNARE"}}) {
        SCOPED_TRACE(job.front());
        const CapturedRun floppy = onFloppy(job);
        EXPECT_EQ(floppy.exit, 0) << floppy.out;
        expectSameRun(floppy, onImage(job));
        EXPECT_TRUE(testing::sameBytes(device.contents(), readFile(image())));
      }
    }
  }
}

TEST_F(FloppyRunTest, DoubleDensityDiskListsInTheLogForm) {
  AkaiDisk disk(kS3000, 5, "DD DISK");
  disk.addFile(0, "SNARE", 0xF3, std::vector<std::uint8_t>(1500, 7), {17, 18});
  device.insert(DiskKind::AkaiDouble, disk.image());
  const CapturedRun listed = onFloppy({"/L"});
  EXPECT_EQ(listed.out, "");
  EXPECT_EQ(listed.log,
            "[Disk]\r\ntype=S3000\r\nlabel=DD DISK     \r\nfree=800768\r\n\r\n[Contents]\r\n"
            "S    1500 SNARE       \r\n");
  EXPECT_EQ(listed.exit, 0);
}

TEST_F(FloppyRunTest, WriteProtectedDiskKeepsItsVolume) {
  const auto samples = testing::testSamples(1000);
  const std::string wav = dir.file("kick.wav");
  writeFile(wav, testing::wav16(44100, samples));
  AkaiDisk disk(kS3000, 10, "LOCKED");
  device.insert(DiskKind::AkaiHigh, disk.image(), true);

  const CapturedRun imported = onFloppy({"/W", wav, "KICK"});
  EXPECT_TRUE(imported.out.ends_with("\nWrite error! \nDisk write protected!\n")) << imported.out;
  EXPECT_EQ(imported.exit, 1);
  EXPECT_EQ(device.contents(), disk.image());
  // An image without write permission stands for the tab.
  writeFile(image(), disk.image());
  std::filesystem::permissions(image(), std::filesystem::perms::owner_read | std::filesystem::perms::group_read);
  expectSameRun(imported, onImage({"/W", wav, "KICK"}));

  // The test track fails: nothing is formatted.
  const CapturedRun formatted = onFloppy({"/F", "NEW"});
  EXPECT_EQ(formatted.out, "\nFormatting drive A: as Akai S3000 \"NEW\"\n\nDisk write protected!\n");
  EXPECT_EQ(formatted.exit, 1);
  EXPECT_EQ(device.contents(), disk.image());

  // A protected disk just put in: the probe for its density meets the change, and the test
  // track the tab.
  device.insert(DiskKind::BlankHigh, true);
  const CapturedRun fresh = onFloppy({"/F", "NEW"});
  EXPECT_EQ(fresh.out, "\nFormatting drive A: as Akai S3000 \"NEW\"\n\nDisk write protected!\n");
  EXPECT_EQ(fresh.exit, 1);
  EXPECT_TRUE(device.transfers(DeviceCall::Pwrite).empty());
}

TEST_F(FloppyRunTest, NoDiskTimesOutInEveryJob) {
  const std::string wav = dir.file("kick.wav");
  writeFile(wav, testing::wav16(44100, testing::testSamples(100)));
  const std::vector<std::vector<std::string>> jobs = {{}, {"KICK", dir.file("out.wav")}, {"/W", wav, "KICK"}};
  for (const auto& job : jobs) {
    SCOPED_TRACE(job.empty() ? "listing" : job[0]);
    const CapturedRun run = onFloppy(job);
    EXPECT_EQ(run.out, "\nTime out! No disk?\n");
    EXPECT_EQ(run.exit, 1);
  }
  const CapturedRun logged = onFloppy({"/L"});
  EXPECT_EQ(logged.log, "** Couldn't Read Disk **\r\n");

  // The probe for the density meets the change of the empty drive, and the test track times out.
  const CapturedRun formatted = onFloppy({"/F", "NEW"});
  EXPECT_EQ(formatted.out, "\nFormatting drive A: as Akai S3000 \"NEW\"\n\nTime out! No disk?\n");
  EXPECT_EQ(formatted.exit, 1);
  EXPECT_FALSE(std::filesystem::exists(dir.file("out.wav")));
}

TEST_F(FloppyRunTest, DiskPutInBeforeTheRunIsReadAfterItsChange) {
  // The first read of each run meets the change line of the disk just put in: the probe reads
  // again and the listing is the disk's, also after another disk took its place.
  struct Case {
    int dens;
    const char* label;
  };
  for (const Case c : {Case{10, "FIRST"}, Case{5, "SECOND"}, Case{10, "THIRD"}}) {
    SCOPED_TRACE(c.label);
    AkaiDisk disk(kS1000, c.dens, c.label);
    device.insert(c.dens == 10 ? DiskKind::AkaiHigh : DiskKind::AkaiDouble, disk.image());
    device.clearCalls();
    const CapturedRun listed = onFloppy({});
    const std::string label = std::string(c.label) + std::string(12 - std::string(c.label).size(), ' ');
    EXPECT_EQ(listed.out, emptyListing(label, "S1000"));
    EXPECT_EQ(listed.exit, 0);
    // The change was answered from the drive's line, before any sector was read.
    const auto ioctls = device.ioctls();
    ASSERT_GE(ioctls.size(), 4u);
    EXPECT_EQ(ioctls[2], static_cast<unsigned long>(FDPOLLDRVSTAT));
    EXPECT_EQ(ioctls[3], static_cast<unsigned long>(BLKFLSBUF));
  }
}

TEST_F(FloppyRunTest, OtherDisksAndDevicesGetTheirMessages) {
  device.insert(DiskKind::PcHigh);
  CapturedRun run = onFloppy({});
  EXPECT_EQ(run.out, "Disk in drive A: is not Akai format!\n");
  EXPECT_EQ(run.exit, 1);

  device.insert(DiskKind::AkaiHigh);
  device.refuseOpen(EACCES);
  run = onFloppy({});
  EXPECT_EQ(run.out,
            "\nError AAh setting up floppy!\n"
            "\nFloppy not ready!\n"
            "\nError AAh resettingfloppy!\n");
  EXPECT_EQ(run.exit, 1);
  // Told once, by the drive, whichever of its calls met the refusal first.
  EXPECT_EQ(refusals, (std::vector<Refusal>{{"/dev/fd0", EACCES}}));

  // The run's own drive names the device and the reason on standard error, once.
  run = testing::runTool({}, {dir.path().string(), nullptr, "", &device});
  EXPECT_EQ(run.err, "tovix: cannot use /dev/fd0 (Permission denied)\n");
  EXPECT_EQ(run.exit, 1);

  // A machine without the drive: the set-up and restore pass, the job times out.
  device.refuseOpen(ENOENT);
  run = onFloppy({});
  EXPECT_EQ(run.out, "\nTime out! No disk?\n");
  EXPECT_EQ(run.exit, 1);
}

}  // namespace
}  // namespace tovix
