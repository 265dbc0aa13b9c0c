// Damaged hard disks: one fault planted in an image another tool wrote, and what reading the
// whole disk makes of it: each problem in words, naming the partition, volume or file, and the
// files that still read whole.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "floppy/numbered_blocks.h"
#include "support/akai_disk.h"
#include "support/temp_dir.h"
#include "volume/check_hard_disk.h"
#include "volume/hard_disk.h"
#include "volume/hard_disk_chain.h"
#include "volume/hard_disk_directory.h"
#include "volume/partition_header.h"
#include "volume/s900_hard_disk.h"

namespace tovix {
namespace {

using testing::trimmed;
using testing::readFile;

constexpr std::size_t kBlock = kHardDiskBlockBytes;
// Partition A takes 32 blocks and B starts right behind it with 16 more, which makes the 48 blocks
// of the image. The plants that reach into B add this offset to A's field offsets, so an image
// laid out with another size for A needs this number changed too.
constexpr std::size_t kPartitionB = 32 * kBlock;  // on the S1000 disk

// Reads the image anew on each call, so a case can damage its own bytes without the next one
// seeing it. Both tests check that the result is not empty before they plant anything in it.
std::vector<std::uint8_t> image(const std::string& name) {
  return readFile(std::string(TOVIX_TEST_HARD_DISKS) + "/" + name + ".img");
}

// Stores the low byte first, the order of the disk's fields: 0x0100 goes in as 00 01. The access
// through at() makes an offset past the end of the image throw, where a plain index would write
// outside the vector.
void put16(std::vector<std::uint8_t>& b, std::size_t at, std::uint16_t v) {
  b.at(at) = static_cast<std::uint8_t>(v);
  b.at(at + 1) = static_cast<std::uint8_t>(v >> 8);
}

// Low half first, each half by put16, so the four bytes run from lowest to highest: 0x11223344 is
// stored as 44 33 22 11.
void put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
  put16(b, at, static_cast<std::uint16_t>(v));
  put16(b, at + 2, static_cast<std::uint16_t>(v >> 16));
}

// The size in the header at `partition`, with the checksum that goes with it.
void resize(std::vector<std::uint8_t>& b, std::size_t partition, std::uint16_t blocks) {
  // The checksum is computed from the block count alone, so it has to be renewed with it. With the
  // old one left in place the header would fail as a checksum that does not match its size, and
  // the cases about a size too large or too small would not reach the size itself.
  put16(b, partition + kPartSize, blocks);
  put32(b, partition + kPartChecksum, partitionChecksum(blocks));
}

// Map entries are two bytes each and are counted from the start of their own partition, not of the
// image: block 10 with kPartitionB is block 42 of the image. The value is either the next block of
// a chain or a mark, such as free (0) or the end of a file.
void setMap(std::vector<std::uint8_t>& b, std::size_t partition, int block, std::uint16_t v) {
  put16(b, partition + kPartMap + 2 * static_cast<std::size_t>(block), v);
}

// An entry of an S900 disk's map, and of its copy in block 0 where the copy reaches.
void setS900Map(std::vector<std::uint8_t>& b, int block, std::uint16_t v) {
  put16(b, kS900Map + 2 * static_cast<std::size_t>(block), v);
  // The copy ends with block 0, so an entry that would fall beyond it is written to the map alone.
  // Writing both where both exist keeps them equal; otherwise the check of the whole disk would
  // also report that the copy differs from the map, beside the fault the case is about.
  if (kS900MapCopy + 2 * block < static_cast<int>(kBlock)) put16(b, kS900MapCopy + 2 * static_cast<std::size_t>(block), v);
}

// Volumes count from 1 here, so number 1 is the first entry of the table and number 2, S1 VOL TWO
// in partition A, lies one kVolumeEntryBytes further. A caller adds the offset of the field it
// wants to change.
std::size_t volumeEntry(std::size_t partition, int number) {
  return partition + kPartVolumeTable + static_cast<std::size_t>(number - 1) * kVolumeEntryBytes;
}

// What one pass over a disk gave. The problems and faults are filled together, so the same index
// in both is the same finding, once in words and once as its kind.
struct Reading {
  std::vector<std::string> problems;  // disk, notes, partitions, volumes, files, in that order
  std::vector<DiskFault> faults;
  std::vector<std::string> files;  // read whole along their chains
};

// Everything on the disk, as a listing and an extract of the whole disk would go through it.
Reading readAll(const std::vector<std::uint8_t>& bytes) {
  MemoryBlocks disk(bytes, kHardDiskBlockBytes);
  Reading r;
  // Sound results are dropped here, which lets the loops below hand over the outcome of each step
  // without testing it first. It is the one place that adds to the two lists, and so keeps them
  // the same length.
  const auto note = [&r](const DiskProblem& p) {
    if (p.ok()) return;
    r.problems.push_back(p.reason);
    r.faults.push_back(p.fault);
  };
  const HardDisk hd = readHardDisk(disk);
  note(hd.problem);
  // A disk that is not recognised has its reason noted by now and has no partitions worth walking:
  // the reading ends with that problem and an empty list of files.
  if (!hd.ok()) return r;
  // Notes are findings that do not stop the reading. They are taken before the partitions, and the
  // expected lists depend on that order: "2 partitions declared, 1 present" comes ahead of
  // "partition B: no partition header at block 32".
  for (const DiskProblem& p : hd.notes) note(p);
  for (const HardDiskPartition& p : hd.partitions) {
    note(p.problem);
    // The partition's problem is noted first and then its volumes are skipped, but the loop goes
    // on: a bad checksum in B still leaves the four files of A. A partition can also have a
    // problem and be readable, as when its size runs past the end of the image, and then its files
    // are tried.
    if (!p.readable) continue;
    for (const HardDiskVolume& v : p.volumes) {
      note(v.problem);
      const VolumeDirectory dir = readVolumeDirectory(disk, p, v);
      // A volume that cannot be read has had its own problem noted just above. Taking the
      // directory's as well could list one fault twice, while the cases expect a single line, for
      // instance for unknown volume type 5.
      if (v.readable()) note(dir.problem);
      for (const DirectoryRecord& file : dir.files) {
        // Works without the disk, from the partition, the volume and the file's record; the file's
        // bytes are fetched afterwards by readChain. A problem found here is noted and costs this
        // file alone, as the loop goes on to the next record.
        const FileChain chain = followChain(p, v, file);
        note(chain.problem);
        std::vector<std::uint8_t> data;
        // The order of the tests matters: the blocks are read only along a sound chain, and the
        // size is compared only once readChain has filled the data. A failure in readChain itself
        // is not noted; it shows as a name missing from the files. The length must match exactly,
        // so a file cut short does not count as whole.
        if (chain.problem.ok() && readChain(disk, p, chain, file.entry.length, data).ok() &&
            data.size() == static_cast<std::size_t>(file.entry.length)) {
          // Gives names such as "A/S1 VOL ONE/SINE": the partition's letter and volume from place,
          // then the file's name without its padding. The expected lists below are written in this
          // form.
          r.files.push_back(p.place(v) + "/" + trimmed(file.entry));
        }
      }
    }
  }
  return r;
}

// In the order readAll meets them: partition, then volume, then record in the directory. The lists
// are compared as vectors, so the order counts as much as the names.
const std::vector<std::string> kEveryS1000File = {"A/S1 VOL ONE/SINE", "A/S1 VOL ONE/LONGFRAG", "A/S1 VOL ONE/RAMP",
                                                "A/S1 VOL TWO/NOISE", "B/S1 PART B/SQUARE"};
// What is left when partition B cannot be reached or read: the list above without B/S1 PART
// B/SQUARE.
const std::vector<std::string> kS1000FilesOfA = {"A/S1 VOL ONE/SINE", "A/S1 VOL ONE/LONGFRAG",
                                                      "A/S1 VOL ONE/RAMP", "A/S1 VOL TWO/NOISE"};
// The S900 disk has a single partition, A, with two volumes. Its sizes and map have their own
// offsets, so its plants use the kS900 constants instead of the kPart ones.
const std::vector<std::string> kAllOfS900 = {"A/S9 VOL ONE/SINE", "A/S9 VOL ONE/TRI", "A/S9 VOL ONE/RAMP",
                                             "A/S9 VOL TWO/SQUARE"};

// One case: the image to load, the change to make in it, and all that reading it must then give.
// The faults and problems stand in the same order, one for one, and two empty lists mean that the
// change is read without complaint.
struct Fault {
  const char* what;
  const char* image;
  // Gets the vector itself and not just its bytes, because some plants shorten the image: resizing
  // it to 36 blocks leaves partition B with blocks 0 to 3, and its block 4, the first of SQUARE,
  // is gone.
  std::function<void(std::vector<std::uint8_t>&)> plant;
  std::vector<DiskFault> faults;
  std::vector<std::string> problems;
  std::vector<std::string> files;
};

TEST(HardDiskFaults, EachPlantedFaultGivesItsClearError) {
  // Counts from 0, behind SINE. A record is 24 bytes, with the type at byte 16 and the first block
  // at byte 20, so the first block of LONGFRAG is at 1 * 24 + 20 = 44 in block 3.
  const std::uint16_t longFragRecord = 1;  // in the directory of S1 VOL ONE, block 3
  // Many chain cases rest on LONGFRAG, which holds block 6 and then block 9. Entry 6 sent to
  // itself makes a loop, an end mark there leaves 1 of 2 blocks, and 0 in entry 9 breaks the chain
  // at its second block. Since just one entry changes, the other files must still read whole.
  const Fault cases[] = {
      {"nothing planted", "s1000_hd_2parts", [](auto&) {}, {}, {}, kEveryS1000File},
      {"a check word of partition A", "s1000_hd_2parts", [](auto& b) { b[kPartCheckWords + 10] ^= 1; },
       {DiskFault::NotHardDisk}, {"not an Akai hard disk"}, {}},
      {"a check word of partition B", "s1000_hd_2parts", [](auto& b) { b[kPartitionB + kPartCheckWords + 10] ^= 1; },
       {DiskFault::ShortImage, DiskFault::MissingPartition},
       {"2 partitions declared, 1 present", "partition B: no partition header at block 32"}, kS1000FilesOfA},
      {"the checksum of partition B", "s1000_hd_2parts", [](auto& b) { b[kPartitionB + kPartChecksum] ^= 1; },
       {DiskFault::BadChecksum}, {"partition B: its header's checksum does not match its size (16 blocks)"},
       kS1000FilesOfA},
      {"the checksum of partition A", "s1000_hd_2parts", [](auto& b) { b[kPartChecksum] ^= 1; },
       {DiskFault::BadChecksum}, {"partition A: its header's checksum does not match its size (32 blocks)"}, {}},
      {"partition B's size past the end of the image", "s1000_hd_2parts",
       [](auto& b) {
         // B is given 32 blocks in its header and in the table alike, and the table's total
         // becomes 32 + 32 = 64. With the two in agreement the one fault left is the size itself:
         // blocks 32 to 63 in an image of 48. Changing the header alone is a case of its own
         // further down, with another result.
         resize(b, kPartitionB, 32);
         put16(b, kPartTable + kTableSamplerSizes + 2, 32);
         put16(b, kPartTable + kTableSamplerSizes + 4, 64);
       },
       {DiskFault::PastEnd}, {"partition B: 32 blocks from block 32 run past the end of the image (48 blocks)"},
       kEveryS1000File},
      {"partition A larger than its map", "s1000_hd_2parts", [](auto& b) { resize(b, 0, 0x1F00); },
       {DiskFault::BadPartitionSize}, {"partition A: size 7936 blocks, more than its map holds (7680)"}, {}},
      {"partition A smaller than its header", "s1000_hd_2parts", [](auto& b) { resize(b, 0, 2); },
       {DiskFault::BadPartitionSize}, {"partition A: size 2 blocks, too small for its header"}, {}},
      {"an image cut in partition B's header", "s1000_hd_2parts", [](auto& b) { b.resize(33 * kBlock); },
       {DiskFault::ShortImage, DiskFault::MissingPartition},
       {"2 partitions declared, 1 present",
        "partition B: its header at block 32 lies past the end of the image (33 blocks)"},
       kS1000FilesOfA},
      {"an image cut in partition B's files", "s1000_hd_2parts", [](auto& b) { b.resize(36 * kBlock); },
       {DiskFault::PastEnd, DiskFault::ChainPastImage},
       {"partition B: 16 blocks from block 32 run past the end of the image (36 blocks)",
        "B/S1 PART B/SQUARE: block 4 lies past the end of the image"},
       kS1000FilesOfA},
      {"a broken partition table", "s1000_hd_2parts", [](auto& b) { b[kPartTable + 6] ^= 1; },
       {DiskFault::NoPartitionTable},
       {"no partition table in partition A: the partitions are followed by their headers"}, kEveryS1000File},
      {"a partition table declaring no partition", "s1000_hd_2parts",
       [](auto& b) { b[kPartTable + kTableSamplerCount] = 0; }, {DiskFault::NoPartitionTable},
       {"the partition table in partition A cannot be (0 partitions, 0 blocks): the partitions are followed by "
        "their headers"},
       kEveryS1000File},
      {"a partition table disagreeing with a header", "s1000_hd_2parts",
       [](auto& b) {
         // The table's sizes are words in a row: A, B, then the total. B goes from 16 to 15 and
         // the total from 48 to 32 + 15 = 47, so the table still adds up and the disagreement with
         // B's header is all there is to find.
         put16(b, kPartTable + kTableSamplerSizes + 2, 15);
         put16(b, kPartTable + kTableSamplerSizes + 4, 47);
       },
       {DiskFault::TableDisagrees}, {"partition B: the partition table gives it 15 blocks, its header 16"},
       kEveryS1000File},
      // The smaller size is the partition's, and within the image.
      {"a header past the end of the image, its table entry within", "s1000_hd_2parts",
       [](auto& b) { resize(b, kPartitionB, 32); }, {DiskFault::TableDisagrees},
       {"partition B: the partition table gives it 16 blocks, its header 32"}, kEveryS1000File},
      {"a volume table pointing outside the partition", "s1000_hd_2parts",
       [](auto& b) { put16(b, volumeEntry(0, 2) + kVolDirectory, 40); },
       {DiskFault::DirectoryOutside}, {"A/S1 VOL TWO: its directory block 40 lies outside partition A (32 blocks)"},
       {"A/S1 VOL ONE/SINE", "A/S1 VOL ONE/LONGFRAG", "A/S1 VOL ONE/RAMP", "B/S1 PART B/SQUARE"}},
      {"a volume table pointing into the header", "s1000_hd_2parts",
       [](auto& b) { put16(b, volumeEntry(0, 2) + kVolDirectory, 1); },
       {DiskFault::DirectoryOutside}, {"A/S1 VOL TWO: its directory block 1 lies in the partition header"},
       {"A/S1 VOL ONE/SINE", "A/S1 VOL ONE/LONGFRAG", "A/S1 VOL ONE/RAMP", "B/S1 PART B/SQUARE"}},
      {"an unknown volume type", "s1000_hd_2parts", [](auto& b) { b[volumeEntry(0, 2) + kVolType] = 5; },
       {DiskFault::UnknownVolumeType}, {"A/S1 VOL TWO: unknown volume type 5"},
       {"A/S1 VOL ONE/SINE", "A/S1 VOL ONE/LONGFRAG", "A/S1 VOL ONE/RAMP", "B/S1 PART B/SQUARE"}},
      {"a directory block past the map", "s3000_cd", [](auto& b) { setMap(b, 0, 6, 0x0100); },
       {DiskFault::DirectoryPastMap},
       {"A/CD VOLUME: the map sends its directory on to block 256, outside partition A (32 blocks)"}, {}},
      {"a directory of one block where two belong", "s3000_cd", [](auto& b) { setMap(b, 0, 6, kPartMapDirectoryEnd); },
       {DiskFault::DirectoryShort}, {"A/CD VOLUME: the map ends its directory at its first block, 6"}, {}},
      {"a directory in a block marked free", "s3000_cd", [](auto& b) { setMap(b, 0, 6, 0); },
       {DiskFault::DirectoryShort}, {"A/CD VOLUME: its directory block 6 is marked free in the map"}, {}},
      {"a directory sent back to itself", "s3000_cd", [](auto& b) { setMap(b, 0, 6, 6); },
       {DiskFault::DirectoryPastMap}, {"A/CD VOLUME: the map sends its directory from block 6 back to itself"}, {}},
      {"a looping chain", "s1000_hd_2parts", [](auto& b) { setMap(b, 0, 6, 6); }, {DiskFault::ChainLoops},
       {"A/S1 VOL ONE/LONGFRAG: its chain comes back to block 6"},
       {"A/S1 VOL ONE/SINE", "A/S1 VOL ONE/RAMP", "A/S1 VOL TWO/NOISE", "B/S1 PART B/SQUARE"}},
      {"a chain leaving the partition", "s1000_hd_2parts", [](auto& b) { setMap(b, 0, 6, 0x0100); },
       {DiskFault::ChainLeaves}, {"A/S1 VOL ONE/LONGFRAG: block 256 lies outside partition A (32 blocks)"},
       {"A/S1 VOL ONE/SINE", "A/S1 VOL ONE/RAMP", "A/S1 VOL TWO/NOISE", "B/S1 PART B/SQUARE"}},
      {"a chain ending early", "s1000_hd_2parts", [](auto& b) { setMap(b, 0, 6, kPartMapFileEnd); },
       {DiskFault::ChainShort}, {"A/S1 VOL ONE/LONGFRAG: its chain ends after 1 of its 2 blocks"},
       {"A/S1 VOL ONE/SINE", "A/S1 VOL ONE/RAMP", "A/S1 VOL TWO/NOISE", "B/S1 PART B/SQUARE"}},
      {"a chain through a free block", "s1000_hd_2parts", [](auto& b) { setMap(b, 0, 9, 0); },
       {DiskFault::ChainBroken}, {"A/S1 VOL ONE/LONGFRAG: block 9 is marked free in the map"},
       {"A/S1 VOL ONE/SINE", "A/S1 VOL ONE/RAMP", "A/S1 VOL TWO/NOISE", "B/S1 PART B/SQUARE"}},
      {"a chain through a system block", "s1000_hd_2parts", [](auto& b) { setMap(b, 0, 6, 3); },
       {DiskFault::ChainBroken}, {"A/S1 VOL ONE/LONGFRAG: block 3 is marked as a system block in the map"},
       {"A/S1 VOL ONE/SINE", "A/S1 VOL ONE/RAMP", "A/S1 VOL TWO/NOISE", "B/S1 PART B/SQUARE"}},
      {"a file starting in the header", "s1000_hd_2parts",
       [&](auto& b) { put16(b, 3 * kBlock + longFragRecord * 24 + 20, 1); }, {DiskFault::ChainLeaves},
       {"A/S1 VOL ONE/LONGFRAG: block 1 lies in the partition header"},
       {"A/S1 VOL ONE/SINE", "A/S1 VOL ONE/RAMP", "A/S1 VOL TWO/NOISE", "B/S1 PART B/SQUARE"}},
      // A deleted file leaves a hole that the records after it are read past; a type byte that
      // is no file type ends the directory.
      {"a free record before the others", "s1000_hd_2parts", [](auto& b) { b[3 * kBlock + 16] = 0; }, {}, {},
       {"A/S1 VOL ONE/LONGFRAG", "A/S1 VOL ONE/RAMP", "A/S1 VOL TWO/NOISE", "B/S1 PART B/SQUARE"}},
      {"a record that is no file", "s1000_hd_2parts",
       [&](auto& b) { b[3 * kBlock + longFragRecord * 24 + 16] = 0x20; }, {}, {},
       {"A/S1 VOL ONE/SINE", "A/S1 VOL TWO/NOISE", "B/S1 PART B/SQUARE"}},
      {"a CD information count its blocks cannot hold", "s3000_cd",
       [](auto& b) { put16(b, 3 * kBlock, 2000); }, {DiskFault::CdInformation},
       {"partition A: the CD information counts 2000 records, more than its blocks hold (1015)"},
       {"A/CD VOLUME/SINE", "A/CD VOLUME/SQUARE", "A/CD VOLUME/TRI"}},
      {"S900: a map without its system blocks", "s900_hd", [](auto& b) { put16(b, kS900Map, 0); },
       {DiskFault::NotHardDisk}, {"not an Akai hard disk"}, {}},
      {"S900: a size past the end of the image", "s900_hd", [](auto& b) { put16(b, kS900Size, 1024); },
       {DiskFault::PastEnd}, {"partition A: 1024 blocks from block 0 run past the end of the image (256 blocks)"},
       kAllOfS900},
      {"S900: a size larger than its map", "s900_hd", [](auto& b) { put16(b, kS900Size, 0x2000); },
       {DiskFault::BadPartitionSize}, {"partition A: size 8192 blocks, more than its map holds (8191)"}, {}},
      {"S900: no valid size", "s900_hd", [](auto& b) { b[kS900SizeValid] = 0; },
       {DiskFault::BadPartitionSize, DiskFault::PastEnd},
       {"the S900 hard disk holds no valid size: 2500 blocks taken",
        "partition A: 2500 blocks from block 0 run past the end of the image (256 blocks)"},
       kAllOfS900},
      {"S900: a directory outside the disk", "s900_hd", [](auto& b) { put16(b, kS900VolDirectory, 300); },
       {DiskFault::DirectoryOutside}, {"A/S9 VOL ONE: its directory block 300 lies outside partition A (256 blocks)"},
       {"A/S9 VOL TWO/SQUARE"}},
      // RAMP made two blocks long, its one block linked to itself.
      {"S900: a looping chain", "s900_hd",
       [](auto& b) {
         // Record 2 of the directory in block 4 is RAMP, and its length starts at byte 17. At 9000
         // bytes the file needs a second block, so the walk has to use the entry of block 8, which
         // the next line turns back on itself.
         put16(b, 4 * kBlock + 2 * 24 + 17, 9000);
         // Changes the map and leaves its copy in block 0 as it was. Reading says nothing about
         // such a difference, so the loop is the single problem expected; comparing the two is
         // left to the check of the whole disk.
         put16(b, kS900Map + 2 * 8, 8);
       },
       {DiskFault::ChainLoops}, {"A/S9 VOL ONE/RAMP: its chain comes back to block 8"},
       {"A/S9 VOL ONE/SINE", "A/S9 VOL ONE/TRI", "A/S9 VOL TWO/SQUARE"}},
  };
  for (const Fault& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::uint8_t> bytes = image(c.image);
    // The plants index the bytes directly, which is undefined on an empty vector, so an image that
    // did not load must stop the test here. The assertion leaves the whole test, not just this
    // case.
    ASSERT_FALSE(bytes.empty());
    c.plant(bytes);
    const Reading r = readAll(bytes);
    EXPECT_EQ(r.faults, c.faults);
    EXPECT_EQ(r.problems, c.problems);
    // Guards both sides of a fault: a damaged file must not be listed as whole, and a file the
    // fault does not touch must not disappear with it.
    EXPECT_EQ(r.files, c.files);
  }
}

// The check of the whole disk: what reading it found, and in each partition its map and the
// chains of all its volumes together. Blocks that no file holds are a finding of their own, which
// leaves the disk consistent.
TEST(HardDiskFaults, TheCheckOfTheWholeDiskFindsEachPlantedFault) {
  // With 24 bytes to a record and the first block at byte 20, the plants below move a file by one
  // word: RAMP, the third record, has its first block at volOne + 2 * 24 + 20, which is volOne +
  // 68.
  constexpr int kRecord = 24;
  constexpr int kStart = 20;  // a record's first block
  const std::size_t volOne = 3 * kBlock;  // the directory of S1 VOL ONE: SINE, LONGFRAG, RAMP
  // Compares words alone, without the kinds of fault. The findings are split in two: problems make
  // the disk inconsistent, while unused holds those that do not.
  struct Planted {
    const char* what;
    const char* image;
    std::function<void(std::vector<std::uint8_t>&)> plant;
    std::vector<std::string> problems;
    std::vector<std::string> unused;
  };
  // Moving a chain often strands a block, which explains the second list. With entry 6 sent to
  // block 256, LONGFRAG no longer reaches block 9, which keeps its mark and counts as 1 unused
  // block. With entry 9 sent back to 6 both blocks are still held, so nothing is unused.
  const Planted cases[] = {
      {"nothing planted", "s1000_hd_2parts", [](auto&) {}, {}, {}},
      {"the checksum of partition B", "s1000_hd_2parts", [](auto& b) { b[kPartitionB + kPartChecksum] ^= 1; },
       {"partition B: its header's checksum does not match its size (16 blocks)"}, {}},
      {"a check word of partition B", "s1000_hd_2parts", [](auto& b) { b[kPartitionB + kPartCheckWords + 10] ^= 1; },
       {"2 partitions declared, 1 present", "partition B: no partition header at block 32"}, {}},
      {"a broken partition table", "s1000_hd_2parts", [](auto& b) { b[kPartTable + 6] ^= 1; },
       {"no partition table in partition A: the partitions are followed by their headers"}, {}},
      {"a header block marked free", "s1000_hd_2parts", [](auto& b) { setMap(b, 0, 1, 0); },
       {"partition A: block 1 of its header is not marked as a system block in the map (it holds 0x0000)"}, {}},
      {"a map entry that is no map value", "s1000_hd_2parts", [](auto& b) { setMap(b, 0, 20, 0x3000); },
       {"partition A: the map entry of block 20 holds 0x3000, neither a mark nor a block of the partition"}, {}},
      {"a link out of the partition in a block no file holds", "s1000_hd_2parts", [](auto& b) { setMap(b, 0, 20, 40); },
       {"partition A: the map entry of block 20 holds 0x0028, neither a mark nor a block of the partition"}, {}},
      {"a chain leaving the partition", "s1000_hd_2parts", [](auto& b) { setMap(b, 0, 6, 0x0100); },
       {"A/S1 VOL ONE/LONGFRAG: block 256 lies outside partition A (32 blocks)"},
       {"partition A: 1 block is marked used but belongs to no file"}},
      {"a looping chain", "s1000_hd_2parts", [](auto& b) { setMap(b, 0, 6, 6); },
       {"A/S1 VOL ONE/LONGFRAG: its chain comes back to block 6"},
       {"partition A: 1 block is marked used but belongs to no file"}},
      {"a chain going on past its file, back into it", "s1000_hd_2parts", [](auto& b) { setMap(b, 0, 9, 6); },
       {"A/S1 VOL ONE/LONGFRAG: its chain comes back to block 6"}, {}},
      {"two files of one volume in one block", "s1000_hd_2parts", [](auto& b) { setMap(b, 0, 6, 7); },
       {"A/S1 VOL ONE/RAMP: block 7 belongs to A/S1 VOL ONE/LONGFRAG as well"},
       {"partition A: 1 block is marked used but belongs to no file"}},
      {"files of two volumes in one block", "s1000_hd_2parts",
       [&](auto& b) { put16(b, volOne + 2 * kRecord + kStart, 8); },
       {"A/S1 VOL TWO/NOISE: block 8 belongs to A/S1 VOL ONE/RAMP as well"},
       {"partition A: 1 block is marked used but belongs to no file"}},
      {"a file in another volume's directory", "s1000_hd_2parts", [&](auto& b) { put16(b, volOne + kStart, 4); },
       {"A/S1 VOL ONE/SINE: block 4 is marked as a system block in the map",
        "A/S1 VOL ONE/SINE: block 4 belongs to the directory of A/S1 VOL TWO as well"},
       {"partition A: 1 block is marked used but belongs to no file"}},
      {"a file in its own partition's directory, partition B", "s1000_hd_2parts",
       [](auto& b) { put16(b, kPartitionB + 3 * kBlock + kStart, 3); },
       {"B/S1 PART B/SQUARE: block 3 is marked as a system block in the map",
        "B/S1 PART B/SQUARE: block 3 belongs to the directory of B/S1 PART B as well"},
       {"partition B: 1 block is marked used but belongs to no file"}},
      {"blocks marked used that no file holds", "s1000_hd_2parts",
       [](auto& b) {
         // Blocks 20 and 21 form a proper chain that no directory record starts, so each link is
         // valid and both are merely unused. They are counted per partition: 2 in A, and 1 in B
         // for its own block 10. The wording for one block and for several is tried by the same
         // case.
         setMap(b, 0, 20, 21);
         setMap(b, 0, 21, kPartMapFileEnd);
         setMap(b, kPartitionB, 10, kPartMapFileEnd);
       },
       {},
       {"partition A: 2 blocks are marked used but belong to no file",
        "partition B: 1 block is marked used but belongs to no file"}},
      {"a bad block no file holds", "s1000_hd_2parts", [](auto& b) { setMap(b, 0, 20, kPartMapBad); }, {}, {}},
      {"an S1000 directory in a block marked free", "s1000_hd_2parts", [](auto& b) { setMap(b, 0, 3, 0); },
       {"A/S1 VOL ONE: its directory block 3 is marked free in the map"}, {}},
      {"an S3000 directory's second block marked free", "s3000_hd_dd", [](auto& b) { setMap(b, 0, 4, 0); },
       {"A/S3 BEFORE DD: its directory block 4 is marked free in the map"}, {}},
      {"S900: a directory in a block marked free", "s900_hd", [](auto& b) { setS900Map(b, 4, 0); },
       {"A/S9 VOL ONE: its directory block 4 is marked free in the map"}, {}},
      {"an S3000 directory's second block taken by a file", "s3000_hd_dd",
       [](auto& b) { put16(b, 3 * kBlock + kStart, 4); },
       {"A/S3 BEFORE DD/SQUARE: block 4 is marked as the end of a directory in the map",
        "A/S3 BEFORE DD/SQUARE: block 4 belongs to the directory of A/S3 BEFORE DD as well"},
       {"partition A: 1 block is marked used but belongs to no file"}},
      {"a CD's information blocks are its own", "s3000_cd", [](auto&) {}, {}, {}},
      {"S900: a block marked used that no file holds", "s900_hd",
       [](auto& b) { setS900Map(b, 200, kS900MapEnd); }, {},
       {"partition A: 1 block is marked used but belongs to no file"}},
      // The sampler keeps the first 3326 map entries twice; a write cut between the two leaves
      // them apart.
      {"S900: the map's copy in block 0 apart from the map", "s900_hd",
       [](auto& b) {
         // One entry is changed on each side, 200 in the copy and 3325 in the map, and the
         // difference must be seen both ways. 3325 is the last entry the copy reaches, so a count
         // of 2 shows that the comparison runs to its end. The disk has 256 blocks, so that entry
         // belongs to none of them. No file holds either block, which makes this a finding under
         // unused.
         put16(b, kS900MapCopy + 2 * 200, kS900MapEnd);
         put16(b, kS900Map + 2 * 3325, 7);
       },
       {},
       {"partition A: the copy of the map in block 0 differs from the map in 2 entries, first that of block 200 "
        "(0x0000 in the map, 0x8000 in the copy)"}},
      // A copy that frees a block a file holds, or sends its chain elsewhere, would give it away.
      {"S900: the map's copy frees a file's block", "s900_hd",
       [](auto& b) {
         // The same harmless difference at 200, now together with one at block 6, which SINE
         // holds. A single held block among the differences moves the finding from unused to
         // problems, and the message names that block.
         put16(b, kS900MapCopy + 2 * 200, kS900MapEnd);
         put16(b, kS900MapCopy + 2 * 6, 0);
       },
       {"partition A: the copy of the map in block 0 differs from the map in 2 entries, among them that of block 6, "
        "which is held (0x8000 in the map, 0x0000 in the copy)"},
       {}},
      {"S900: only the map's entries past the copy changed", "s900_hd",
       [](auto& b) { put16(b, kS900Map + 2 * 3326, kS900MapEnd); }, {}, {}},
      {"S900: two files in one block", "s900_hd", [](auto& b) { put16(b, 4 * kBlock + 2 * 24 + kStart, 6); },
       {"A/S9 VOL ONE/RAMP: block 6 belongs to A/S9 VOL ONE/SINE as well"},
       {"partition A: 1 block is marked used but belongs to no file"}},
  };
  for (const Planted& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::uint8_t> bytes = image(c.image);
    ASSERT_FALSE(bytes.empty());
    c.plant(bytes);
    MemoryBlocks disk(bytes, kHardDiskBlockBytes);
    // The check is handed both the disk and what readHardDisk made of it, so findings from opening
    // the disk, such as a broken partition table or a bad checksum in B, come back among its
    // problems beside those from the maps and chains.
    const HardDiskCheck check = checkHardDisk(disk, readHardDisk(disk));
    std::vector<std::string> problems;
    for (const DiskProblem& p : check.problems) problems.push_back(p.reason);
    std::vector<std::string> unused;
    // Kept apart from the problems so that a finding put on the wrong side fails the case, even
    // when its words are right.
    for (const DiskProblem& p : check.unused) unused.push_back(p.reason);
    EXPECT_EQ(problems, c.problems);
    EXPECT_EQ(unused, c.unused);
    // Ties the verdict to the problems alone: the case with unused blocks in both partitions and
    // no problem must still count as consistent, and a single problem must be enough to end that.
    EXPECT_EQ(check.consistent(), c.problems.empty());
  }
}

}  // namespace
}  // namespace tovix
