// A file written into a hard-disk volume: it takes blocks of 8192 bytes, first fit from the
// lowest free block of its partition, and the lowest free record; the commit changes the new
// file's blocks, its map entries in the partition header and its record, and no other byte of
// the disk. A CD volume takes nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "floppy/partition.h"
#include "volume/hard_disk.h"
#include "volume/hard_disk_chain.h"
#include "volume/partition_header.h"
#include "volume/volume.h"

namespace tovix {
namespace {

// A file that can't be opened yields an empty vector, not an error, so the tests assert that the
// result is not empty before they use it.
std::vector<std::uint8_t> imageBytes(const std::string& name) {
  std::ifstream in(std::string(TOVIX_TEST_HARD_DISKS) + "/" + name + ".img", std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A disk in memory that takes writes.
class VectorBlocks final : public NumberedBlocks {
 public:
  // Keeps a reference to the caller's vector, which must outlive this object. Writes land straight
  // in it, so a test can compare the vector with an earlier copy.
  explicit VectorBlocks(std::vector<std::uint8_t>& bytes) : bytes_(bytes) {}
  int blockBytes() const override { return kHardDiskBlockBytes; }
  // The division rounds down, so a trailing part of a block is not counted.
  std::uint32_t blockCount() const override { return static_cast<std::uint32_t>(bytes_.size() / kHardDiskBlockBytes); }
  Status read(std::uint32_t block, std::span<std::uint8_t> data) override {
    const std::size_t at = static_cast<std::size_t>(block) * kHardDiskBlockBytes;
    // The whole span is checked before the copy: a request that runs past the end leaves `data`
    // untouched. The span's own size decides how much is read, be it one block or several.
    if (at + data.size() > bytes_.size()) return status::kSectorNotFound;
    std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(at), data.size(), data.begin());
    return status::kOk;
  }
  Status write(std::uint32_t block, std::span<const std::uint8_t> data) override {
    const std::size_t at = static_cast<std::size_t>(block) * kHardDiskBlockBytes;
    if (at + data.size() > bytes_.size()) return status::kSectorNotFound;
    std::copy(data.begin(), data.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(at));
    // Counts successful calls, not blocks, and also those that store the bytes already there.
    ++writes;
    return status::kOk;
  }
  int writes = 0;

 private:
  std::vector<std::uint8_t>& bytes_;
};

// The result refers into `partition.volumes`, so the partition must outlive it. An unknown name
// marks the test as failed but still returns the first volume, which needs a list that is not
// empty.
const HardDiskVolume& volumeNamed(const HardDiskPartition& partition, const std::string& name) {
  for (const HardDiskVolume& v : partition.volumes) {
    if (v.name == name) return v;
  }
  ADD_FAILURE() << name;
  return partition.volumes.front();
}

std::vector<std::uint8_t> fileBytes(std::int32_t length) {
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(length));
  // The pattern wraps at 256: byte 0 is 3, byte 1 is 10, byte 36 is 255 and byte 37 is 6.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + 3);
  return bytes;
}

// Pads the name with spaces to kNameChars, so "NEWONE" gets six of them. The name must be no
// longer than kNameChars, since the padding starts at its end. The start block is not set here;
// the writing has to supply it.
FileEntry newFile(const std::string& name, std::uint8_t typeByte, std::int32_t length) {
  FileEntry entry;
  std::copy_n(name.begin(), std::min<std::size_t>(name.size(), kNameChars), entry.name.begin());
  std::fill(entry.name.begin() + static_cast<std::ptrdiff_t>(name.size()), entry.name.begin() + kNameChars, ' ');
  entry.typeLetter = 'S';
  entry.typeByte = typeByte;
  entry.length = length;
  return entry;
}

// Writes `length` bytes as a new file into the volume and commits; the slot it took.
int writeNewFile(Volume& volume, const FileEntry& entry, const std::vector<std::uint8_t>& bytes) {
  const std::optional<int> slot = volume.firstFreeSlot();
  EXPECT_TRUE(slot.has_value());
  // The EXPECT above does not stop the function, so slot 0 stands in when none is free.
  FileWriter writer = volume.writeFile(slot.value_or(0), entry);
  // One `put` may take fewer bytes than it is offered, so the loop goes on from the count it
  // returned.
  for (std::size_t at = 0; at < bytes.size();) {
    const long taken = writer.put(std::span(bytes).subspan(at));
    EXPECT_GT(taken, 0);
    // Without this break a result of 0 would repeat forever, and a negative one would turn into a
    // huge offset.
    if (taken <= 0) break;
    at += static_cast<std::size_t>(taken);
  }
  EXPECT_TRUE(writer.finish());
  EXPECT_EQ(volume.commit(), status::kOk);
  return slot.value_or(-1);
}

struct Case {
  const char* image;
  // A letter counted from 'A', used as an index: 'B' is partition 1.
  char partition;
  const char* volume;
  std::uint8_t typeByte;
};

class HardDiskWrite : public ::testing::TestWithParam<Case> {};

TEST_P(HardDiskWrite, ChangesOnlyTheFileItsMapEntriesAndItsRecord) {
  const Case c = GetParam();
  const std::vector<std::uint8_t> before = imageBytes(c.image);
  ASSERT_FALSE(before.empty());
  std::vector<std::uint8_t> bytes = before;
  VectorBlocks disk(bytes);
  const HardDisk read = readHardDisk(disk);
  ASSERT_TRUE(read.ok());
  const HardDiskPartition& partition = read.partitions[static_cast<std::size_t>(c.partition - 'A')];
  const HardDiskVolume& target = volumeNamed(partition, c.volume);
  // Shares `disk` with the reader, so what the volume commits shows up in `bytes`.
  Partition part(disk, partition.firstBlock, partition.blocks);
  Volume volume(part);
  ASSERT_TRUE(volume.loadHardDisk(partition, target).loaded());
  ASSERT_TRUE(volume.writable());

  // 20000 bytes: three blocks, the lowest free ones of the partition, whatever volume they lie behind.
  constexpr std::int32_t kLength = 20000;
  EXPECT_EQ(volume.blocksFor(kLength), 3);
  std::vector<int> expectedBlocks;
  // Works out the first-fit choice from the map as it was read before the write, independently of
  // the volume's own allocation.
  for (int b = 0; b < partition.blocks && expectedBlocks.size() < 3; ++b) {
    if (partition.map[static_cast<std::size_t>(b)] == kPartMapFree) expectedBlocks.push_back(b);
  }
  ASSERT_EQ(expectedBlocks.size(), 3u);
  const std::int32_t freeBefore = volume.usableBytes();
  const std::vector<std::uint8_t> data = fileBytes(kLength);
  const int slot = writeNewFile(volume, newFile("NEWONE", c.typeByte, kLength), data);
  // Space goes by whole blocks: 3 * 8192 = 24576 bytes fewer, not 20000.
  EXPECT_EQ(volume.usableBytes(), freeBefore - 3 * kHardDiskBlockBytes);

  // Every byte that changed is one of the file's blocks, its map entries or its record.
  const std::size_t partStart = static_cast<std::size_t>(partition.firstBlock) * kHardDiskBlockBytes;
  // Counts the slot from the start of the first directory block, so the slot must lie within that
  // block.
  const std::size_t recordAt = partStart + static_cast<std::size_t>(target.directory[0]) * kHardDiskBlockBytes +
                               static_cast<std::size_t>(slot) * kRecordBytes;
  // Tells whether a disk offset may differ. Each block's map entry is two bytes, so block b has
  // its entry at kPartMap + 2 * b from the partition's start.
  auto allowed = [&](std::size_t at) {
    for (const int b : expectedBlocks) {
      const std::size_t block = partStart + static_cast<std::size_t>(b) * kHardDiskBlockBytes;
      if (at >= block && at < block + kHardDiskBlockBytes) return true;
      const std::size_t entry = partStart + kPartMap + 2 * static_cast<std::size_t>(b);
      if (at >= entry && at < entry + 2) return true;
    }
    return at >= recordAt && at < recordAt + kRecordBytes;
  };
  ASSERT_EQ(bytes.size(), before.size());
  for (std::size_t at = 0; at < bytes.size(); ++at) {
    if (bytes[at] != before[at]) {
      ASSERT_TRUE(allowed(at)) << "byte " << at << " changed";
    }
  }

  // Read anew from the bytes: the file is listed in its slot, chained over those blocks, with its bytes.
  const HardDisk again = readHardDisk(disk);
  ASSERT_TRUE(again.ok());
  const HardDiskPartition& partAgain = again.partitions[static_cast<std::size_t>(c.partition - 'A')];
  // A map entry holds the number of the file's next block, and the last one holds the end mark.
  EXPECT_EQ(partAgain.map[static_cast<std::size_t>(expectedBlocks[0])], expectedBlocks[1]);
  EXPECT_EQ(partAgain.map[static_cast<std::size_t>(expectedBlocks[1])], expectedBlocks[2]);
  EXPECT_EQ(partAgain.map[static_cast<std::size_t>(expectedBlocks[2])], kPartMapFileEnd);
  // A second Volume, loaded from the map just read again, shows what reached the disk and not what
  // the first one holds in memory.
  Volume reread(part);
  ASSERT_TRUE(reread.loadHardDisk(partAgain, volumeNamed(partAgain, c.volume)).loaded());
  const FileEntry& entry = reread.entry(slot);
  EXPECT_STREQ(entry.text(), "NEWONE      ");
  EXPECT_EQ(entry.typeByte, c.typeByte);
  EXPECT_EQ(entry.length, kLength);
  EXPECT_EQ(entry.start, expectedBlocks[0]);
  EXPECT_EQ(reread.usedSlots(), volume.usedSlots());
  for (std::size_t k = 0; k < 3; ++k) {
    const std::size_t block = partStart + static_cast<std::size_t>(expectedBlocks[k]) * kHardDiskBlockBytes;
    const std::size_t from = k * kHardDiskBlockBytes;
    // The last block is only partly filled: for k = 2, `from` is 16384 and 3616 bytes are
    // compared. What follows them in the block is not checked.
    const std::size_t count = std::min<std::size_t>(kHardDiskBlockBytes, data.size() - from);
    EXPECT_TRUE(std::equal(data.begin() + static_cast<std::ptrdiff_t>(from),
                           data.begin() + static_cast<std::ptrdiff_t>(from + count),
                           bytes.begin() + static_cast<std::ptrdiff_t>(block)))
        << "block " << k;
  }
}

INSTANTIATE_TEST_SUITE_P(Volumes, HardDiskWrite,
                         ::testing::Values(Case{"s1000_hd_2parts", 'A', "S1 VOL ONE", 0x73},
                                           Case{"s1000_hd_2parts", 'B', "S1 PART B", 0x73},
                                           Case{"s3000_hd_dd", 'A', "S3 BEFORE DD", 0xF3}));

TEST(HardDiskWrite, ACdVolumeTakesNoFile) {
  const std::vector<std::uint8_t> before = imageBytes("s3000_cd");
  ASSERT_FALSE(before.empty());
  std::vector<std::uint8_t> bytes = before;
  VectorBlocks disk(bytes);
  const HardDisk read = readHardDisk(disk);
  ASSERT_TRUE(read.ok());
  const HardDiskPartition& partition = read.partitions.front();
  Partition part(disk, partition.firstBlock, partition.blocks);
  Volume volume(part);
  ASSERT_TRUE(volume.loadHardDisk(partition, partition.volumes.front()).loaded());
  EXPECT_FALSE(volume.writable());
  // Opening the writer is not where the refusal is tested; it shows in the negative result of
  // `put` below. The dereference needs the volume to have a free slot.
  FileWriter writer = volume.writeFile(*volume.firstFreeSlot(), newFile("NEWONE", 0xF3, 100));
  const std::vector<std::uint8_t> data = fileBytes(100);
  EXPECT_LT(writer.put(data), 0);
  EXPECT_EQ(volume.commit(), status::kOk);  // nothing to write
  // The counter would also catch a write that stored identical bytes, which the comparison below
  // cannot see.
  EXPECT_EQ(disk.writes, 0);
  EXPECT_TRUE(bytes == before);
}

}  // namespace
}  // namespace tovix
