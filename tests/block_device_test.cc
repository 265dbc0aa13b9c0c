// Blocks to sectors: where each block of a disk lies at either density, and what the block
// device asks of its drive.
#include "floppy/block_device.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/fake_drive.h"

namespace tovix {
namespace {

using testing::DriveCall;
using testing::FakeDrive;
using testing::Op;

// High density has 10 sectors a track side and double density 5, so a cylinder holds 20 or 10
// blocks, those of head 0 first. Block 1599 at high density is 79 * 20 + 19: cylinder 79, and as
// 19 is 10 + 9, head 1, sector 10. Sectors count from 1, cylinders and heads from 0.
TEST(BlockAddress, MapsBlocksThroughBothHeadsOfEachCylinder) {
  struct Case {
    int block;
    Density density;
    int cylinder, head, sector;
  };
  const Case cases[] = {
      {0, Density::High, 0, 0, 1},       {9, Density::High, 0, 0, 10},   {10, Density::High, 0, 1, 1},
      {20, Density::High, 1, 0, 1},      {1599, Density::High, 79, 1, 10}, {4, Density::Double, 0, 0, 5},
      {5, Density::Double, 0, 1, 1},     {9, Density::Double, 0, 1, 5},  {799, Density::Double, 79, 1, 5},
  };
  for (const Case& c : cases) {
    const SectorAddress at = blockAddress(c.block, c.density);
    const int dens = sectorsPerTrack(c.density);
    EXPECT_EQ(at.cylinder, c.cylinder) << "block " << c.block << " dens " << dens;
    EXPECT_EQ(at.head, c.head) << "block " << c.block << " dens " << dens;
    EXPECT_EQ(at.sector, c.sector) << "block " << c.block << " dens " << dens;
  }
}

// Each case writes a run of blocks, reads it back and then looks at what reached the drive: a
// whole run must go out as one call that names the sector of its first block.
TEST(BlockDevice, TransfersGoToTheSectorsOfTheBlockAtTheDensityOfTheDisk) {
  struct Case {
    Density density;
    int block, count;
    SectorAddress at;
  };
  // No run crosses the end of a track side. Blocks 1598 and 1599 at high density are sectors 9 and
  // 10 of the last one; blocks 3 and 4 at double density are sectors 4 and 5.
  const Case cases[] = {
      {Density::High, 0, 3, {0, 0, 1}},
      {Density::High, 1598, 2, {79, 1, 9}},
      {Density::Double, 3, 2, {0, 0, 4}},
      {Density::Double, 799, 1, {79, 1, 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "block " << c.block << " dens " << sectorsPerTrack(c.density));
    FakeDrive drive(sectorsPerTrack(c.density));
    BlockDevice device(drive);
    device.setDensity(c.density);
    EXPECT_EQ(device.blocks(), blocksOf(c.density));
    // The pattern is not zero because the buffer read into starts as zeros: a read that moved
    // nothing would not compare equal.
    std::vector<std::uint8_t> data(static_cast<std::size_t>(c.count) * kBlockSize, 0x5A);
    ASSERT_EQ(device.write(c.block, c.count, data), status::kOk);
    std::vector<std::uint8_t> back(data.size());
    ASSERT_EQ(device.read(c.block, c.count, back), status::kOk);
    EXPECT_EQ(back, data);
    // One write and one read: setting the density must not show up as a call of its own.
    ASSERT_EQ(drive.calls().size(), 2u);
    for (const DriveCall& call : drive.calls()) {
      EXPECT_EQ(call.at.cylinder, c.at.cylinder);
      EXPECT_EQ(call.at.head, c.at.head);
      EXPECT_EQ(call.at.sector, c.at.sector);
      EXPECT_EQ(call.count, c.count);
      EXPECT_EQ(call.params.sectorBytes(), 1024);
    }
  }
}

// One request for each call and its status as the drive gave it: no retry.
TEST(BlockDevice, PassesTheStatusOfTheDriveOnUnchanged) {
  FakeDrive drive;
  drive.answerReads(status::kUncorrectableRead, 1);
  drive.answerWrites(status::kWriteProtected, 1);
  BlockDevice device(drive);
  std::vector<std::uint8_t> data(kBlockSize);
  EXPECT_EQ(device.read(7, 1, data), status::kUncorrectableRead);
  EXPECT_EQ(device.write(7, 1, data), status::kWriteProtected);
  EXPECT_EQ(drive.calls().size(), 2u);
}

// The set-up gives the drive the tool's sectors; the restore leaves the PC's for the next
// program: 512-byte sectors, 18 a track side, F6h.
TEST(BlockDevice, SetUpAndRestoreGiveTheDriveItsSectors) {
  FakeDrive drive;
  BlockDevice device(drive);
  ASSERT_EQ(device.setUp(), status::kOk);
  ASSERT_EQ(device.restore(), status::kOk);
  // The set-up and the restore make one reset each, in that order. The assertion also ends the
  // test before it indexes a call that is not there.
  ASSERT_EQ(drive.calls().size(), 2u);
  const DiskParams& own = drive.calls()[0].params;
  EXPECT_EQ(drive.calls()[0].op, Op::Reset);
  EXPECT_EQ(own.sectorBytes(), 1024);
  EXPECT_EQ(own.sectorsPerTrack, 10);
  EXPECT_EQ(own.fillByte, 0);
  const DiskParams& pc = drive.calls()[1].params;
  EXPECT_EQ(drive.calls()[1].op, Op::Reset);
  EXPECT_EQ(pc.sectorBytes(), 512);
  EXPECT_EQ(pc.sectorsPerTrack, 18);
  EXPECT_EQ(pc.fillByte, 0xF6);
}

}  // namespace
}  // namespace tovix
