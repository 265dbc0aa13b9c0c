// The numbered-block face of a floppy and the partition over any such face: the block device splits a transfer at each track side's end
// and passes the statuses on as the face says; a partition checks every block number before the
// disk sees it and puts its blocks at its start; a volume is read and written the same through
// either.
#include "floppy/partition.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "floppy/block_device.h"
#include "support/akai_disk.h"
#include "support/fake_drive.h"
#include "volume/volume.h"

namespace tovix {
namespace {

using testing::AkaiDisk;
using testing::DriveCall;
using testing::FakeDrive;
using testing::Op;

// One request to the drive: where it starts and how many sectors it takes. Cylinders and heads
// count from 0 but sectors from 1, so block 0 is {0, 0, 1}. The defaulted comparison lets whole
// lists be checked in one EXPECT_EQ.
struct Side {
  int cylinder, head, sector, count;
  bool operator==(const Side&) const = default;
};

// Picks the calls of one kind out of the drive's log and keeps their order, so a comparison checks
// the sequence of requests as well as where each transfer was split.
std::vector<Side> transfers(const FakeDrive& drive, Op op) {
  std::vector<Side> seen;
  for (const DriveCall& c : drive.calls()) {
    if (c.op == op) seen.push_back({c.at.cylinder, c.at.head, c.at.sector, c.count});
  }
  return seen;
}

// Test data in which neighbouring blocks differ. i * 7 alone repeats every 256 bytes and would
// make all blocks equal; i / 1024 adds one for each block, so blocks that change places are
// noticed. The seed keeps the data of two calls apart.
std::vector<std::uint8_t> pattern(int blocks, int seed) {
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(blocks) * kBlockSize);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + i / 1024 + seed);
  return bytes;
}

// The expected sides follow from the sectors on a side, 10 or 5. High density from block 9 for 22
// blocks: block 9 is the last sector of head 0, blocks 10 to 19 fill head 1, 20 to 29 fill head 0
// of cylinder 1, and block 30 is the one left over, which gives counts of 1, 10, 10 and 1. The
// cases at 1598 and 795 end exactly on the last block of the disk.
TEST(FloppyBlocks, ATransferIsOneRequestForEachTrackSideItsBlocksLieOn) {
  struct Case {
    Density density;
    int first, blocks;
    std::vector<Side> sides;
  };
  const std::vector<Case> cases = {
      {Density::High, 0, 3, {{0, 0, 1, 3}}},
      {Density::High, 5, 12, {{0, 0, 6, 5}, {0, 1, 1, 7}}},  // the S3000 directory
      {Density::High, 9, 22, {{0, 0, 10, 1}, {0, 1, 1, 10}, {1, 0, 1, 10}, {1, 1, 1, 1}}},
      {Density::High, 1598, 2, {{79, 1, 9, 2}}},
      {Density::Double, 4, 12, {{0, 0, 5, 1}, {0, 1, 1, 5}, {1, 0, 1, 5}, {1, 1, 1, 1}}},
      {Density::Double, 795, 5, {{79, 1, 1, 5}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.first << " + " << c.blocks << " at " << sectorsPerTrack(c.density));
    FakeDrive drive(sectorsPerTrack(c.density));
    BlockDevice device(drive);
    // The device must count with the same sectors per track as the fake drive, since the density
    // decides where a block lies: block 5 is sector 6 of head 0 at high density but sector 1 of
    // head 1 at double.
    device.setDensity(c.density);
    NumberedBlocks& blocks = device;
    EXPECT_EQ(blocks.blockBytes(), 1024);
    EXPECT_EQ(blocks.blockCount(), static_cast<std::uint32_t>(floppyBlocks(c.density)));
    const std::vector<std::uint8_t> data = pattern(c.blocks, c.first);
    ASSERT_EQ(blocks.write(c.first, data), status::kOk);
    std::vector<std::uint8_t> back(data.size());
    ASSERT_EQ(blocks.read(c.first, back), status::kOk);
    EXPECT_EQ(back, data);
    EXPECT_EQ(transfers(drive, Op::Write), c.sides);
    EXPECT_EQ(transfers(drive, Op::Read), c.sides);
    // Reading back alone would also succeed if write and read shared one wrong position, so the
    // drive's own bytes are compared too.
    EXPECT_TRUE(std::equal(data.begin(), data.end(), drive.block(0) + static_cast<std::ptrdiff_t>(c.first) * kBlockSize));
  }
}

// A read goes on past a side that fails and answers the first failure; a write stops there.
TEST(FloppyBlocks, AReadReadsWhatItCanAndAWriteStopsAtItsFirstFailure) {
  FakeDrive drive;
  const std::vector<std::uint8_t> before = pattern(12, 3);
  std::copy(before.begin(), before.end(), drive.block(5));
  // Blocks 5 to 16 lie on two sides, 5 to 9 and 10 to 16. Each side gets a read failure of its
  // own, with a different status, so the answer shows which of the two is kept.
  drive.answerBlock(Op::Read, 6, status::kUncorrectableRead);
  drive.answerBlock(Op::Read, 12, status::kAddressMarkNotFound);
  drive.answerBlock(Op::Write, 7, status::kWriteProtected);
  BlockDevice device(drive);
  NumberedBlocks& blocks = device;

  std::vector<std::uint8_t> back(12 * kBlockSize);
  EXPECT_EQ(blocks.read(5, back), status::kUncorrectableRead);
  EXPECT_EQ(transfers(drive, Op::Read).size(), 2u);

  const std::vector<std::uint8_t> data = pattern(12, 9);
  EXPECT_EQ(blocks.write(5, data), status::kWriteProtected);
  EXPECT_EQ(transfers(drive, Op::Write), (std::vector<Side>{{0, 0, 6, 5}}));
  // Block 10 is the first of the second side and sits five blocks into the old data. It must still
  // hold the old bytes, because the write ended with the request for the first side.
  EXPECT_TRUE(std::equal(before.begin() + 5 * kBlockSize, before.end(), drive.block(10))) << "blocks behind the failure";
}

// Which failure is answered is left open here; what counts is that the drive's log stays empty.
// The number 0xFFFFFFFF is tried because adding one block to it wraps to 0 in 32 bits, which would
// slip past a check of the end made that way.
TEST(FloppyBlocks, TransfersOfNoWholeBlockReachNoDrive) {
  FakeDrive drive;
  BlockDevice device(drive);
  NumberedBlocks& blocks = device;
  std::vector<std::uint8_t> part(kBlockSize + 1);
  std::vector<std::uint8_t> one(kBlockSize);
  EXPECT_NE(blocks.read(0, part), status::kOk);
  EXPECT_NE(blocks.write(0, part), status::kOk);
  EXPECT_NE(blocks.read(0, std::span<std::uint8_t>()), status::kOk);
  EXPECT_NE(blocks.read(0xFFFFFFFF, one), status::kOk);
  EXPECT_TRUE(drive.calls().empty());
}

// Blocks in memory, of any size, that record each transfer.
class RecordingBlocks final : public NumberedBlocks {
 public:
  // The bytes start as zero, which the partition test relies on to see that nothing was written
  // outside the partition.
  RecordingBlocks(int size, int count) : size_(size), count_(count), bytes_(static_cast<std::size_t>(size) * count) {}

  // Answers whatever the test has put in found, and counts the call, so a test can tell that a
  // partition passes the question on and returns the answer unchanged.
  BlocksFound find() override {
    ++finds;
    return found;
  }
  int blockBytes() const override { return size_; }
  std::uint32_t blockCount() const override { return static_cast<std::uint32_t>(count_); }
  Status read(std::uint32_t n, std::span<std::uint8_t> data) override {
    // Recorded before the range check, so even a transfer refused here leaves a trace. An empty
    // list therefore proves that nothing got as far as the disk.
    seen.push_back({n, data.size()});
    if (!fits(n, data.size())) return status::kSectorNotFound;
    std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(n) * size_, data.size(), data.begin());
    return status::kOk;
  }
  Status write(std::uint32_t n, std::span<const std::uint8_t> data) override {
    seen.push_back({n, data.size()});
    if (!fits(n, data.size())) return status::kSectorNotFound;
    std::copy(data.begin(), data.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(n) * size_);
    return status::kOk;
  }
  Status flush() override {
    ++flushes;
    return status::kOk;
  }

  // With n equal to the number of blocks this is the end of the bytes, good as the end of a range
  // but not to be read.
  std::uint8_t* block(int n) { return bytes_.data() + static_cast<std::size_t>(n) * size_; }

  struct Transfer {
    std::uint32_t block;
    std::size_t bytes;
    bool operator==(const Transfer&) const = default;
  };
  std::vector<Transfer> seen;
  BlocksFound found;
  int finds = 0;
  int flushes = 0;

 private:
  // The product is formed in size_t, so a large block number does not wrap at 32 bits where size_t
  // is wider. An empty transfer counts as whole blocks and passes, so refusing one is left to the
  // partition under test.
  bool fits(std::uint32_t n, std::size_t bytes) const {
    return bytes % static_cast<std::size_t>(size_) == 0 && static_cast<std::size_t>(n) * size_ + bytes <= bytes_.size();
  }

  int size_;
  int count_;
  std::vector<std::uint8_t> bytes_;
};

// Bytes in memory read several blocks at once as one at a time: a block past the end is not
// found, and the blocks before it are still there.
TEST(MemoryBlocks, ReadsWholeBlocksSeveralAtATime) {
  std::vector<std::uint8_t> bytes(40);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i);
  // 40 bytes in blocks of 8 make blocks 0 to 4. Three blocks from 1 are bytes 8 to 31; three from
  // 3 would need block 5, so only the first 16 bytes of the buffer, from bytes 24 to 39, are
  // checked after the failure.
  MemoryBlocks disk(bytes, 8);
  std::vector<std::uint8_t> three(24, 0xEE);
  ASSERT_EQ(disk.read(1, three), status::kOk);
  EXPECT_TRUE(std::equal(three.begin(), three.end(), bytes.begin() + 8));
  std::fill(three.begin(), three.end(), 0xEE);
  EXPECT_EQ(disk.read(3, three), status::kSectorNotFound);
  EXPECT_TRUE(std::equal(three.begin(), three.begin() + 16, bytes.begin() + 24));
  std::vector<std::uint8_t> notWhole(12);
  EXPECT_EQ(disk.read(0, notWhole), status::kSectorNotFound);
  EXPECT_EQ(disk.write(0, three), status::kWriteProtected);
}

// The partition covers blocks 10 to 14 of a disk of 40, so its neighbours exist and the disk
// itself would accept many of the wrong transfers. Two blocks from 4 would reach disk block 15,
// and 10 + 0xFFFFFFFF wraps to 9 in 32 bits, a block in front of the partition. The check must
// come before the start is added.
TEST(Partition, EveryBlockNumberIsCheckedAndPutAtItsStart) {
  constexpr int kSize = 8192;
  RecordingBlocks disk(kSize, 40);
  Partition part(disk, 10, 5);
  EXPECT_EQ(part.blockBytes(), kSize);
  EXPECT_EQ(part.blockCount(), 5u);
  struct Case {
    std::uint32_t block;
    std::size_t bytes;
    bool reaches;
  };
  const Case cases[] = {
      {0, kSize, true},       {4, kSize, true},           {0, 5 * kSize, true},  // the first, the last, all
      {4, 2 * kSize, false},  {5, kSize, false},          {0xFFFFFFFF, kSize, false},  // past its end
      {0, kSize + 1, false},  {0, 0, false},              {2, 1024, false},      // no whole block
      {1 << 30, kSize, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "block " << c.block << ", " << c.bytes << " bytes");
    std::vector<std::uint8_t> data(c.bytes, 0x5A);
    disk.seen.clear();
    const Status wrote = part.write(c.block, data);
    const Status read = part.read(c.block, data);
    if (c.reaches) {
      EXPECT_EQ(wrote, status::kOk);
      EXPECT_EQ(read, status::kOk);
      // One entry for the write and one for the read, both moved by the start of 10 and passed on
      // in one piece.
      EXPECT_EQ(disk.seen, (std::vector<RecordingBlocks::Transfer>{{10 + c.block, c.bytes}, {10 + c.block, c.bytes}}));
    } else {
      EXPECT_EQ(wrote, status::kSectorNotFound);
      EXPECT_EQ(read, status::kSectorNotFound);
      EXPECT_TRUE(disk.seen.empty());
    }
  }
  // The accepted writes put 0x5A into blocks 10 to 14 only; the blocks on both sides must still be
  // zero.
  EXPECT_TRUE(std::all_of(disk.block(0), disk.block(10), [](std::uint8_t b) { return b == 0; }));
  EXPECT_TRUE(std::all_of(disk.block(15), disk.block(40), [](std::uint8_t b) { return b == 0; }));
  disk.found = {BlocksFound::Outcome::Unreadable, status::kNotReady};
  EXPECT_EQ(part.find().status, status::kNotReady);
  EXPECT_EQ(part.flush(), status::kOk);
  EXPECT_EQ(disk.finds, 1);
  EXPECT_EQ(disk.flushes, 1);
}

// A floppy volume 3 blocks into a disk loads through its partition as from block 0, and what a
// commit writes lands in the partition, the blocks in front of it untouched.
TEST(Partition, AVolumeReadsAndWritesThroughIt) {
  AkaiDisk akai(testing::kS3000);
  akai.addFile(0, "FIRST", 0xF3, std::vector<std::uint8_t>(3000, 0x11), {17, 18, 19});
  constexpr int kFront = 3;
  RecordingBlocks disk(kBlockSize, kFront + akai.blocks());
  // A filler other than the zeros the disk starts with, so a stray write of zeros in front of the
  // partition would show as well.
  std::fill_n(disk.block(0), kFront * kBlockSize, 0xEE);
  std::copy(akai.image().begin(), akai.image().end(), disk.block(kFront));
  Partition part(disk, kFront, akai.blocks());
  Volume volume(part);
  ASSERT_TRUE(volume.load().loaded());
  EXPECT_EQ(volume.kind(), VolumeKind::S3000);
  EXPECT_EQ(volume.density(), Density::High);
  EXPECT_STREQ(volume.entry(0).text(), "FIRST       ");
  std::array<std::uint8_t, kBlockSize> block{};
  FileReader reader = volume.reader(block);
  ASSERT_TRUE(reader.open(volume.entry(0).start, 2048));
  std::uint8_t byte = 0;
  ASSERT_TRUE(reader.next(byte));
  EXPECT_EQ(byte, 0x11);

  volume.remove(0);
  ASSERT_EQ(volume.commit(), status::kOk);
  EXPECT_TRUE(std::all_of(disk.block(0), disk.block(kFront), [](std::uint8_t b) { return b == 0xEE; }));
  // A second volume loads from the blocks, so it sees what the commit really wrote and not what
  // the first one holds in memory.
  Volume again(part);
  ASSERT_TRUE(again.load().loaded());
  EXPECT_FALSE(again.entry(0).holdsFile());
  // The removed file had blocks 17, 18 and 19. The first volume does not count them as free even
  // after its commit; a fresh load does, which makes 3072 bytes more.
  EXPECT_EQ(again.freeBytes(), volume.freeBytes() + 3 * kBlockSize);
}

// The volume holds a floppy's map and directory: blocks of another size or number are no
// floppy volume, and nothing is read from them.
TEST(Partition, BlocksOfNoFloppyHoldNoVolume) {
  struct Case {
    int size, count;
  };
  // Each case misses a floppy's shape in one way: one block more than 1600, far too many, the
  // right number at the wrong size, and none at all.
  for (const Case c : {Case{1024, 1601}, Case{1024, 7680}, Case{8192, 1600}, Case{1024, 0}}) {
    SCOPED_TRACE(::testing::Message() << c.count << " blocks of " << c.size);
    // One block more than the partition needs, as it starts at block 1. It fits on the disk, so
    // the refusal can only come from its shape.
    RecordingBlocks disk(c.size, c.count + 1);
    Partition part(disk, 1, static_cast<std::uint32_t>(c.count));
    Volume volume(part);
    EXPECT_EQ(volume.load().outcome, LoadResult::Outcome::NotAkai);
    EXPECT_TRUE(disk.seen.empty());
  }
}

}  // namespace
}  // namespace tovix
