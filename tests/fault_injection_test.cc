// A disk that fails in the middle of a job: every write of an import and of a format, one after
// the other, answers a failing status or is the moment the power goes. The image keeps its old
// volume whole (or has the new one whole), the run says which status stopped it, and it never
// claims success. A failing read while the volume loads writes nothing.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "floppy/floppy_drive.h"
#include "floppy/image_drive.h"
#include "floppy/status.h"
#include "shell/console.h"
#include "shell/texts.h"
#include "support/akai_disk.h"
#include "support/captured_run.h"
#include "support/faulty_drive.h"
#include "support/simulated_floppy.h"
#include "support/temp_dir.h"
#include "volume/layout.h"

namespace tovix {
namespace {

using testing::kindName;
using testing::AkaiDisk;
using testing::CapturedRun;
using testing::FaultyDrive;
using testing::kS1000;
using testing::kS3000;
using testing::kS900;
using testing::readFile;
using testing::runTool;
using testing::sameBytes;
using testing::TempDir;
using testing::writeFile;

std::uint8_t sampleType(int kind) { return kind == kS900 ? 0x53 : kind == kS1000 ? 0x73 : 0xF3; }
int firstBlock(int kind, int dens) { return (kind == kS3000 ? 12 : 0) + (dens == 10 ? 5 : 4); }

// A sample file as the volume keeps it, `words` samples long.
std::vector<std::uint8_t> sampleBytes(int kind, int words, unsigned seed) {
  if (kind == kS900) {
    std::vector<std::uint8_t> packed(static_cast<std::size_t>(3 * ((words + 1) / 2)));
    for (std::size_t i = 0; i < packed.size(); ++i) packed[i] = static_cast<std::uint8_t>(i * 7 + seed);
    return testing::sampleFile(60, 20, 22050, packed);
  }
  return testing::sampleFile(kind == kS1000 ? 150 : 192, 138, 22050,
                             testing::le16(testing::testSamples(static_cast<std::size_t>(words), seed)));
}

// Three samples one after the other from the first block that files take, the rest free.
AkaiDisk threeSamples(int kind, int dens) {
  AkaiDisk disk(kind, dens, "FAULTS");
  int next = firstBlock(kind, dens);
  const struct {
    const char* name;
    int words;
  } samples[] = {{"KICK", 700}, {"SNARE", 1200}, {"HAT", 600}};
  for (int slot = 0; slot < 3; ++slot) {
    const std::vector<std::uint8_t> bytes = sampleBytes(kind, samples[slot].words, static_cast<unsigned>(slot + 1));
    std::vector<int> chain;
    for (std::size_t at = 0; at < bytes.size(); at += 1024) chain.push_back(next++);
    disk.addFile(slot, samples[slot].name, sampleType(kind), bytes, chain);
  }
  return disk;
}

// How a write point fails: a status in place of the drive's answer, or the power going.
struct Fault {
  std::string what;
  Status status;  // what the run is told; 80h after a power cut
  bool powerCut;
};

const Fault kFaults[] = {
    {"write protected (03h)", status::kWriteProtected, false},
    {"sector not found (04h)", status::kSectorNotFound, false},
    {"uncorrectable error (10h)", status::kUncorrectableRead, false},
    {"time out (80h)", status::kTimeOut, false},
    {"power cut", status::kTimeOut, true},
};

// Write point k from 1: the k-th write or track format; one past the last write is the flush.
void arm(FaultyDrive& drive, const Fault& fault, int point, int writes) {
  if (point > writes) {
    if (fault.powerCut) {
      drive.cutPowerAtFlush();
    } else {
      drive.failFlush(fault.status);
    }
  } else if (fault.powerCut) {
    drive.cutPowerAtWrite(point);
  } else {
    drive.failWrite(point, fault.status);
  }
}

// A drive that has lost its power fails the clean-up's reset as well.
std::string restoreLine(const Fault& fault, bool logForm) {
  return fault.powerCut && !logForm ? "\nError 80h resettingfloppy!\n" : "";
}

std::string message(Status st) { return std::string(statusMessage(st)); }

// One job on an image, first as it goes on a good disk and then failing at each of its write
// points in turn.
class FaultedJob {
 public:
  FaultedJob(const std::vector<std::uint8_t>& image, std::vector<std::string> args)
      : image_(dir_.file("disk.img")), args_(std::move(args)), before_(image) {
    writeFile(image_, before_);
  }
  std::string file(const std::string& name) const { return dir_.file(name); }

  // The job on the image as it is; `printed` gets what the run had printed at each write
  // point.
  CapturedRun clean(bool logForm, std::vector<std::size_t>& printed, int& writes) {
    ImageDrive image(image_, DriveAccess::Write);
    FaultyDrive drive(image);
    drive.beforeEachChange([&] { printed.push_back(testing::printedSoFar(dir_.path().string()).size()); });
    const CapturedRun run = runTool(argsOf(logForm), {dir_.path().string(), &drive, {}});
    writes = drive.writes();
    after_ = readFile(image_);
    writeFile(image_, before_);
    return run;
  }

  CapturedRun failing(bool logForm, const std::function<void(FaultyDrive&)>& armed) {
    ImageDrive image(image_, DriveAccess::Write);
    FaultyDrive drive(image);
    armed(drive);
    return runTool(argsOf(logForm), {dir_.path().string(), &drive, {}});
  }

  // The image holds the old volume or the new one, whole; it goes back to the old one.
  ::testing::AssertionResult imageIsOldOrNew() {
    const std::vector<std::uint8_t> now = readFile(image_);
    if (now == before_) return ::testing::AssertionSuccess();
    writeFile(image_, before_);
    if (now == after_) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the image is neither the old volume nor the new one: "
                                         << sameBytes(now, before_).message();
  }

  // `--check` on the image as it is now.
  CapturedRun check() { return runTool({"-i", image_, "--check"}, {dir_.path().string(), nullptr, {}}); }
  const std::vector<std::uint8_t>& after() const { return after_; }

 private:
  std::vector<std::string> argsOf(bool logForm) const {
    std::vector<std::string> args = args_;
    if (logForm) args.insert(args.begin(), "/L");
    return args;
  }

  TempDir dir_;
  std::string image_;
  std::vector<std::string> args_;
  std::vector<std::uint8_t> before_;
  std::vector<std::uint8_t> after_;
};

// Both volumes a faulted run may leave load and hold together.
void expectBothVolumesConsistent(FaultedJob& job, const std::vector<std::uint8_t>& before) {
  for (const auto* image : {&before, &job.after()}) {
    writeFile(job.file("check.img"), *image);
    const CapturedRun run = runTool({"-i", job.file("check.img"), "--check"}, {job.file(""), nullptr, {}});
    EXPECT_EQ(run.out, "Volume is consistent\n") << (image == &before ? "old volume" : "new volume");
    EXPECT_EQ(run.exit, 0);
  }
}

struct ImportCase {
  std::string what;
  int kind;
  int dens;
  std::string name;  // SNARE replaces a sample, TOM takes a free slot
};

const ImportCase kImports[] = {
    {"S3000 high density, replacing", kS3000, 10, "SNARE"},
    {"S3000 high density, free slot", kS3000, 10, "TOM"},
    {"S3000 double density, replacing", kS3000, 5, "SNARE"},
    {"S1000 high density, free slot", kS1000, 10, "TOM"},
    {"S1000 double density, replacing", kS1000, 5, "SNARE"},
    {"S900 high density, replacing", kS900, 10, "SNARE"},
    {"S900 double density, free slot", kS900, 5, "TOM"},
};

// 2500 samples: more blocks than the replaced sample had, so the new one takes its blocks and
// free ones behind the other samples.
std::vector<std::uint8_t> importedWav() { return testing::wav16(22050, testing::testSamples(2500, 9)); }

TEST(FaultInjection, ImportFailingAtEveryWrite) {
  for (const ImportCase& c : kImports) {
    SCOPED_TRACE(c.what);
    AkaiDisk disk = threeSamples(c.kind, c.dens);
    TempDir wavDir;
    const std::string wav = wavDir.file("in.wav");
    writeFile(wav, importedWav());
    FaultedJob job(disk.image(), {"/W", wav, c.name});

    for (const bool logForm : {false, true}) {
      SCOPED_TRACE(logForm ? "log form" : "screen form");
      std::vector<std::size_t> printed;
      int writes = 0;
      const CapturedRun good = job.clean(logForm, printed, writes);
      ASSERT_EQ(good.exit, 0) << good.out;
      const std::string success = logForm ? "" : "\nFinished!\n";
      ASSERT_GE(good.out.size(), success.size());
      ASSERT_EQ(good.out.substr(good.out.size() - success.size()), success);
      ASSERT_EQ(good.log, logForm ? "** Sample Copied **\r\n" : "");
      // The sample's blocks, blocks 0-2, blocks 3-4 (3), the S3000 directory; then the flush.
      ASSERT_GE(writes, 3);
      ASSERT_EQ(printed.size(), static_cast<std::size_t>(writes) + 1);
      ASSERT_NE(job.after(), disk.image());
      if (!logForm) expectBothVolumesConsistent(job, disk.image());

      for (const Fault& fault : kFaults) {
        for (int point = 1; point <= writes + 1; ++point) {
          SCOPED_TRACE(fault.what + " at write point " + std::to_string(point) + " of " + std::to_string(writes + 1));
          const CapturedRun run = job.failing(logForm, [&](FaultyDrive& d) { arm(d, fault, point, writes); });
          const std::string before = good.out.substr(0, printed[static_cast<std::size_t>(point - 1)]);
          const std::string failure = (logForm ? "" : "\nWrite error! ") + message(fault.status);
          EXPECT_EQ(run.out, before + failure + restoreLine(fault, logForm));
          EXPECT_EQ(run.log, logForm ? "** Write Error **\r\n" : "");
          EXPECT_EQ(run.exit, 1);
          EXPECT_TRUE(job.imageIsOldOrNew());
        }
      }
    }
  }
}

// A format: the test track, 160 track sides, the structure writes of the kind, the flush.
std::string formatScreen(int kind, const std::string& label, const std::function<bool(int)>& trackFailed,
                         const std::string& end) {
  std::string text = "\nFormatting drive A: as Akai " + kindName(kind) + " \"" + label + "\"\n";
  text += std::string(40, '_') + std::string(39, '_') + "\r";
  for (int t = 0; t < 80; ++t) text += static_cast<char>(trackFailed(t) ? 0xF0 : 0xFE);
  return cp437ToUtf8(text + end);
}

TEST(FaultInjection, FormatFailingAtEveryWrite) {
  AkaiDisk old = threeSamples(kS3000, 10);
  const std::string label = "NEW DISK";
  const std::string row = std::string(79, '_') + "\r";
  for (const int kind : {kS3000, kS1000, kS900}) {
    SCOPED_TRACE(kindName(kind));
    const std::string option = kind == kS900 ? "/F9" : kind == kS1000 ? "/F1" : "/F";
    FaultedJob job(old.image(), {option, label});
    // The output of every form and point is built whole below; the log form is run for one
    // kind, its texts do not depend on the kind.
    for (const bool logForm : {false, true}) {
      if (logForm && kind != kS3000) continue;
      SCOPED_TRACE(logForm ? "log form" : "screen form");
      std::vector<std::size_t> printed;
      int writes = 0;
      const CapturedRun good = job.clean(logForm, printed, writes);
      ASSERT_EQ(good.out, logForm ? row : formatScreen(kind, label, [](int) { return false; }, "\nFinished!\n"));
      ASSERT_EQ(good.log, logForm ? "** Disk Formatted **\r\n" : "");
      ASSERT_EQ(good.exit, 0);
      ASSERT_EQ(writes, 1 + 160 + (kind == kS900 ? 1 : 2));
      if (!logForm) expectBothVolumesConsistent(job, old.image());

      for (const Fault& fault : kFaults) {
        for (int point = 1; point <= writes + 1; ++point) {
          SCOPED_TRACE(fault.what + " at write point " + std::to_string(point) + " of " + std::to_string(writes + 1));
          const CapturedRun run = job.failing(logForm, [&](FaultyDrive& d) { arm(d, fault, point, writes); });
          const std::string tail = message(fault.status) + restoreLine(fault, logForm);
          if (point == 1) {  // the test track: nothing else is formatted
            EXPECT_EQ(run.out, logForm ? "" : cp437ToUtf8("\nFormatting drive A: as Akai " + kindName(kind) + " \"" +
                                                          label + "\"\n") + tail);
            EXPECT_EQ(run.log, logForm ? "** Disk Error **\r\n" : "");
          } else {
            // Side s of track t is write point 2 + 2t + s; the pass goes on past a failed one.
            const auto failed = [&](int t) {
              return fault.powerCut ? 3 + 2 * t >= point : point == 2 + 2 * t || point == 3 + 2 * t;
            };
            EXPECT_EQ(run.out, logForm ? row : formatScreen(kind, label, failed, tail));
            EXPECT_EQ(run.log, logForm ? "** Formatting Error **\r\n" : "");
          }
          EXPECT_EQ(run.exit, 1);
          EXPECT_TRUE(job.imageIsOldOrNew());
        }
      }
    }
  }
}

// A floppy takes each write as it comes: a job stopped half-way leaves some of it on the disk.
// The samples it was not replacing still read back whole, and the volume still holds together:
// after a failed write nothing more is written, so no directory lands over an old map.
TEST(FaultInjection, ImportOnAFloppyKeepsTheOtherSamples) {
  for (const ImportCase& c : kImports) {
    SCOPED_TRACE(c.what);
    AkaiDisk disk = threeSamples(c.kind, c.dens);
    const testing::DiskKind floppyKind = c.dens == 10 ? testing::DiskKind::AkaiHigh : testing::DiskKind::AkaiDouble;
    TempDir dir;
    const std::string wav = dir.file("in.wav");
    writeFile(wav, importedWav());

    // The samples that must survive, as they read back before the job.
    std::vector<std::string> kept = {"KICK", "HAT"};
    if (c.name != "SNARE") kept.push_back("SNARE");
    const std::string image = dir.file("disk.img");
    const auto exportAll = [&](const std::vector<std::uint8_t>& bytes) {
      writeFile(image, bytes);
      std::vector<std::vector<std::uint8_t>> wavs;
      for (const std::string& name : kept) {
        const CapturedRun run = runTool({"-i", image, name, dir.file("out.wav")}, {dir.path().string(), nullptr, {}});
        EXPECT_EQ(run.exit, 0) << name << ": " << run.out;
        wavs.push_back(readFile(dir.file("out.wav")));
      }
      return wavs;
    };
    const std::vector<std::vector<std::uint8_t>> before = exportAll(disk.image());

    const auto runOn = [&](testing::SimulatedFloppy& floppy, const std::function<void(FaultyDrive&)>& armed,
                           std::vector<std::size_t>* printed, int* writes) {
      FloppyDrive device(floppy, "/dev/fd0");
      FaultyDrive drive(device);
      armed(drive);
      if (printed != nullptr) {
        drive.beforeEachChange([&] { printed->push_back(testing::printedSoFar(dir.path().string()).size()); });
      }
      const CapturedRun run = runTool({"/W", wav, c.name}, {dir.path().string(), &drive, {}});
      if (writes != nullptr) *writes = drive.writes();
      return run;
    };

    std::vector<std::size_t> printed;
    int writes = 0;
    testing::SimulatedFloppy cleanFloppy(floppyKind);
    cleanFloppy.insert(floppyKind, disk.image());
    const CapturedRun good = runOn(cleanFloppy, [](FaultyDrive&) {}, &printed, &writes);
    ASSERT_EQ(good.exit, 0) << good.out;
    ASSERT_EQ(printed.size(), static_cast<std::size_t>(writes) + 1);
    EXPECT_EQ(exportAll(cleanFloppy.contents()), before);

    for (const Fault& fault : kFaults) {
      for (int point = 1; point <= writes + 1; ++point) {
        SCOPED_TRACE(fault.what + " at write point " + std::to_string(point) + " of " + std::to_string(writes + 1));
        testing::SimulatedFloppy floppy(floppyKind);
        floppy.insert(floppyKind, disk.image());
        const CapturedRun run = runOn(floppy, [&](FaultyDrive& d) { arm(d, fault, point, writes); }, nullptr, nullptr);
        EXPECT_EQ(run.out, good.out.substr(0, printed[static_cast<std::size_t>(point - 1)]) + "\nWrite error! " +
                               message(fault.status) + restoreLine(fault, false));
        EXPECT_EQ(run.exit, 1);
        EXPECT_EQ(exportAll(floppy.contents()), before);
        // The chains hold together. The replaced sample's old record may name a first block
        // that holds the new sample's header by now: the check finds it counting more words
        // than the old length holds, and nothing else.
        const CapturedRun check = runTool({"-i", image, "--check"}, {dir.path().string(), nullptr, {}});
        const std::string snare = c.kind == kS900 ? "SNARE     " : "SNARE       ";
        const std::string replacedLine = "slot 1 \"" + snare + "\": sample header counts 2500 words, the file holds 1200\n";
        if (c.name != "SNARE" || check.out != replacedLine) {
          EXPECT_EQ(check.exit, 0) << check.out;
        }
      }
    }
  }
}

// A read that fails while the volume loads: the import writes nothing, and says why.
TEST(FaultInjection, ImportFailingAtEveryReadOfTheLoad) {
  for (const ImportCase& c : kImports) {
    SCOPED_TRACE(c.what);
    AkaiDisk disk = threeSamples(c.kind, c.dens);
    TempDir wavDir;
    const std::string wav = wavDir.file("in.wav");
    writeFile(wav, importedWav());
    FaultedJob job(disk.image(), {"/W", wav, c.name});
    std::vector<std::size_t> printed;
    int writes = 0;
    ASSERT_EQ(job.clean(false, printed, writes).exit, 0);

    // The reads of the load, in order. A double-density disk first fails the probe at high
    // density by itself, twice, and then on the second side.
    enum Role { ProbeHigh, ProbeSecondSide, Probe, Map, Head, Directory };
    std::vector<Role> reads = {Probe, Map, Head};
    if (c.dens == 5) {
      reads.insert(reads.begin(), ProbeSecondSide);
      reads.insert(reads.begin(), 2, ProbeHigh);
    }
    if (c.kind == kS3000) reads.insert(reads.end(), c.dens == 5 ? 2 : 1, Directory);

    for (const bool logForm : {false, true}) {
      for (const Fault& fault : kFaults) {
        if (fault.powerCut) continue;  // a power cut is a write's
        for (std::size_t k = 0; k < reads.size(); ++k) {
          const Role role = reads[k];
          // Sector not found at high density is how a double-density disk answers the probe:
          // the load goes on at double density. The density probe's own tests cover that.
          if (fault.status == status::kSectorNotFound && role == ProbeHigh) continue;
          SCOPED_TRACE(std::string(logForm ? "log form, " : "screen form, ") + fault.what + " at read " +
                       std::to_string(k + 1));
          const CapturedRun run = job.failing(logForm, [&](FaultyDrive& d) {
            d.failRead(static_cast<int>(k) + 1, fault.status);
          });
          // A high-density disk that misses sector 10 once is read again before it is taken for
          // a double-density one, and a read of the second side's sector 10 that fails in any way
          // leaves a double-density disk double: the import goes on, at the right places.
          if ((fault.status == status::kSectorNotFound && role == Probe && c.dens == 10) || role == ProbeSecondSide) {
            EXPECT_EQ(run.exit, 0);
            EXPECT_TRUE(readFile(job.file("disk.img")) == job.after());
            EXPECT_TRUE(job.imageIsOldOrNew());  // and back to the old volume for the next case
            continue;
          }
          const std::string text = message(fault.status);
          std::string out;
          std::string log;
          if (fault.status == status::kSectorNotFound && role == Probe && c.dens == 5) {
            out = logForm ? "" : "Disk in drive A: is not Akai format!\n";
            log = "** Not An Akai Disk **\r\n";
          } else if (role == ProbeHigh || role == Probe || role == Head) {
            out = logForm ? "" : text;
            log = "** Couldn't Read Disk **\r\n";
          } else {
            const std::string where = role == Map ? "\nMap: " : "\nS3000: ";
            // The map's failure is told in the screen form only, the S3000 directory's in both.
            out = logForm ? (role == Map ? "" : where + text)
                          : where + text + "\nDisk could not be read: nothing written!\n";
            log = "** Couldn't Read Disk **\r\n";
          }
          EXPECT_EQ(run.out, out);
          EXPECT_EQ(run.log, logForm ? log : "");
          EXPECT_EQ(run.exit, 1);
          EXPECT_TRUE(job.imageIsOldOrNew());
        }
      }
    }
  }
}

}  // namespace
}  // namespace tovix
