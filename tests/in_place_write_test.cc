// Import, --add and delete written in place, where a disk cannot be renamed over: a disk further
// into its file (--offset) and a block device (a loop device where the tests run as root). A cut
// after any write of the job (a power cut, a card pulled) leaves a disk that the check finds
// whole apart from blocks that no file holds, every file that was there before reading as it
// did, and the file being written (or removed) either all there or not there at all. A damaged
// map's free mark on a directory's block gives that block to no file, published or in place.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/blkpg.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "floppy/open_disk.h"
#include "floppy/partition.h"
#include "shell/batch_jobs.h"
#include "shell/jobs.h"
#include "shell/texts.h"
#include "support/akai_disk.h"
#include "support/captured_run.h"
#include "support/loop_device.h"
#include "support/raw_cd.h"
#include "support/temp_dir.h"
#include "volume/check_hard_disk.h"
#include "volume/hard_disk.h"
#include "volume/hard_disk_chain.h"
#include "volume/hard_disk_directory.h"
#include "volume/partition_header.h"
#include "volume/volume.h"

namespace tovix {
namespace {

using testing::CapturedRun;
using testing::readFile;
using testing::runIn;
using testing::TempDir;
using Bytes = std::vector<std::uint8_t>;

constexpr std::size_t kBlock = kHardDiskBlockBytes;

Bytes image(const std::string& name) { return readFile(std::string(TOVIX_TEST_HARD_DISKS) + "/" + name + ".img"); }

// Every file of every volume, "A/S1 VOL ONE/SINE": its bytes along its chain; a file whose
// chain does not hold is left out.
std::map<std::string, Bytes> filesOf(const Bytes& disk) {
  std::map<std::string, Bytes> files;
  MemoryBlocks blocks(disk, kHardDiskBlockBytes);
  const HardDisk hd = readHardDisk(blocks);
  for (const HardDiskPartition& p : hd.partitions) {
    if (!p.readable) continue;
    for (const HardDiskVolume& v : p.volumes) {
      for (const DirectoryRecord& file : readVolumeDirectory(blocks, p, v).files) {
        std::string name = file.entry.text();
        name.erase(name.find_last_not_of(' ') + 1);
        const FileChain chain = followChain(p, v, file);
        Bytes bytes;
        if (chain.problem.ok() && readChain(blocks, p, chain, file.entry.length, bytes).ok()) {
          files[p.place(v) + "/" + name] = bytes;
        }
      }
    }
  }
  return files;
}

std::string checkLines(const Bytes& disk, int* unused = nullptr) {
  MemoryBlocks blocks(disk, kHardDiskBlockBytes);
  const HardDiskCheck check = checkHardDisk(blocks, readHardDisk(blocks));
  if (unused != nullptr) *unused = check.unusedBlocks;
  std::string lines;
  for (const DiskProblem& p : check.problems) lines += p.reason + "\n";
  return lines;
}

// Writes through to `disk` until `landing` writes have been made; from then on (the power gone)
// no write, sync or flush reaches it. The blocks written are kept.
class CutAfterWrites final : public NumberedBlocks {
 public:
  CutAfterWrites(NumberedBlocks& disk, long landing) : disk_(disk), landing_(landing) {}

  int blockBytes() const override { return disk_.blockBytes(); }
  std::uint32_t blockCount() const override { return disk_.blockCount(); }
  Status read(std::uint32_t block, std::span<std::uint8_t> data) override { return disk_.read(block, data); }
  Status write(std::uint32_t block, std::span<const std::uint8_t> data) override {
    if (writes_ >= landing_) return status::kWriteFault;
    ++writes_;
    for (std::size_t k = 0; k < data.size() / kBlock; ++k) written.insert(block + static_cast<std::uint32_t>(k));
    return disk_.write(block, data);
  }
  Status sync() override { return writes_ >= landing_ ? status::kWriteFault : disk_.sync(); }
  Status flush() override { return writes_ >= landing_ ? status::kWriteFault : disk_.flush(); }
  bool writesInPlace() const override { return disk_.writesInPlace(); }

  long writes() const { return writes_; }
  std::set<std::uint32_t> written;

 private:
  NumberedBlocks& disk_;
  long landing_;
  long writes_ = 0;
};

// A disk in memory written in place, each write kept with the step it belongs to: the writes
// between two syncs are one step, and may reach a medium in any order.
class SteppedWrites final : public NumberedBlocks {
 public:
  struct Write {
    std::uint32_t block;
    Bytes bytes;
    int step;
  };

  explicit SteppedWrites(Bytes bytes) : bytes_(std::move(bytes)) {}

  int blockBytes() const override { return kHardDiskBlockBytes; }
  std::uint32_t blockCount() const override { return static_cast<std::uint32_t>(bytes_.size() / kBlock); }
  Status read(std::uint32_t block, std::span<std::uint8_t> data) override {
    const std::size_t at = block * kBlock;
    if (at + data.size() > bytes_.size()) return status::kSectorNotFound;
    std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(at), data.size(), data.begin());
    return status::kOk;
  }
  Status write(std::uint32_t block, std::span<const std::uint8_t> data) override {
    const std::size_t at = block * kBlock;
    if (at + data.size() > bytes_.size()) return status::kSectorNotFound;
    std::copy(data.begin(), data.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(at));
    writes.push_back({block, Bytes(data.begin(), data.end()), step_});
    return status::kOk;
  }
  Status sync() override {
    ++step_;
    return status::kOk;
  }
  Status flush() override { return sync(); }
  bool writesInPlace() const override { return true; }

  std::vector<Write> writes;

 private:
  Bytes bytes_;
  int step_ = 0;
};

struct Job {
  const char* what;
  const char* image;
  char partition;
  const char* volume;
  enum class Kind { Import, Add, Delete };
  Kind kind;  // an import of the first sample, --add of every one, or the delete of the first name
  std::vector<std::pair<std::string, std::string>> samples;  // sound file, sample name
  const char* replaced;  // a file there before that the job writes anew or removes, or none
};

void writeSounds(const TempDir& dir) {
  testing::writeFile(dir.file("one.wav"), testing::wav16(22050, testing::testSamples(9000, 3)));  // 3 blocks
  testing::writeFile(dir.file("TWO.wav"), testing::wav16(44100, testing::testSamples(100, 5)));
  testing::writeFile(dir.file("THREE.wav"), testing::wav16(32000, testing::testSamples(5000, 7)));  // 2 blocks
  testing::writeFile(dir.file("SQUARE.wav"), testing::wav16(32000, testing::testSamples(300, 11)));
}

// The job on the volume over `disk`, as the run makes it.
Outcome runJob(NumberedBlocks& disk, const Job& job, const TempDir& dir) {
  const HardDisk hd = readHardDisk(disk);
  EXPECT_TRUE(hd.ok());
  const HardDiskPartition& p = hd.partitions.at(static_cast<std::size_t>(job.partition - 'A'));
  const auto v = std::find_if(p.volumes.begin(), p.volumes.end(), [&](const HardDiskVolume& one) { return one.name == job.volume; });
  EXPECT_NE(v, p.volumes.end());
  Partition part(disk, p.firstBlock, p.blocks);
  Volume volume(part);
  EXPECT_TRUE(volume.loadHardDisk(p, *v).loaded());
  const Progress quiet = [](const ProgressNote&) {};
  if (job.kind == Job::Kind::Delete) return deleteFiles(volume, {job.samples[0].second}, false);
  if (job.kind == Job::Kind::Import) return importSample(volume, {dir.file(job.samples[0].first), job.samples[0].second}, quiet);
  AddRequest request;
  for (const auto& [file, name] : job.samples) request.files.push_back(dir.file(file));
  return addSamples(volume, request, quiet);
}

// What a cut leaves: consistent but for unused blocks; every file there before as it was, the
// one written anew or removed either so or as the whole run leaves it; a new file all there or
// not at all.
void expectWhole(const Bytes& disk, const std::map<std::string, Bytes>& before, const std::map<std::string, Bytes>& after,
                 const Job& job) {
  EXPECT_EQ(checkLines(disk), "");
  const std::map<std::string, Bytes> now = filesOf(disk);
  const std::string replaced = job.replaced != nullptr ? job.replaced : "";
  for (const auto& [name, bytes] : before) {
    const auto it = now.find(name);
    if (name == replaced && after.count(name) == 0 && it == now.end()) continue;
    ASSERT_NE(it, now.end()) << name << " lost";
    EXPECT_TRUE(it->second == bytes || (name == replaced && after.count(name) == 1 && it->second == after.at(name)))
        << name << " changed";
  }
  for (const auto& [name, bytes] : now) {
    if (before.count(name) == 0) {
      EXPECT_TRUE(after.count(name) == 1 && after.at(name) == bytes) << name << " part-written";
    }
  }
}

void putBytes(const std::string& path, const Bytes& bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0) << path;
  ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
  ASSERT_EQ(::fsync(fd), 0);
  ::close(fd);
}

Bytes getBytes(const std::string& path, std::size_t size) {
  Bytes bytes(size);
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  EXPECT_GE(fd, 0) << path;
  if (fd < 0) return {};
  EXPECT_EQ(::pread(fd, bytes.data(), size, 0), static_cast<ssize_t>(size));
  ::close(fd);
  return bytes;
}

// The runs of import, --add and --check on the disk `ahead` sectors into `path` (the card file
// `card`, or a loop device over it): the disk written where it lies, the sectors in front of it
// and every file there before as they were, the new samples read back.
void writesInPlace(const TempDir& dir, const std::string& card, const std::string& path, std::uint64_t ahead) {
  writeSounds(dir);
  const Bytes disk = image("s1000_hd_2parts");
  Bytes cardBytes(ahead * kOffsetSectorBytes, 0xA5);
  cardBytes.insert(cardBytes.end(), disk.begin(), disk.end());
  putBytes(path, cardBytes);
  struct stat was {};
  ASSERT_EQ(::stat(card.c_str(), &was), 0);
  const std::string offset = std::to_string(ahead);

  const CapturedRun imported =
      runIn(dir, {"-i", path, "--offset", offset, "--volume", "A/S1 VOL ONE", "/W", dir.file("one.wav"), "NEWONE"});
  ASSERT_EQ(imported.exit, 0) << imported.out << imported.err;
  const CapturedRun added = runIn(dir, {"-i", path, "--offset", offset, "--volume", "B/S1 PART B", "--add", dir.file("TWO.wav")});
  ASSERT_EQ(added.exit, 0) << added.out << added.err;
  const CapturedRun checked = runIn(dir, {"--check", "-i", path, "--offset", offset});
  EXPECT_EQ(checked.exit, 0) << checked.out;
  EXPECT_EQ(checked.out, "Disk is consistent\n");

  struct stat now {};
  ASSERT_EQ(::stat(card.c_str(), &now), 0);
  EXPECT_EQ(now.st_ino, was.st_ino) << "the card was replaced, not written in place";
  const Bytes after = getBytes(path, cardBytes.size());
  EXPECT_TRUE(std::equal(cardBytes.begin(), cardBytes.begin() + static_cast<std::ptrdiff_t>(ahead * kOffsetSectorBytes), after.begin()));
  const std::map<std::string, Bytes> before = filesOf(disk);
  const std::map<std::string, Bytes> files = filesOf(Bytes(after.begin() + static_cast<std::ptrdiff_t>(ahead * kOffsetSectorBytes), after.end()));
  for (const auto& [name, bytes] : before) EXPECT_TRUE(files.count(name) == 1 && files.at(name) == bytes) << name;
  EXPECT_EQ(files.size(), before.size() + 2);
  const std::tuple<const char*, const char*, int, std::vector<std::int16_t>> written[] = {
      {"A/S1 VOL ONE", "NEWONE", 22050, testing::testSamples(9000, 3)},
      {"B/S1 PART B", "TWO", 44100, testing::testSamples(100, 5)}};
  for (const auto& [volume, name, fs, samples] : written) {
    const std::string out = dir.file(std::string(name) + "-back.wav");
    const CapturedRun exported = runIn(dir, {"-i", path, "--offset", offset, "--volume", volume, name, out});
    ASSERT_EQ(exported.exit, 0) << exported.err;
    EXPECT_TRUE(testing::withoutTrailingChunks(readFile(out)) == testing::exportedWav(fs, samples)) << name;
  }
  // Nothing was made beside the card.
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) EXPECT_NE(e.path().filename().string()[0], '.');
}

TEST(InPlaceWrite, ADiskFurtherIntoItsFileIsWrittenWhereItLies) {
  TempDir dir;
  testing::writeFile(dir.file("card.img"), {});
  ASSERT_EQ(::truncate(dir.file("card.img").c_str(), static_cast<off_t>(3 * kOffsetSectorBytes + image("s1000_hd_2parts").size())), 0);
  writesInPlace(dir, dir.file("card.img"), dir.file("card.img"), 3);
}

TEST(InPlaceWrite, ABlockDeviceIsWrittenWhereTheDiskLies) {
  TempDir dir;
  testing::writeFile(dir.file("card.img"), image("s1000_hd_2parts"));
  const testing::LoopDevice loop(dir.file("card.img"), testing::LoopDevice::Access::ReadWrite);
  if (loop.path().empty()) GTEST_SKIP() << loop.why();
  writesInPlace(dir, dir.file("card.img"), loop.path(), 0);
}

// A hard disk in the raw sectors of a CD image or named by a cue sheet, and a device opened only
// for reading, take nothing.
TEST(InPlaceWrite, WhatCannotBeWrittenInPlaceIsLeftAsItWas) {
  TempDir dir;
  writeSounds(dir);
  const Bytes raw = testing::rawCdSectors(image("s1000_hd_2parts"), CdSectorForm::Mode1);
  testing::writeFile(dir.file("disk.bin"), raw);
  const CapturedRun refused = runIn(dir, {"-i", dir.file("disk.bin"), "--volume", "A/S1 VOL ONE", "/W", dir.file("TWO.wav"), "TWO"});
  EXPECT_EQ(refused.exit, 1);
  EXPECT_NE(refused.err.find("a disk in raw CD sectors is only read; nothing was written to it"), std::string::npos) << refused.err;
  EXPECT_TRUE(readFile(dir.file("disk.bin")) == raw);
  // A cue sheet naming a track of plain 2048-byte sectors: the sheet is no disk to publish.
  testing::writeFile(dir.file("plain.bin"), image("s1000_hd_2parts"));
  const std::string sheet = "FILE \"plain.bin\" BINARY\n  TRACK 01 MODE1/2048\n    INDEX 01 00:00:00\n";
  testing::writeFile(dir.file("plain.cue"), Bytes(sheet.begin(), sheet.end()));
  const CapturedRun viaSheet =
      runIn(dir, {"-i", dir.file("plain.cue"), "--volume", "A/S1 VOL ONE", "/W", dir.file("TWO.wav"), "TWO"});
  EXPECT_EQ(viaSheet.exit, 1);
  EXPECT_NE(viaSheet.err.find("a CD image named by its cue sheet is only read; nothing was written to it"), std::string::npos)
      << viaSheet.err;
  EXPECT_TRUE(readFile(dir.file("plain.bin")) == image("s1000_hd_2parts"));
  EXPECT_TRUE(readFile(dir.file("plain.cue")) == Bytes(sheet.begin(), sheet.end()));

  testing::writeFile(dir.file("card.img"), image("s1000_hd_2parts"));
  const testing::LoopDevice loop(dir.file("card.img"), testing::LoopDevice::Access::ReadOnly);
  if (loop.path().empty()) GTEST_SKIP() << loop.why();
  const CapturedRun protectedRun = runIn(dir, {"-i", loop.path(), "--volume", "A/S1 VOL ONE", "/W", dir.file("TWO.wav"), "TWO"});
  EXPECT_EQ(protectedRun.exit, 1);
  EXPECT_NE(protectedRun.err.find(loop.path() + ": the device is write-protected; nothing was written to it"), std::string::npos) << protectedRun.err;
  // Told as a floppy that is write-protected is told, not as a disk that does not read.
  EXPECT_NE(protectedRun.out.find("Disk write protected!"), std::string::npos) << protectedRun.out;
  const CapturedRun protectedJson = runIn(dir, {"--json", "-i", loop.path(), "--volume", "A/S1 VOL ONE", "--delete", "SINE"});
  EXPECT_EQ(protectedJson.exit, 1);
  EXPECT_NE(protectedJson.out.find("\"code\": \"write_failed\""), std::string::npos) << protectedJson.out;
  EXPECT_TRUE(readFile(dir.file("card.img")) == image("s1000_hd_2parts"));
}

// A damaged map that marks a directory's block free, of the volume written or of another of
// its partition: the check tells it, and an import, published whole or written in place, gives
// the block to no file, so that no record and no file is written over.
TEST(InPlaceWrite, ADirectoryBlockMarkedFreeIsGivenToNoFile) {
  struct Case {
    const char* what;
    const char* image;
    const char* volume;
    int block;  // in partition A, a directory's block, whose map entry is made free
    const char* found;
  };
  const Case cases[] = {
      {"the volume's own directory", "s1000_hd_2parts", "A/S1 VOL ONE", 3,
       "A/S1 VOL ONE: its directory block 3 is marked free in the map\n"},
      {"another volume's directory", "s1000_hd_2parts", "A/S1 VOL ONE", 4,
       "A/S1 VOL TWO: its directory block 4 is marked free in the map\n"},
      {"an S3000 directory's second block", "s3000_hd_dd", "A/S3 BEFORE DD", 4,
       "A/S3 BEFORE DD: its directory block 4 is marked free in the map\n"},
      {"another volume's directory, by the directory of a volume made", "s1000_hd_2parts", "A/NEW VOLUME", 4,
       "A/S1 VOL TWO: its directory block 4 is marked free in the map\n"},
  };
  for (const Case& c : cases) {
    for (const std::uint64_t ahead : {std::uint64_t{0}, std::uint64_t{3}}) {
      SCOPED_TRACE(std::string(c.what) + (ahead == 0 ? ", an image file" : ", in place at an offset"));
      TempDir dir;
      writeSounds(dir);
      Bytes disk = image(c.image);
      disk[kPartMap + 2 * static_cast<std::size_t>(c.block)] = 0;
      disk[kPartMap + 2 * static_cast<std::size_t>(c.block) + 1] = 0;
      ASSERT_EQ(checkLines(disk), c.found);
      Bytes card(ahead * kOffsetSectorBytes, 0xA5);
      card.insert(card.end(), disk.begin(), disk.end());
      testing::writeFile(dir.file("card.img"), card);
      const std::string offset = std::to_string(ahead);

      const CapturedRun imported =
          runIn(dir, {"-i", dir.file("card.img"), "--offset", offset, "--volume", c.volume, "/W", dir.file("one.wav"), "NEWONE"});
      ASSERT_EQ(imported.exit, 0) << imported.out << imported.err;
      const Bytes after = readFile(dir.file("card.img"));
      const Bytes written(after.begin() + static_cast<std::ptrdiff_t>(ahead * kOffsetSectorBytes), after.end());
      EXPECT_EQ(checkLines(written), c.found);
      const std::map<std::string, Bytes> files = filesOf(written);
      for (const auto& [name, bytes] : filesOf(disk)) EXPECT_TRUE(files.count(name) == 1 && files.at(name) == bytes) << name;
      const std::string out = dir.file("back.wav");
      const CapturedRun exported = runIn(dir, {"-i", dir.file("card.img"), "--offset", offset, "--volume", c.volume, "NEWONE", out});
      ASSERT_EQ(exported.exit, 0) << exported.err;
      EXPECT_TRUE(testing::withoutTrailingChunks(readFile(out)) == testing::exportedWav(22050, testing::testSamples(9000, 3)));
    }
  }
  // A volume emptied as an S3000 one, whose directory takes a second block.
  for (const std::uint64_t ahead : {std::uint64_t{0}, std::uint64_t{3}}) {
    SCOPED_TRACE(ahead == 0 ? "emptied in an image file" : "emptied in place at an offset");
    TempDir dir;
    Bytes disk = image("s1000_hd_2parts");
    disk[kPartMap + 2 * 4] = 0;
    disk[kPartMap + 2 * 4 + 1] = 0;
    Bytes card(ahead * kOffsetSectorBytes, 0xA5);
    card.insert(card.end(), disk.begin(), disk.end());
    testing::writeFile(dir.file("card.img"), card);
    const CapturedRun emptied = runIn(dir, {"-i", dir.file("card.img"), "--offset", std::to_string(ahead), "--volume",
                                          "A/S1 VOL ONE", "--format", "s3000", "EMPTIED"});
    ASSERT_EQ(emptied.exit, 0) << emptied.out << emptied.err;
    const Bytes after = readFile(dir.file("card.img"));
    const Bytes written(after.begin() + static_cast<std::ptrdiff_t>(ahead * kOffsetSectorBytes), after.end());
    EXPECT_EQ(checkLines(written), "A/S1 VOL TWO: its directory block 4 is marked free in the map\n");
    const std::map<std::string, Bytes> files = filesOf(written);
    for (const char* kept : {"A/S1 VOL TWO/NOISE", "B/S1 PART B/SQUARE"}) {
      EXPECT_TRUE(files.count(kept) == 1 && files.at(kept) == filesOf(disk).at(kept)) << kept;
    }
  }
}

// A disk shorter than its partition header says (a dump or a card cut short, a wrong offset):
// its map gives blocks that are not there, and no job writes into the partition, whether the
// free blocks it would take lie on the disk or past its end.
TEST(InPlaceWrite, APartitionPastTheEndOfTheDiskTakesNoWrite) {
  TempDir dir;
  writeSounds(dir);
  const std::vector<std::string> jobs[] = {
      {"--volume", "A/S1 VOL ONE", "/W", dir.file("one.wav"), "NEWONE"},
      {"--volume", "A/S1 VOL ONE", "--add", dir.file("TWO.wav")},
      {"--volume", "A/S1 VOL ONE", "--delete", "SINE"},
      {"--volume", "A/NEW VOLUME", "/W", dir.file("one.wav"), "NEWONE"},  // the volume made first
      {"--volume", "A/S1 VOL ONE", "--format", "s3000", "EMPTIED"},
  };
  // Partition A has 32 blocks, its files lie in blocks 3-9; cut after block 12, or block 9.
  for (const std::size_t blocks : {std::size_t{13}, std::size_t{10}}) {
    const Bytes whole = image("s1000_hd_2parts");
    const Bytes disk(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(blocks * kBlock));
    const std::string says = "partition A: 32 blocks from block 0 run past the end of the image (" +
                             std::to_string(blocks) + " blocks); nothing was written to it";
    for (const std::uint64_t ahead : {std::uint64_t{0}, std::uint64_t{3}}) {
      for (const std::vector<std::string>& job : jobs) {
        SCOPED_TRACE(job[1] + " " + job[2] + " on " + std::to_string(blocks) + " blocks " +
                     (ahead == 0 ? "of an image file" : "at an offset"));
        Bytes card(ahead * kOffsetSectorBytes, 0xA5);
        card.insert(card.end(), disk.begin(), disk.end());
        testing::writeFile(dir.file("card.img"), card);
        std::vector<std::string> args{"-i", dir.file("card.img"), "--offset", std::to_string(ahead)};
        args.insert(args.end(), job.begin(), job.end());
        const CapturedRun refused = runIn(dir, args);
        EXPECT_EQ(refused.exit, 1);
        EXPECT_NE(refused.err.find(says), std::string::npos) << refused.out << refused.err;
        EXPECT_TRUE(readFile(dir.file("card.img")) == card);
      }
    }
  }
}

// A replaced sample stays whole on a disk written in place until its record changes, so the new
// one needs room beside it: partition B has 11 free blocks and SQUARE one, and a SQUARE of 12
// blocks replaces it in an image file, published whole, but not in place, which says why.
TEST(InPlaceWrite, AReplacingImportInPlaceNeedsRoomBesideTheSampleItReplaces) {
  TempDir dir;
  testing::writeFile(dir.file("SQUARE.wav"), testing::wav16(32000, testing::testSamples(45031, 13)));
  struct Case {
    std::vector<std::string> job;
    const char* says;  // on the screen
    std::string why;   // on standard error
  };
  const Case cases[] = {
      {{"/W", dir.file("SQUARE.wav"), "SQUARE"}, "\nNot enough room on disk!\n",
       "tovix: " + dir.file("SQUARE.wav") + ": the sample takes 98304 bytes, 8192 more than are free (written in place, "
       "the disk keeps the sample it replaces whole until the new one is in)\n"},
      {{"--add", dir.file("SQUARE.wav")}, "\nNot enough room on disk: 8192 bytes more needed!\n",
       "tovix: written in place, the disk keeps the files they replace whole until the new ones are in\n"},
  };
  for (const Case& c : cases) {
    for (const std::uint64_t ahead : {std::uint64_t{0}, std::uint64_t{3}}) {
      SCOPED_TRACE(c.job[0] + (ahead == 0 ? " in an image file" : " in place at an offset"));
      Bytes card(ahead * kOffsetSectorBytes, 0xA5);
      const Bytes disk = image("s1000_hd_2parts");
      card.insert(card.end(), disk.begin(), disk.end());
      testing::writeFile(dir.file("card.img"), card);
      std::vector<std::string> args{"-i", dir.file("card.img"), "--offset", std::to_string(ahead), "--volume", "B/S1 PART B"};
      args.insert(args.end(), c.job.begin(), c.job.end());
      const CapturedRun imported = runIn(dir, args);
      if (ahead == 0) {
        EXPECT_EQ(imported.exit, 0) << imported.out << imported.err;
        continue;
      }
      EXPECT_EQ(imported.exit, 1);
      EXPECT_NE(imported.out.find(c.says), std::string::npos) << imported.out;
      EXPECT_EQ(imported.err, c.why);
      EXPECT_TRUE(readFile(dir.file("card.img")) == card);
    }
  }
}

// A disk that ends within its last block (a card 512 bytes short of its header's size): a
// sample whose last block falls there is not written, where it was written without its tail and
// read back with zeros; published or in place, every file there before stays, the disk whole.
TEST(InPlaceWrite, ABlockTheDiskHoldsInPartTakesNoWrite) {
  TempDir dir;
  // Partition B of 16 blocks holds SQUARE and 11 free blocks, the last of them cut by 512 bytes.
  testing::writeFile(dir.file("fill.wav"), testing::wav16(32000, testing::testSamples(44900, 17)));
  const Bytes whole = image("s1000_hd_2parts");
  const Bytes disk(whole.begin(), whole.end() - kOffsetSectorBytes);
  for (const std::uint64_t ahead : {std::uint64_t{0}, std::uint64_t{3}}) {
    SCOPED_TRACE(ahead == 0 ? "an image file" : "in place at an offset");
    Bytes card(ahead * kOffsetSectorBytes, 0xA5);
    card.insert(card.end(), disk.begin(), disk.end());
    testing::writeFile(dir.file("card.img"), card);
    const CapturedRun imported = runIn(dir, {"-i", dir.file("card.img"), "--offset", std::to_string(ahead), "--volume",
                                           "B/S1 PART B", "/W", dir.file("fill.wav"), "FILL"});
    EXPECT_EQ(imported.exit, 1) << imported.out;
    EXPECT_NE(imported.out.find("\nWrite error! \nSector not found!\n"), std::string::npos) << imported.out;
    const Bytes after = readFile(dir.file("card.img"));
    ASSERT_EQ(after.size(), card.size());
    const Bytes left(after.begin() + static_cast<std::ptrdiff_t>(ahead * kOffsetSectorBytes), after.end());
    EXPECT_EQ(checkLines(left), "");
    EXPECT_TRUE(filesOf(left) == filesOf(disk));
  }
}

// A partition `number` of the device open as `fd`, `start` and `bytes` into it, made through
// the kernel's partition ioctl and taken away again when it goes; where that cannot be, why().
class DevicePartition {
 public:
  DevicePartition(int fd, int number, long long start, long long bytes) : fd_(fd), number_(number) {
    blkpg_partition part{};
    part.start = start;
    part.length = bytes;
    part.pno = number;
    blkpg_ioctl_arg arg{};
    arg.op = BLKPG_ADD_PARTITION;
    arg.datalen = sizeof part;
    arg.data = &part;
    if (::ioctl(fd, BLKPG, &arg) != 0) why_ = std::string("no partition could be made: ") + std::strerror(errno);
  }
  ~DevicePartition() {
    if (!why_.empty()) return;
    blkpg_partition part{};
    part.pno = number_;
    blkpg_ioctl_arg arg{};
    arg.op = BLKPG_DEL_PARTITION;
    arg.datalen = sizeof part;
    arg.data = &part;
    ::ioctl(fd_, BLKPG, &arg);
  }
  DevicePartition(const DevicePartition&) = delete;
  DevicePartition& operator=(const DevicePartition&) = delete;

  const std::string& why() const { return why_; }

 private:
  int fd_;
  int number_;
  std::string why_;
};

// A device that the system holds (mounted, or claimed by another program), or of which it
// holds a partition (an SD card whose first partition is mounted while -i names the whole
// card), is refused before anything is written. The hold is an exclusive open, as a mount's.
TEST(InPlaceWrite, ADeviceTheSystemHoldsIsRefused) {
  TempDir dir;
  writeSounds(dir);
  // The disk 2048 sectors into a card whose first 1 MB is a partition of its own.
  Bytes card(2048 * kOffsetSectorBytes, 0);
  const Bytes disk = image("s1000_hd_2parts");
  card.insert(card.end(), disk.begin(), disk.end());
  testing::writeFile(dir.file("card.img"), card);
  const testing::LoopDevice loop(dir.file("card.img"), testing::LoopDevice::Access::ReadWrite);
  if (loop.path().empty()) GTEST_SKIP() << loop.why();
  const int device = ::open(loop.path().c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(device, 0);
  const DevicePartition first(device, 1, 0, 1 << 20);
  for (const bool partition : {false, true}) {
    if (partition && !first.why().empty()) GTEST_SKIP() << first.why();
    SCOPED_TRACE(partition ? "its partition held" : "the device held");
    const std::string held = partition ? loop.path() + "p1" : loop.path();
    const int hold = ::open(held.c_str(), O_RDONLY | O_EXCL | O_CLOEXEC);
    ASSERT_GE(hold, 0) << held << ": " << std::strerror(errno);
    const CapturedRun refused = runIn(dir, {"-i", loop.path(), "--offset", "2048", "--volume", "A/S1 VOL ONE", "/W",
                                          dir.file("one.wav"), "NEWONE"});
    const CapturedRun refusedJson =
        runIn(dir, {"--json", "-i", loop.path(), "--offset", "2048", "--volume", "A/S1 VOL ONE", "--delete", "SINE"});
    ::close(hold);
    EXPECT_EQ(refused.exit, 1);
    EXPECT_NE(refused.err.find(loop.path() + ": in use by the system (mounted, or a partition of it is); nothing was "
                                             "written to it"),
              std::string::npos)
        << refused.err;
    // Said as what it is, not as a disk whose sectors do not read.
    EXPECT_NE(refused.out.find("Disk is in use by the system: unmount it first!"), std::string::npos) << refused.out;
    EXPECT_EQ(refusedJson.exit, 1);
    EXPECT_NE(refusedJson.out.find("\"code\": \"disk_in_use\""), std::string::npos) << refusedJson.out;
    EXPECT_TRUE(readFile(dir.file("card.img")) == card);
  }
  // Let go, the device is written.
  const CapturedRun written = runIn(dir, {"-i", loop.path(), "--offset", "2048", "--volume", "A/S1 VOL ONE", "/W",
                                        dir.file("one.wav"), "NEWONE"});
  EXPECT_EQ(written.exit, 0) << written.out << written.err;
  ::close(device);
}

// A device has its own size: a format with --size, which makes a new image file of that size, is
// a command line that cannot be used on one, and the device is left as it was.
TEST(InPlaceWrite, AFormatWithSizeIsRefusedOnADevice) {
  TempDir dir;
  testing::writeFile(dir.file("card.img"), image("s1000_hd_2parts"));
  const testing::LoopDevice loop(dir.file("card.img"), testing::LoopDevice::Access::ReadWrite);
  if (loop.path().empty()) GTEST_SKIP() << loop.why();
  for (const bool json : {false, true}) {
    SCOPED_TRACE(json ? "--json" : "screen");
    std::vector<std::string> args = {"-i", loop.path(), "--format", "s1000", "NEW", "--size", "2M"};
    if (json) args.insert(args.begin(), "--json");
    const CapturedRun refused = runIn(dir, args);
    EXPECT_EQ(refused.exit, 2);
    EXPECT_NE(refused.err.find(loop.path() + " is a device, which has its own size: leave --size out"), std::string::npos)
        << refused.err;
    EXPECT_EQ(refused.out, "");
  }
  EXPECT_TRUE(readFile(dir.file("card.img")) == image("s1000_hd_2parts"));
}

const Job kJobs[] = {
    {"an import of a new sample", "s1000_hd_2parts", 'A', "S1 VOL ONE", Job::Kind::Import, {{"one.wav", "NEWONE"}},
     nullptr},
    {"an import over a fragmented sample", "s1000_hd_2parts", 'A', "S1 VOL ONE", Job::Kind::Import,
     {{"one.wav", "LONGFRAG"}}, "A/S1 VOL ONE/LONGFRAG"},
    {"--add of three samples, one over a sample there", "s3000_hd_dd", 'A', "S3 BEFORE DD", Job::Kind::Add,
     {{"TWO.wav", "TWO"}, {"THREE.wav", "THREE"}, {"SQUARE.wav", "SQUARE"}}, "A/S3 BEFORE DD/SQUARE"},
    {"the delete of a fragmented sample", "s1000_hd_2parts", 'A', "S1 VOL ONE", Job::Kind::Delete,
     {{"", "LONGFRAG"}}, "A/S1 VOL ONE/LONGFRAG"},
    // An S900 disk's map entries lie twice, in its map and in the copy behind its size field.
    {"an import over an S900 sample", "s900_hd", 'A', "S9 VOL ONE", Job::Kind::Import, {{"one.wav", "TRI"}},
     "A/S9 VOL ONE/TRI"},
    {"the delete of an S900 sample", "s900_hd", 'A', "S9 VOL TWO", Job::Kind::Delete, {{"", "SQUARE"}},
     "A/S9 VOL TWO/SQUARE"},
};

// On a disk `ahead` sectors into a card (a file, or a loop device over one), the job cut after
// each of its writes in turn, and once whole.
void cutAtEveryWrite(const Job& job, const TempDir& dir, const std::string& card, const std::string& path,
                     std::uint64_t ahead) {
  const Bytes disk = image(job.image);
  Bytes cardBytes(ahead * kOffsetSectorBytes, 0xA5);
  cardBytes.insert(cardBytes.end(), disk.begin(), disk.end());
  testing::writeFile(card, cardBytes);
  const auto diskOf = [&](const Bytes& bytes) { return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(ahead * kOffsetSectorBytes), bytes.end()); };

  // The whole job first: how many writes it makes, and what it leaves.
  long total = 0;
  std::set<std::uint32_t> written;
  {
    OpenedDisk opened = openDiskBlocks(path, ahead, kHardDiskBlockBytes, {DiskUse::For::Write, {}});
    ASSERT_TRUE(opened.blocks) << opened.why;
    ASSERT_TRUE(opened.blocks->writesInPlace());
    CutAfterWrites counted(*opened.blocks, LONG_MAX);
    const Outcome done = runJob(counted, job, dir);
    ASSERT_TRUE(succeeded(done)) << static_cast<int>(done.code);
    total = counted.writes();
    written = counted.written;
  }
  const Bytes whole = getBytes(path, cardBytes.size());
  ASSERT_TRUE(std::equal(cardBytes.begin(), cardBytes.begin() + static_cast<std::ptrdiff_t>(ahead * kOffsetSectorBytes),
                         whole.begin()));
  const std::map<std::string, Bytes> before = filesOf(disk);
  const std::map<std::string, Bytes> after = filesOf(diskOf(whole));
  int unused = -1;
  EXPECT_EQ(checkLines(diskOf(whole), &unused), "");
  EXPECT_EQ(unused, 0) << "the whole job leaves no block unused";
  for (const auto& [file, name] : job.samples) {
    const std::size_t left = job.kind == Job::Kind::Delete ? 0 : 1;
    EXPECT_EQ(after.count(std::string(1, job.partition) + "/" + job.volume + "/" + name), left) << name;
  }
  // Only the blocks the job changes are written: no block is written with the bytes it held.
  for (const std::uint32_t b : written) {
    EXPECT_FALSE(std::equal(disk.begin() + static_cast<std::ptrdiff_t>(b * kBlock),
                            disk.begin() + static_cast<std::ptrdiff_t>((b + 1) * kBlock),
                            whole.begin() + static_cast<std::ptrdiff_t>(ahead * kOffsetSectorBytes + b * kBlock)))
        << "block " << b << " written unchanged";
  }

  for (long landing = 1; landing < total; ++landing) {
    SCOPED_TRACE("cut after write " + std::to_string(landing) + " of " + std::to_string(total));
    putBytes(path, cardBytes);
    {
      OpenedDisk opened = openDiskBlocks(path, ahead, kHardDiskBlockBytes, {DiskUse::For::Write, {}});
      ASSERT_TRUE(opened.blocks) << opened.why;
      CutAfterWrites cut(*opened.blocks, landing);
      EXPECT_FALSE(succeeded(runJob(cut, job, dir)));
      EXPECT_EQ(cut.writes(), landing);
    }
    expectWhole(diskOf(getBytes(path, cardBytes.size())), before, after, job);
  }
}

TEST(InPlaceWrite, CutAfterEveryWriteOfAFileLeavesNoFileLost) {
  for (const Job& job : kJobs) {
    SCOPED_TRACE(job.what);
    TempDir dir;
    writeSounds(dir);
    cutAtEveryWrite(job, dir, dir.file("card.img"), dir.file("card.img"), 3);
  }
}

TEST(InPlaceWrite, CutAfterEveryWriteOnALoopDeviceLeavesNoFileLost) {
  TempDir probeDir;
  testing::writeFile(probeDir.file("probe.img"), Bytes(kBlock, 0));
  if (const testing::LoopDevice probe(probeDir.file("probe.img"), testing::LoopDevice::Access::ReadWrite);
      probe.path().empty()) {
    GTEST_SKIP() << probe.why();
  }
  for (const Job& job : kJobs) {
    SCOPED_TRACE(job.what);
    TempDir dir;
    writeSounds(dir);
    const Bytes disk = image(job.image);
    testing::writeFile(dir.file("card.img"), disk);
    const testing::LoopDevice loop(dir.file("card.img"), testing::LoopDevice::Access::ReadWrite);
    ASSERT_FALSE(loop.path().empty()) << loop.why();
    cutAtEveryWrite(job, dir, dir.file("card.img"), loop.path(), 0);
  }
}

// The writes between two syncs may reach a medium in any order: a cut among them that leaves
// the last of them and not the first leaves the disk whole as well.
TEST(InPlaceWrite, CutAmongTheWritesOfAStepInAnyOrderLeavesNoFileLost) {
  for (const Job& job : kJobs) {
    SCOPED_TRACE(job.what);
    TempDir dir;
    writeSounds(dir);
    const Bytes disk = image(job.image);
    SteppedWrites stepped(disk);
    ASSERT_TRUE(succeeded(runJob(stepped, job, dir)));
    Bytes whole = disk;
    for (const SteppedWrites::Write& w : stepped.writes) std::copy(w.bytes.begin(), w.bytes.end(), whole.begin() + static_cast<std::ptrdiff_t>(w.block * kBlock));
    const std::map<std::string, Bytes> before = filesOf(disk);
    const std::map<std::string, Bytes> after = filesOf(whole);
    const std::size_t total = stepped.writes.size();
    for (std::size_t landed = 1; landed < total; ++landed) {
      SCOPED_TRACE("cut after " + std::to_string(landed) + " of " + std::to_string(total) + " writes");
      // Every step before the one cut, and of that one its last writes, as many as landed.
      const int cutStep = stepped.writes[landed - 1].step;
      const auto first = static_cast<std::size_t>(std::find_if(stepped.writes.begin(), stepped.writes.end(), [&](const auto& w) { return w.step == cutStep; }) - stepped.writes.begin());
      std::size_t end = first;
      while (end < total && stepped.writes[end].step == cutStep) ++end;
      Bytes cut = disk;
      for (std::size_t k = 0; k < total; ++k) {
        const bool lands = k < first || (k < end && k >= end - (landed - first));
        const SteppedWrites::Write& w = stepped.writes[k];
        if (lands) std::copy(w.bytes.begin(), w.bytes.end(), cut.begin() + static_cast<std::ptrdiff_t>(w.block * kBlock));
      }
      expectWhole(cut, before, after, job);
    }
  }
}

}  // namespace
}  // namespace tovix
