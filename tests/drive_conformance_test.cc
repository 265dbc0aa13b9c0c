// The same rows for every drive, at every layout it takes, both as the drive itself (sectors
// of a track side) and under the block device, as the numbered blocks the file system sees: the
// disk reads as it holds, a read off the disk (or across a track side, where the drive does not
// split it) fails with 04h, a buffer too short is refused. Drives that write add: what was
// written reads back at the first, middle and last block and on both sides of a track side's
// end, before the flush and after it and in the next run; a write off the disk fails and changes
// nothing; writes reach the medium by the flush. Drives that can hold them add the rows of a
// block that does not read and of write protection, and the image files those of a file written
// only at the flush, and whole. The numbered blocks of the hard disks, in memory, in a file, in
// a file behind an offset and in the raw sectors of a CD image, run the reading rows.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "floppy/block_device.h"
#include "floppy/floppy_drive.h"
#include "floppy/hfe_image.h"
#include "floppy/image_drive.h"
#include "floppy/memory_drive.h"
#include "floppy/numbered_blocks.h"
#include "floppy/open_disk.h"
#include "support/raw_cd.h"
#include "support/simulated_floppy.h"
#include "support/temp_dir.h"

namespace tovix {
namespace {

using testing::readFile;
using testing::TempDir;
using testing::writeFile;

using Bytes = std::vector<std::uint8_t>;

// What every drive answers for blocks it does not have, as a floppy controller does for a sector
// it does not find.
constexpr Status kOutside = status::kSectorNotFound;

// The shape of a disk as numbered blocks.
struct Layout {
  const char* name;
  int blockBytes;
  long blocks;
  int perTrackSide;  // blocks on one track side; a transfer keeps to one
};
constexpr Layout kHighDensity{"HD", kBlockSize, 1600, 10};
constexpr Layout kDoubleDensity{"DD", kBlockSize, 800, 5};
// A small hard disk of 8192-byte blocks, which has no track sides.
constexpr Layout kHardDisk{"8K", 8192, 48, 0};

// What a factory puts on the medium before the drive is made.
struct Disk {
  Bytes bytes;                     // every block, in order
  std::optional<long> unreadable;  // a block whose data do not read (a CRC error), its bytes kept
  bool writeProtected = false;
};

// A drive as the rows see it: numbered blocks of the layout's size.
class DriveUnderTest {
 public:
  virtual ~DriveUnderTest() = default;
  virtual Status read(long block, int count, std::span<std::uint8_t> data) = 0;
  virtual Status write(long block, int count, std::span<const std::uint8_t> data) = 0;
  virtual Status flush() = 0;
  // The drive goes without its flush, as when a run stops; the medium stays.
  virtual void drop() = 0;
  // The next run's drive over the same medium (after a drop, or in place of the drive there is).
  virtual void reopen() = 0;
  // The blocks as the medium holds them now: the image file, the disk in the floppy drive.
  virtual Bytes medium() const = 0;
  // The image file, of a drive that is one.
  virtual std::string imageFile() const { return {}; }
};

constexpr DiskParams kAkai = DiskParams::akai();

Density densityOf(const Layout& layout) { return layout.perTrackSide == 5 ? Density::Double : Density::High; }
MediumShape shapeOf(const Layout& layout) { return {layout.perTrackSide, layout.blockBytes}; }

// A drive of floppy sectors, addressed as the block device addresses them: block N at the
// density of its disk, with the tool's sectors.
class SectorDriveUnderTest : public DriveUnderTest {
 public:
  explicit SectorDriveUnderTest(const Layout& layout) : density_(densityOf(layout)) {}
  Status read(long block, int count, std::span<std::uint8_t> data) override {
    return drive().read(blockAddress(static_cast<int>(block), density_), count, kAkai, data);
  }
  Status write(long block, int count, std::span<const std::uint8_t> data) override {
    return drive().write(blockAddress(static_cast<int>(block), density_), count, kAkai, data);
  }
  Status flush() override { return drive().flush(); }
  // The drive itself, for a block device over it.
  virtual Drive& drive() = 0;

 protected:
  Density density() const { return density_; }

 private:
  Density density_;
};

std::vector<Status> statusesOf(const Layout& layout, const Disk& disk) {
  std::vector<Status> statuses;
  if (!disk.unreadable) return statuses;
  statuses.assign(static_cast<std::size_t>(layout.blocks), status::kOk);
  statuses[static_cast<std::size_t>(*disk.unreadable)] = status::kUncorrectableRead;
  return statuses;
}

class MemoryUnderTest : public SectorDriveUnderTest {
 public:
  MemoryUnderTest(const Layout& layout, const Disk& disk, const std::string&)
      : SectorDriveUnderTest(layout),
        drive_(std::make_unique<MemoryDrive>(shapeOf(layout), disk.bytes, statusesOf(layout, disk))) {}
  // The drive is its medium.
  void drop() override {}
  void reopen() override {
    drive_ = std::make_unique<MemoryDrive>(drive_->shape(), drive_->bytes(), drive_->statuses());
  }
  Bytes medium() const override { return drive_->bytes(); }

  Drive& drive() override { return *drive_; }


 private:
  std::unique_ptr<MemoryDrive> drive_;
};

// An image file as a writing run opens it.
class ImageUnderTest : public SectorDriveUnderTest {
 public:
  ImageUnderTest(const Layout& layout, std::string path) : SectorDriveUnderTest(layout), path_(std::move(path)) {}
  void drop() override { drive_.reset(); }
  void reopen() override {
    drive_.reset();
    drive_ = std::make_unique<ImageDrive>(path_, DriveAccess::Write);
  }
  std::string imageFile() const override { return path_; }

  Drive& drive() override { return *drive_; }


 private:
  std::string path_;
  std::unique_ptr<ImageDrive> drive_;
};

void protectIf(const Disk& disk, const std::string& path) {
  // No write bit stands for the write-protect tab.
  if (disk.writeProtected) {
    EXPECT_EQ(::chmod(path.c_str(), 0444), 0);
  }
}

class RawImageUnderTest : public ImageUnderTest {
 public:
  RawImageUnderTest(const Layout& layout, const Disk& disk, const std::string& folder)
      : ImageUnderTest(layout, folder + "/disk.img") {
    writeFile(imageFile(), disk.bytes);
    protectIf(disk, imageFile());
    reopen();
  }
  Bytes medium() const override { return readFile(imageFile()); }
};

class HfeImageUnderTest : public ImageUnderTest {
 public:
  HfeImageUnderTest(const Layout& layout, const Disk& disk, const std::string& folder)
      : ImageUnderTest(layout, folder + "/disk.hfe") {
    writeFile(imageFile(), encodeHfe(disk.bytes, shapeOf(layout), statusesOf(layout, disk)));
    protectIf(disk, imageFile());
    reopen();
  }
  Bytes medium() const override {
    MediumShape shape{};
    Bytes sectors;
    std::vector<Status> statuses;
    EXPECT_TRUE(decodeHfe(readFile(imageFile()), shape, sectors, statuses)) << imageFile();
    return sectors;
  }
};

// The PC's floppy drive over a simulated drive with the disk in it.
class FloppyUnderTest : public SectorDriveUnderTest {
 public:
  FloppyUnderTest(const Layout& layout, const Disk& disk, const std::string&) : SectorDriveUnderTest(layout) {
    device_.insert(density() == Density::High ? testing::DiskKind::AkaiHigh : testing::DiskKind::AkaiDouble,
                   disk.bytes, disk.writeProtected);
    if (disk.unreadable) {
      const SectorAddress at = blockAddress(static_cast<int>(*disk.unreadable), density());
      device_.setUnreadable(at.cylinder, at.head, at.sector);
    }
    reopen();
  }
  void drop() override { drive_.reset(); }
  // As a run begins: the set-up, and a first read, which meets the change of a disk just put in
  // and finds the density.
  void reopen() override {
    drive_.reset();
    drive_ = std::make_unique<FloppyDrive>(device_, "/dev/fd0");
    EXPECT_EQ(drive_->reset(kAkai), status::kOk);
    Bytes block(kBlockSize);
    Status first = drive_->read({0, 0, 1}, 1, kAkai, block);
    if (first == status::kDiskChanged) first = drive_->read({0, 0, 1}, 1, kAkai, block);
    EXPECT_EQ(first, status::kOk);
  }
  Bytes medium() const override { return device_.contents(); }

  Drive& drive() override { return *drive_; }


 private:
  testing::SimulatedFloppy device_;
  std::unique_ptr<FloppyDrive> drive_;
};

// A disk of numbered blocks, the face the file system sees: a transfer is the blocks its buffer
// holds.
class NumberedUnderTest : public DriveUnderTest {
 public:
  Status read(long block, int count, std::span<std::uint8_t> data) override {
    return blocks().read(static_cast<std::uint32_t>(block), first(data, count));
  }
  Status write(long block, int count, std::span<const std::uint8_t> data) override {
    return blocks().write(static_cast<std::uint32_t>(block), first(data, count));
  }
  Status flush() override { return blocks().flush(); }

 protected:
  virtual NumberedBlocks& blocks() = 0;

 private:
  // The bytes of `count` blocks, or all of a buffer too short for them.
  template <typename T>
  std::span<T> first(std::span<T> data, int count) {
    const std::size_t bytes = static_cast<std::size_t>(count) * static_cast<std::size_t>(blocks().blockBytes());
    return data.size() > bytes ? data.first(bytes) : data;
  }
};

// A floppy drive's disk as the file system sees it: the block device over the drive, at the
// density its probe finds.
class BlockDeviceUnderTest : public NumberedUnderTest {
 public:
  explicit BlockDeviceUnderTest(std::unique_ptr<SectorDriveUnderTest> drive) : drive_(std::move(drive)) { load(); }
  void drop() override {
    device_.reset();
    drive_->drop();
  }
  void reopen() override {
    device_.reset();
    drive_->reopen();
    load();
  }
  Bytes medium() const override { return drive_->medium(); }
  std::string imageFile() const override { return drive_->imageFile(); }

 protected:
  NumberedBlocks& blocks() override { return *device_; }

 private:
  // As a load begins: the set-up, then the density probe.
  void load() {
    device_ = std::make_unique<BlockDevice>(drive_->drive());
    EXPECT_EQ(device_->setUp(), status::kOk);
    EXPECT_EQ(device_->find().outcome, BlocksFound::Outcome::Found);
  }

  std::unique_ptr<SectorDriveUnderTest> drive_;
  std::unique_ptr<BlockDevice> device_;
};

class MemoryBlocksUnderTest : public NumberedUnderTest {
 public:
  MemoryBlocksUnderTest(const Layout& layout, const Disk& disk, const std::string&)
      : bytes_(disk.bytes), layout_(layout), blocks_(std::make_unique<MemoryBlocks>(bytes_, layout.blockBytes)) {}
  void drop() override {}
  void reopen() override { blocks_ = std::make_unique<MemoryBlocks>(bytes_, layout_.blockBytes); }
  Bytes medium() const override { return bytes_; }

 protected:
  NumberedBlocks& blocks() override { return *blocks_; }

 private:
  Bytes bytes_;
  Layout layout_;
  std::unique_ptr<MemoryBlocks> blocks_;
};

class FileBlocksUnderTest : public NumberedUnderTest {
 public:
  FileBlocksUnderTest(const Layout& layout, const Disk& disk, const std::string& folder)
      : path_(folder + "/disk.hda"), layout_(layout) {
    writeFile(path_, disk.bytes);
    reopen();
  }
  void drop() override { blocks_.reset(); }
  void reopen() override {
    blocks_.reset();
    blocks_ = std::make_unique<FileBlocks>(path_, layout_.blockBytes);
    EXPECT_TRUE(blocks_->isOpen()) << blocks_->why();
  }
  Bytes medium() const override { return readFile(path_); }

 protected:
  NumberedBlocks& blocks() override { return *blocks_; }

 private:
  std::string path_;
  Layout layout_;
  std::unique_ptr<FileBlocks> blocks_;
};

// A disk as openDiskBlocks finds it in a file: behind 3 sectors of 512 bytes that are no disk,
// reached with an offset (read, or opened to be written in place), or in the raw 2352-byte
// sectors of a CD image.
class OpenedDiskUnderTest : public NumberedUnderTest {
 public:
  enum class Form { BehindAnOffset, WrittenBehindAnOffset, RawCdSectors };
  static constexpr std::size_t kAhead = 3 * kOffsetSectorBytes;

  OpenedDiskUnderTest(const Layout& layout, const Disk& disk, const std::string& folder, Form form)
      : path_(folder + "/card.img"), layout_(layout), form_(form) {
    Bytes file = disk.bytes;
    if (form == Form::RawCdSectors) file = testing::rawCdSectors(disk.bytes, CdSectorForm::Mode1);
    if (form != Form::RawCdSectors) file.insert(file.begin(), kAhead, 0xA5);
    writeFile(path_, file);
    reopen();
  }
  void drop() override { disk_ = {}; }
  void reopen() override {
    disk_ = {};
    const DiskUse use{form_ == Form::WrittenBehindAnOffset ? DiskUse::For::Write : DiskUse::For::Read, {}};
    disk_ = openDiskBlocks(path_, form_ != Form::RawCdSectors ? kAhead / kOffsetSectorBytes : 0, layout_.blockBytes, use);
    EXPECT_TRUE(disk_.blocks) << disk_.why;
    EXPECT_EQ(disk_.storage, form_ == Form::RawCdSectors ? DiskStorage::RawCd : DiskStorage::Image);
  }
  Bytes medium() const override {
    const Bytes file = readFile(path_);
    if (form_ == Form::RawCdSectors) return testing::dataOfRawCdSectors(file, CdSectorForm::Mode1);
    return Bytes(file.begin() + kAhead, file.end());
  }

 protected:
  NumberedBlocks& blocks() override { return *disk_.blocks; }

 private:
  std::string path_;
  Layout layout_;
  Form form_;
  OpenedDisk disk_;
};

template <OpenedDiskUnderTest::Form form>
std::unique_ptr<DriveUnderTest> openedAs(const Layout& layout, const Disk& disk, const std::string& folder) {
  return std::make_unique<OpenedDiskUnderTest>(layout, disk, folder, form);
}

// A kind of drive: the layouts it takes, what it can hold, and how one is made over a disk.
struct DriveKind {
  const char* name;
  std::vector<Layout> layouts;
  // What a read or write answers whose buffer is too short for it.
  Status shortBuffer = status::kInvalidCommand;
  bool writes = false;           // it takes writes and a flush
  bool splitsTrackSides = false; // a transfer across a track side's end is split, not refused
  // A write that runs over the end of the disk writes the blocks before the end, and then fails.
  bool writesUpToTheEnd = false;
  bool holdsUnreadable = false;  // a block that does not read
  bool protectable = false;      // a write-protected disk
  bool imageFile = false;        // a file written only at the flush, and replaced whole
  std::unique_ptr<DriveUnderTest> (*make)(const Layout&, const Disk&, const std::string& folder) = nullptr;
};

template <typename T>
std::unique_ptr<DriveUnderTest> made(const Layout& layout, const Disk& disk, const std::string& folder) {
  return std::make_unique<T>(layout, disk, folder);
}
// The same drive under the block device.
template <typename T>
std::unique_ptr<DriveUnderTest> underBlocks(const Layout& layout, const Disk& disk, const std::string& folder) {
  return std::make_unique<BlockDeviceUnderTest>(std::make_unique<T>(layout, disk, folder));
}

// The drives the rows run on. A new kind of disk is one entry more: a hard-disk image that takes
// writes is one with the layout of 8192-byte blocks, over a DriveUnderTest of its numbered
// blocks, as the reading ones below are.
const std::vector<DriveKind>& driveKinds() {
  static const std::vector<DriveKind> kinds{
      {.name = "Memory", .layouts = {kHighDensity, kDoubleDensity}, .writes = true, .holdsUnreadable = true,
       .make = made<MemoryUnderTest>},
      {.name = "RawImage", .layouts = {kHighDensity, kDoubleDensity}, .writes = true, .protectable = true,
       .imageFile = true, .make = made<RawImageUnderTest>},
      {.name = "HfeImage", .layouts = {kHighDensity, kDoubleDensity}, .writes = true, .holdsUnreadable = true,
       .protectable = true, .imageFile = true, .make = made<HfeImageUnderTest>},
      {.name = "SimulatedFloppy", .layouts = {kHighDensity, kDoubleDensity}, .writes = true,
       .holdsUnreadable = true, .protectable = true, .make = made<FloppyUnderTest>},
      // The same drives as numbered blocks. A write there that runs over the end of the disk
      // writes the blocks before it, where the drives (and a partition) refuse it whole.
      {.name = "BlocksOfMemory", .layouts = {kHighDensity, kDoubleDensity}, .writes = true,
       .splitsTrackSides = true, .writesUpToTheEnd = true, .holdsUnreadable = true,
       .make = underBlocks<MemoryUnderTest>},
      {.name = "BlocksOfRawImage", .layouts = {kHighDensity, kDoubleDensity}, .writes = true,
       .splitsTrackSides = true, .writesUpToTheEnd = true, .protectable = true, .imageFile = true,
       .make = underBlocks<RawImageUnderTest>},
      {.name = "BlocksOfHfeImage", .layouts = {kHighDensity, kDoubleDensity}, .writes = true,
       .splitsTrackSides = true, .writesUpToTheEnd = true, .holdsUnreadable = true, .protectable = true,
       .imageFile = true, .make = underBlocks<HfeImageUnderTest>},
      {.name = "BlocksOfSimulatedFloppy", .layouts = {kHighDensity, kDoubleDensity}, .writes = true,
       .splitsTrackSides = true, .writesUpToTheEnd = true, .holdsUnreadable = true, .protectable = true,
       .make = underBlocks<FloppyUnderTest>},
      // They answer 04h for a buffer of no whole blocks, where the block device answers 01h.
      // Read only but for the disk written in place.
      {.name = "MemoryBlocks", .layouts = {kHardDisk}, .shortBuffer = status::kSectorNotFound,
       .make = made<MemoryBlocksUnderTest>},
      {.name = "FileBlocks", .layouts = {kHardDisk}, .shortBuffer = status::kSectorNotFound,
       .make = made<FileBlocksUnderTest>},
      {.name = "OffsetBlocks", .layouts = {kHardDisk}, .shortBuffer = status::kSectorNotFound,
       .make = openedAs<OpenedDiskUnderTest::Form::BehindAnOffset>},
      {.name = "InPlaceBlocks", .layouts = {kHardDisk}, .shortBuffer = status::kSectorNotFound, .writes = true,
       .make = openedAs<OpenedDiskUnderTest::Form::WrittenBehindAnOffset>},
      {.name = "RawCdBlocks", .layouts = {kHardDisk}, .shortBuffer = status::kSectorNotFound,
       .make = openedAs<OpenedDiskUnderTest::Form::RawCdSectors>},
  };
  return kinds;
}

struct Case {
  const DriveKind* kind;
  Layout layout;
};

std::vector<Case> casesOf(bool (*wanted)(const DriveKind&)) {
  std::vector<Case> cases;
  for (const DriveKind& kind : driveKinds()) {
    if (!wanted(kind)) continue;
    for (const Layout& layout : kind.layouts) cases.push_back({&kind, layout});
  }
  return cases;
}

void PrintTo(const Case& c, std::ostream* out) { *out << c.kind->name << " " << c.layout.name; }

std::string caseName(const ::testing::TestParamInfo<Case>& info) {
  return std::string(info.param.kind->name) + info.param.layout.name;
}

// Every block different, and every byte of a block.
Bytes patterned(std::size_t bytes, unsigned seed, int blockBytes) {
  Bytes v(bytes);
  for (std::size_t i = 0; i < bytes; ++i) {
    v[i] = static_cast<std::uint8_t>(seed + i * 13 + i / static_cast<std::size_t>(blockBytes) * 7);
  }
  return v;
}

// The first block where two disks differ, or -1.
long firstDifference(const Bytes& got, const Bytes& expected, int blockBytes) {
  if (got.size() != expected.size()) return static_cast<long>(std::min(got.size(), expected.size()) / blockBytes);
  const auto at = std::mismatch(got.begin(), got.end(), expected.begin());
  return at.first == got.end() ? -1 : static_cast<long>((at.first - got.begin()) / blockBytes);
}

class DriveConformance : public ::testing::TestWithParam<Case> {
 protected:
  const Layout& layout() const { return GetParam().layout; }
  long blocks() const { return layout().blocks; }
  bool hasTrackSides() const { return layout().perTrackSide > 0; }
  bool splitsTrackSides() const { return GetParam().kind->splitsTrackSides; }
  // The blocks of a track side, the most a transfer takes; on a disk without track sides, a run
  // of four.
  int perSide() const { return hasTrackSides() ? layout().perTrackSide : 4; }
  std::size_t bytesOf(long count) const { return static_cast<std::size_t>(count) * layout().blockBytes; }
  long middle() const { return blocks() / 2 + 3; }

  Disk patternedDisk() const {
    Disk disk;
    disk.bytes = patterned(bytesOf(blocks()), 1, layout().blockBytes);
    return disk;
  }
  std::unique_ptr<DriveUnderTest> make(const Disk& disk) const {
    return GetParam().kind->make(layout(), disk, dir.path().string());
  }

  Bytes blockData(int count, unsigned seed) const { return patterned(bytesOf(count), seed, layout().blockBytes); }
  static void put(Bytes& disk, long block, const Bytes& data, int blockBytes) {
    std::copy(data.begin(), data.end(), disk.begin() + static_cast<std::ptrdiff_t>(block) * blockBytes);
  }
  Bytes blocksOf(const Bytes& disk, long block, int count) const {
    const auto from = disk.begin() + static_cast<std::ptrdiff_t>(bytesOf(block));
    return {from, from + static_cast<std::ptrdiff_t>(bytesOf(count))};
  }

  // The whole disk through the drive, a track side a read.
  Bytes readAll(DriveUnderTest& drive) const {
    Bytes all(bytesOf(blocks()));
    for (long block = 0; block < blocks(); block += perSide()) {
      const std::span<std::uint8_t> side(all.data() + bytesOf(block), bytesOf(perSide()));
      EXPECT_EQ(drive.read(block, perSide(), side), status::kOk) << "block " << block;
    }
    return all;
  }
  void expectDisk(const Bytes& got, const Bytes& expected, const char* what) const {
    EXPECT_EQ(firstDifference(got, expected, layout().blockBytes), -1) << what << ": the first block that differs";
  }

  struct Transfer {
    long block;
    int count;
  };
  // Past the end, far past it, running over it, and across the end of a track side, where the
  // drive does not split a transfer there.
  std::vector<Transfer> outside() const {
    std::vector<Transfer> transfers{{blocks(), 1}, {blocks() + perSide() * 3, 1}, {blocks() - 1, 2}};
    if (hasTrackSides() && !splitsTrackSides()) {
      transfers.push_back({perSide() - 1, 2});
      transfers.push_back({perSide() * 40 + 1, perSide()});
    }
    return transfers;
  }

  TempDir dir;
};

// The first, middle and last block alone, a whole track side, and the whole disk.
using DriveReads = DriveConformance;

TEST_P(DriveReads, TheDiskReadsAsItHolds) {
  const Disk disk = patternedDisk();
  const auto drive = make(disk);
  struct Transfer {
    long block;
    int count;
  };
  std::vector<Transfer> reads{{0, 1}, {middle(), 1}, {blocks() - 1, 1}, {perSide() * 8, perSide()}};
  if (splitsTrackSides()) reads.push_back({perSide() * 3 - 2, perSide()});  // over a track side's end
  for (const Transfer& t : reads) {
    SCOPED_TRACE(::testing::Message() << "block " << t.block << ", " << t.count << " blocks");
    Bytes data(bytesOf(t.count), 0xEE);
    ASSERT_EQ(drive->read(t.block, t.count, data), status::kOk);
    EXPECT_TRUE(data == blocksOf(disk.bytes, t.block, t.count));
  }
  expectDisk(readAll(*drive), disk.bytes, "read");
}

// Past the end, far past it, running over it, and across the end of a track side: each read
// fails with 04h, and the drive reads on as before.
TEST_P(DriveReads, ReadsOffTheDiskOrAcrossATrackSideFail) {
  const Disk disk = patternedDisk();
  const auto drive = make(disk);
  for (const Transfer& t : outside()) {
    SCOPED_TRACE(::testing::Message() << "block " << t.block << ", " << t.count << " blocks");
    Bytes data(bytesOf(t.count));
    EXPECT_EQ(drive->read(t.block, t.count, data), kOutside);
  }
  Bytes one(bytesOf(1));
  ASSERT_EQ(drive->read(middle(), 1, one), status::kOk);
  EXPECT_TRUE(one == blocksOf(disk.bytes, middle(), 1));
}

// A buffer that holds less than the block of a read is refused, not run past, and nothing is
// read into it.
TEST_P(DriveReads, ABufferTooShortIsRefused) {
  const Disk disk = patternedDisk();
  const auto drive = make(disk);
  Bytes buffer(bytesOf(1), 0xEE);
  EXPECT_EQ(drive->read(perSide(), 1, std::span(buffer).first(bytesOf(1) - 1)), GetParam().kind->shortBuffer);
  EXPECT_TRUE(buffer == Bytes(bytesOf(1), 0xEE)) << "nothing read into it";
}

INSTANTIATE_TEST_SUITE_P(Drives, DriveReads, ::testing::ValuesIn(casesOf([](const DriveKind&) { return true; })),
                         caseName);

using DriveWrites = DriveConformance;

// Writes at the first, middle and last block, at the blocks on both sides of a track side's end
// and of a whole track side, each read back at once; then the whole disk before the flush, after
// it, on the medium and in the next run.
TEST_P(DriveWrites, WhatWasWrittenReadsBackBeforeAndAfterTheFlush) {
  const Disk disk = patternedDisk();
  const auto drive = make(disk);
  Bytes expected = disk.bytes;
  std::vector<Transfer> writes{{0, 1},
                               {middle(), 1},
                               {blocks() - 1, 1},
                               {perSide() * 5 - 1, 1},
                               {perSide() * 5, 1},
                               {perSide() * 8, perSide()}};
  if (splitsTrackSides()) writes.push_back({perSide() * 11 - 1, 3});  // over a track side's end
  unsigned seed = 40;
  for (const Transfer& w : writes) {
    SCOPED_TRACE(::testing::Message() << "block " << w.block << ", " << w.count << " blocks");
    const Bytes data = blockData(w.count, seed++);
    ASSERT_EQ(drive->write(w.block, w.count, data), status::kOk);
    put(expected, w.block, data, layout().blockBytes);
    Bytes back(data.size());
    ASSERT_EQ(drive->read(w.block, w.count, back), status::kOk);
    EXPECT_TRUE(back == data);
  }
  expectDisk(readAll(*drive), expected, "read before the flush");
  ASSERT_EQ(drive->flush(), status::kOk);
  expectDisk(readAll(*drive), expected, "read after the flush");
  expectDisk(drive->medium(), expected, "the medium after the flush");
  drive->reopen();
  expectDisk(readAll(*drive), expected, "read in the next run");
}

// The transfers of the reading row, and a buffer too short, as writes: each fails and the disk
// stays as it was (but for the blocks before the end, where the drive writes those). The drive
// then writes as before (after a read, as in a run: a floppy drive finds the density again by it).
TEST_P(DriveWrites, WritesOffTheDiskOrFromAShortBufferFailAndChangeNothing) {
  const Disk disk = patternedDisk();
  const auto drive = make(disk);
  Bytes afterFailures = disk.bytes;
  for (const Transfer& t : outside()) {
    SCOPED_TRACE(::testing::Message() << "block " << t.block << ", " << t.count << " blocks");
    const Bytes data = blockData(t.count, 9);
    EXPECT_EQ(drive->write(t.block, t.count, data), kOutside);
    if (GetParam().kind->writesUpToTheEnd && t.block < blocks()) {
      put(afterFailures, t.block, blocksOf(data, 0, static_cast<int>(blocks() - t.block)), layout().blockBytes);
    }
  }
  const Bytes two = blockData(2, 10);
  EXPECT_EQ(drive->write(perSide(), 2, std::span(two).first(bytesOf(2) - 1)), GetParam().kind->shortBuffer);
  ASSERT_EQ(drive->flush(), status::kOk);
  expectDisk(drive->medium(), afterFailures, "the medium after the failed writes");

  Bytes one(bytesOf(1));
  ASSERT_EQ(drive->read(middle(), 1, one), status::kOk);
  const Bytes data = blockData(1, 77);
  ASSERT_EQ(drive->write(3, 1, data), status::kOk);
  ASSERT_EQ(drive->flush(), status::kOk);
  put(afterFailures, 3, data, layout().blockBytes);
  expectDisk(drive->medium(), afterFailures, "the medium");
}

INSTANTIATE_TEST_SUITE_P(Drives, DriveWrites, ::testing::ValuesIn(casesOf([](const DriveKind& k) { return k.writes; })),
                         caseName);

// A block that does not read fails a read of it, alone or in its track side, while its
// neighbours read; it stays so through the flush of other writes and into the next run, and a
// write lays it down anew.
using UnreadableBlock = DriveConformance;

TEST_P(UnreadableBlock, FailsItsReadsUntilItIsWritten) {
  Disk disk = patternedDisk();
  const long bad = perSide() * 7 + 2;
  disk.unreadable = bad;
  const auto drive = make(disk);
  // A CRC error: an image keeps 10h; the kernel's floppy driver tells no more than that the
  // sector did not read (04h).
  const auto unread = [](Status st) { return st == status::kUncorrectableRead || st == status::kSectorNotFound; };

  Bytes one(bytesOf(1));
  Bytes side(bytesOf(perSide()));
  EXPECT_PRED1(unread, drive->read(bad, 1, one));
  EXPECT_PRED1(unread, drive->read(bad - 2, perSide(), side));
  for (const long neighbour : {bad - 1, bad + 1}) {
    ASSERT_EQ(drive->read(neighbour, 1, one), status::kOk) << "block " << neighbour;
    EXPECT_EQ(one, blocksOf(disk.bytes, neighbour, 1)) << "block " << neighbour;
  }

  const Bytes elsewhere = blockData(1, 60);
  ASSERT_EQ(drive->write(3, 1, elsewhere), status::kOk);
  ASSERT_EQ(drive->flush(), status::kOk);
  drive->reopen();
  EXPECT_PRED1(unread, drive->read(bad, 1, one)) << "after the flush of another block, in the next run";
  ASSERT_EQ(drive->read(3, 1, one), status::kOk);
  EXPECT_EQ(one, elsewhere);

  const Bytes fresh = blockData(1, 61);
  ASSERT_EQ(drive->write(bad, 1, fresh), status::kOk);
  ASSERT_EQ(drive->read(bad, 1, one), status::kOk);
  EXPECT_EQ(one, fresh);
  ASSERT_EQ(drive->flush(), status::kOk);
  drive->reopen();
  ASSERT_EQ(drive->read(bad - 2, perSide(), side), status::kOk) << "written anew, in the next run";
  EXPECT_EQ(blocksOf(side, 2, 1), fresh);
  Bytes expected = disk.bytes;
  put(expected, 3, elsewhere, layout().blockBytes);
  put(expected, bad, fresh, layout().blockBytes);
  expectDisk(drive->medium(), expected, "the medium");
}

INSTANTIATE_TEST_SUITE_P(Drives, UnreadableBlock,
                         ::testing::ValuesIn(casesOf([](const DriveKind& k) { return k.holdsUnreadable; })), caseName);

// A write-protected disk reads, takes no write (03h) and flushes without a change.
using WriteProtection = DriveConformance;

TEST_P(WriteProtection, AProtectedDiskReadsAndTakesNoWrite) {
  Disk disk = patternedDisk();
  disk.writeProtected = true;
  const auto drive = make(disk);
  for (const long block : {0L, middle(), blocks() - 1}) {
    EXPECT_EQ(drive->write(block, 1, blockData(1, 5)), status::kWriteProtected) << "block " << block;
  }
  EXPECT_EQ(drive->write(perSide() * 8, perSide(), blockData(perSide(), 6)), status::kWriteProtected);
  EXPECT_EQ(drive->flush(), status::kOk);
  expectDisk(readAll(*drive), disk.bytes, "read");
  expectDisk(drive->medium(), disk.bytes, "the medium");
}

INSTANTIATE_TEST_SUITE_P(Drives, WriteProtection,
                         ::testing::ValuesIn(casesOf([](const DriveKind& k) { return k.protectable; })), caseName);

// An image file: unchanged until the flush, then replaced whole by a file that holds every
// write (a reader of the old file still sees the old disk whole); a flush with nothing written
// leaves the file alone; a run that stops before its flush leaves the image and its folder as
// they were.
using ImageFile = DriveConformance;

ino_t inodeOf(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return info.st_ino;
}

std::vector<std::string> folderOf(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(dir, error)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

Bytes readWhole(int fd, std::size_t bytes) {
  Bytes all(bytes);
  std::size_t done = 0;
  while (done < bytes) {
    const ssize_t got = ::pread(fd, all.data() + done, bytes - done, static_cast<off_t>(done));
    if (got <= 0) break;
    done += static_cast<std::size_t>(got);
  }
  all.resize(done);
  return all;
}

TEST_P(ImageFile, IsWrittenOnlyAtTheFlushAndThenWhole) {
  const Disk disk = patternedDisk();
  const auto drive = make(disk);
  const std::string image = drive->imageFile();
  const std::string name = std::filesystem::path(image).filename();
  const ino_t before = inodeOf(image);
  ASSERT_EQ(drive->flush(), status::kOk);
  EXPECT_EQ(inodeOf(image), before) << "a flush with nothing written leaves the file";

  const int old = ::open(image.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(old, 0);
  const Bytes oldFile = readWhole(old, 1 << 22);
  Bytes expected = disk.bytes;
  unsigned seed = 20;
  for (const long block : {0L, middle(), blocks() - 1}) {
    const Bytes data = blockData(1, seed++);
    ASSERT_EQ(drive->write(block, 1, data), status::kOk);
    put(expected, block, data, layout().blockBytes);
  }
  expectDisk(drive->medium(), disk.bytes, "the file before the flush");
  EXPECT_EQ(inodeOf(image), before);

  ASSERT_EQ(drive->flush(), status::kOk);
  expectDisk(drive->medium(), expected, "the file after the flush");
  EXPECT_NE(inodeOf(image), before) << "put in place by a rename, not written over";
  EXPECT_EQ(readWhole(old, 1 << 22), oldFile) << "the old file is whole";
  ::close(old);
  EXPECT_EQ(folderOf(dir.path()), std::vector<std::string>{name});

  // A second round of writes after the flush, on the file now in place.
  const Bytes more = blockData(perSide(), 30);
  ASSERT_EQ(drive->write(perSide() * 20, perSide(), more), status::kOk);
  expectDisk(drive->medium(), expected, "the file before the second flush");
  put(expected, perSide() * 20, more, layout().blockBytes);
  ASSERT_EQ(drive->flush(), status::kOk);
  expectDisk(drive->medium(), expected, "the file after the second flush");
  const ino_t second = inodeOf(image);
  ASSERT_EQ(drive->flush(), status::kOk);
  EXPECT_EQ(inodeOf(image), second);
  EXPECT_EQ(folderOf(dir.path()), std::vector<std::string>{name});
}

TEST_P(ImageFile, ARunThatStopsBeforeItsFlushLeavesTheImageAsItWas) {
  const Disk disk = patternedDisk();
  const auto drive = make(disk);
  const std::string image = drive->imageFile();
  const Bytes file = readFile(image);
  // Writes over the whole disk, so that a raw image's window moves on and its next version is made.
  for (long block = 0; block < blocks(); block += perSide() * 9) {
    ASSERT_EQ(drive->write(block, perSide(), blockData(perSide(), static_cast<unsigned>(block))), status::kOk);
  }
  drive->drop();
  EXPECT_EQ(readFile(image), file);
  EXPECT_EQ(folderOf(dir.path()), std::vector<std::string>{std::filesystem::path(image).filename()});
  drive->reopen();
  expectDisk(readAll(*drive), disk.bytes, "read in the next run");
}

INSTANTIATE_TEST_SUITE_P(Drives, ImageFile,
                         ::testing::ValuesIn(casesOf([](const DriveKind& k) { return k.imageFile; })), caseName);

}  // namespace
}  // namespace tovix
