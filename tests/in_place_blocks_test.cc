// Disks read in place where they lie: from an offset into a file or card, every bound of it
// checked, and on a block device (a loop device where the tests run as root), which reads the
// same blocks as the image behind it and refuses writes.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "floppy/disk_file.h"
#include "floppy/in_place_blocks.h"
#include "floppy/numbered_blocks.h"
#include "floppy/open_disk.h"
#include "support/loop_device.h"
#include "support/raw_cd.h"
#include "support/temp_dir.h"
#include "support/time_limit.h"

namespace tovix {
namespace {

using testing::allBlocks;
using testing::plainCd;
using testing::readFile;
using testing::TempDir;
using testing::writeFile;

// Tests opening a disk for reading from a given 512-byte sector of an image file or block device.
// Each case builds its input in a temporary directory, opens it with openDiskBlocks and compares
// the blocks, statuses or refusal text with bytes and sizes worked out beforehand. The expected
// bytes come from a plain CD image, placed behind filler so that offset and disk start differ. A
// refused open hands back no blocks and a reason that begins with the path. The loop device case
// repeats the offset reads through the kernel and skips itself where no device can be had.
constexpr int kBlock = 8192;

// `sectors` sectors of 512 bytes that are no disk, then `disk`.
std::vector<std::uint8_t> behind(std::size_t sectors, const std::vector<std::uint8_t>& disk) {
  // The filler is not zero, so a read that starts too early shows up as 0xA5 bytes and cannot pass
  // for padding.
  std::vector<std::uint8_t> bytes(sectors * kOffsetSectorBytes, 0xA5);
  bytes.insert(bytes.end(), disk.begin(), disk.end());
  return bytes;
}

TEST(InPlaceBlocks, OffsetReachesTheDiskBehindIt) {
  const std::vector<std::uint8_t> plain = readFile(plainCd());
  TempDir dir;
  writeFile(dir.file("card.img"), behind(3, plain));
  // Counts the filler too, so sectors - 1 is the last offset that opens and sectors itself is the
  // first refused.
  const std::uint64_t sectors = (plain.size() + 3 * kOffsetSectorBytes) / kOffsetSectorBytes;

  OpenedDisk at3 = openDiskBlocks(dir.file("card.img"), 3, kBlock);
  ASSERT_TRUE(at3.blocks) << at3.why;
  EXPECT_EQ(at3.storage, DiskStorage::Image);
  // Blocks are counted from the offset. The 1536 bytes in front, if counted in, would round up to
  // one block more.
  ASSERT_EQ(at3.blocks->blockCount(), plain.size() / kBlock);
  EXPECT_TRUE(allBlocks(*at3.blocks) == plain);
  std::vector<std::uint8_t> block(kBlock);
  EXPECT_EQ(at3.blocks->read(at3.blocks->blockCount(), block), status::kSectorNotFound);
  EXPECT_EQ(at3.blocks->write(0, block), status::kWriteProtected);
  // Two blocks of which the second lies past the end: the first is still read.
  std::vector<std::uint8_t> two(2 * kBlock, 0xEE);
  // The read starts at the last valid block, so the call fails as a whole, yet its first 8192
  // bytes must be filled. The 0xEE fill would betray a block left untouched.
  EXPECT_EQ(at3.blocks->read(at3.blocks->blockCount() - 1, two), status::kSectorNotFound);
  EXPECT_TRUE(std::equal(two.begin(), two.begin() + kBlock, plain.end() - kBlock));

  // The last sector alone: one block, its bytes and zeros behind them.
  OpenedDisk last = openDiskBlocks(dir.file("card.img"), sectors - 1, kBlock);
  ASSERT_TRUE(last.blocks) << last.why;
  ASSERT_EQ(last.blocks->blockCount(), 1u);
  ASSERT_EQ(last.blocks->read(0, block), status::kOk);
  EXPECT_TRUE(std::equal(block.begin(), block.begin() + kOffsetSectorBytes, plain.end() - kOffsetSectorBytes));
  EXPECT_TRUE(std::all_of(block.begin() + kOffsetSectorBytes, block.end(), [](std::uint8_t b) { return b == 0; }));

  struct Case {
    std::uint64_t offset;
    std::string why;
  };
  // The bounds in turn: a start equal to the size, one sector beyond it, 2^54 sectors, whose byte
  // offset 2^63 still fits in 64 unsigned bits, and 2^55, whose byte offset 2^64 does not and so
  // is reported in sectors.
  const Case refused[] = {
      {sectors, "the disk cannot start at byte " + std::to_string(sectors * 512) + ", since it holds " +
                    std::to_string(sectors * 512) + " bytes"},
      {sectors + 1, "the disk cannot start at byte " + std::to_string((sectors + 1) * 512)},
      {std::uint64_t{1} << 54, "the disk cannot start at byte " + std::to_string(std::uint64_t{1} << 63)},
      {std::uint64_t{1} << 55, "an offset of 36028797018963968 sectors is past the end of any disk"},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.offset);
    const OpenedDisk disk = openDiskBlocks(dir.file("card.img"), c.offset, kBlock);
    EXPECT_FALSE(disk.blocks);
    // rfind with position 0 matches only at the start, so a case may give just the beginning of
    // the message.
    EXPECT_EQ(disk.why.rfind(dir.file("card.img") + ": " + c.why, 0), 0u) << disk.why;
  }
  writeFile(dir.file("empty.img"), {});
  // Offset 0 equals the size here as well, but an empty file gets its own reason.
  EXPECT_EQ(openDiskBlocks(dir.file("empty.img"), 0, kBlock).why, dir.file("empty.img") + ": empty");
}

TEST(InPlaceBlocks, WhatIsNeitherAFileNorABlockDeviceIsRefusedAtOnce) {
  TempDir dir;
  ASSERT_EQ(::mkfifo(dir.file("pipe").c_str(), 0600), 0);
  for (const std::string& path : {dir.file("pipe"), std::string("/dev/null"), dir.path().string()}) {
    SCOPED_TRACE(path);
    const std::string report = dir.file("report.txt");
    // Opening a pipe for reading normally blocks until a writer comes, and none does here, hence
    // the limit of 5 seconds. The reason travels through a file, as the closure returns only a
    // number.
    const std::optional<int> exit = testing::finishesWithin(5, [&] {
      const OpenedDisk disk = openDiskBlocks(path, 0, kBlock);
      writeFile(report, std::vector<std::uint8_t>(disk.why.begin(), disk.why.end()));
      return disk.blocks ? 1 : 0;
    });
    ASSERT_TRUE(exit.has_value()) << "the open waited";
    EXPECT_EQ(*exit, 0);
    EXPECT_EQ(testing::readText(report), path + ": neither a regular file nor a block device");
  }
  // Asked for files alone, a block device is refused as well.
  EXPECT_EQ(DiskFile::open("/dev/null", false).why(), "/dev/null: not a regular file");
}

TEST(InPlaceBlocks, BlockDeviceReadsTheImageBehindIt) {
  const std::vector<std::uint8_t> plain = readFile(plainCd());
  TempDir dir;
  // Half a block more: the device's last block is a partial one.
  std::vector<std::uint8_t> card = behind(8, plain);
  // With 4096 bytes of filler in front, this makes the card one block longer than the CD image.
  // Seen from sector 8, the disk ends in half a block.
  card.resize(card.size() + kBlock / 2, 0x5A);
  writeFile(dir.file("card.img"), card);
  // Declared after the directory, so the device is let go before its backing file is removed.
  const testing::LoopDevice loop(dir.file("card.img"), testing::LoopDevice::Access::ReadOnly);
  if (loop.path().empty()) GTEST_SKIP() << loop.why();

  const OpenedDisk whole = openDiskBlocks(loop.path(), 0, kBlock);
  ASSERT_TRUE(whole.blocks) << whole.why;
  EXPECT_EQ(whole.storage, DiskStorage::Device);
  ASSERT_EQ(whole.blocks->blockCount(), (card.size() + kBlock - 1) / kBlock);
  std::vector<std::uint8_t> expected = card;
  expected.resize(whole.blocks->blockCount() * std::size_t{kBlock}, 0);
  EXPECT_TRUE(allBlocks(*whole.blocks) == expected);
  std::vector<std::uint8_t> block(kBlock);
  EXPECT_EQ(whole.blocks->write(0, block), status::kWriteProtected);

  // Sector 8 is byte 4096, half a block, so each block read here straddles two blocks of the view
  // from offset 0.
  const OpenedDisk at8 = openDiskBlocks(loop.path(), 8, kBlock);
  ASSERT_TRUE(at8.blocks) << at8.why;
  EXPECT_EQ(at8.storage, DiskStorage::Device);
  FileBlocks image(plainCd(), kBlock);
  for (std::uint32_t b = 0; b < image.blockCount(); ++b) {
    std::vector<std::uint8_t> fromImage(kBlock);
    ASSERT_EQ(image.read(b, fromImage), status::kOk);
    ASSERT_EQ(at8.blocks->read(b, block), status::kOk);
    EXPECT_EQ(block, fromImage) << "block " << b;
  }
  const OpenedDisk past = openDiskBlocks(loop.path(), card.size() / kOffsetSectorBytes, kBlock);
  EXPECT_FALSE(past.blocks);
  EXPECT_NE(past.why.find("the disk cannot start at byte"), std::string::npos) << past.why;
}

}  // namespace
}  // namespace tovix
