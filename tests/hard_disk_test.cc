// Hard disks and a CD image that another tool wrote read as that tool lists them: the same
// partitions, maps, volumes and files, the same chains, and the sample data of a fragmented
// file as its export holds them.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "floppy/numbered_blocks.h"
#include "support/akai_disk.h"
#include "support/hard_disk_listing.h"
#include "support/temp_dir.h"
#include "base/text_format.h"
#include "volume/hard_disk.h"
#include "volume/hard_disk_chain.h"
#include "floppy/partition.h"
#include "volume/hard_disk_directory.h"
#include "volume/partition_header.h"
#include "volume/s900_hard_disk.h"
#include "volume/volume.h"

namespace tovix {
namespace {

using testing::trimmed;
using testing::HardDiskListing;
using testing::ListedFile;
using testing::ListedPartition;
using testing::ListedVolume;
using testing::readFile;
using testing::testData;

// How the other tool shows a map entry.
bool shownAs(const std::string& cell, std::uint16_t value) {
  if (cell == "SYS") return value == kPartMapSystem || value == 0xFFFF;
  if (cell == "END") return value == kPartMapFileEnd || value == kPartMapDirectoryEnd;
  if (cell == "-") return value == 0;
  return std::stoul(cell, nullptr, 16) == value;
}

// The extra column: the OS version as major.minor, or an S900 compressed sample's blocks.
std::string extraOf(const DirectoryRecord& file, HardVolumeKind kind) {
  if (kind == HardVolumeKind::S900) return file.word22 == 0 ? "" : std::to_string(file.word22);
  return format("%d.%02d", file.word22 >> 8, file.word22 & 0xFF);
}

void expectVolume(NumberedBlocks& disk, const HardDiskPartition& p, const HardDiskVolume& v, const ListedVolume& listed,
                  const HardDiskListing& listing) {
  SCOPED_TRACE(p.place(v));
  EXPECT_EQ(v.number, listed.number);
  EXPECT_EQ(v.directory[0], listed.start);
  EXPECT_STREQ(hardVolumeKindName(v.kind), listed.type.c_str());
  if (v.kind != HardVolumeKind::S900) {
    EXPECT_EQ(v.loadNumber, listed.loadNumber == "-" ? 0 : std::stoi(listed.loadNumber));
  }
  ASSERT_TRUE(v.readable()) << v.problem.reason;
  const VolumeDirectory dir = readVolumeDirectory(disk, p, v);
  ASSERT_TRUE(dir.problem.ok()) << dir.problem.reason;
  EXPECT_EQ(dir.endedAt, -1);
  ASSERT_EQ(dir.files.size(), listed.files.size());
  EXPECT_EQ(countDirectoryFiles(disk, p, v), std::optional<int>(static_cast<int>(listed.files.size())));
  for (std::size_t i = 0; i < dir.files.size(); ++i) {
    const DirectoryRecord& file = dir.files[i];
    const ListedFile& want = listed.files[i];
    SCOPED_TRACE(want.name);
    EXPECT_EQ(file.number + 1, want.number);
    EXPECT_EQ(trimmed(file.entry), want.name);
    EXPECT_EQ(file.entry.length, want.size);
    EXPECT_EQ(file.entry.start, want.start);
    EXPECT_EQ(extraOf(file, v.kind), want.extra);
    const FileChain chain = followChain(p, v, file);
    ASSERT_TRUE(chain.problem.ok()) << chain.problem.reason;
    EXPECT_FALSE(chain.continues);
    EXPECT_EQ(static_cast<int>(chain.blocks.size()), blocksForLength(file.entry.length));
    EXPECT_EQ(chain.blocks.front(), want.start);
    const auto shown = listing.chains.find(p.place(v) + "/" + std::to_string(want.number));
    if (shown != listing.chains.end()) {
      EXPECT_EQ(std::vector<int>(chain.blocks.begin(), chain.blocks.end()), shown->second);
    }
  }
}

void expectPartition(NumberedBlocks& disk, const HardDiskPartition& p, const ListedPartition& listed,
                     const HardDiskListing& listing) {
  SCOPED_TRACE(std::string("partition ") + p.letter);
  EXPECT_EQ(std::string(1, p.letter), listed.letter);
  EXPECT_EQ(p.firstBlock, static_cast<std::uint32_t>(listed.start));
  EXPECT_EQ(p.blocks, listed.blocks);
  EXPECT_EQ(p.blocksInImage, p.blocks);
  EXPECT_TRUE(p.present);
  ASSERT_TRUE(p.readable) << p.problem.reason;
  EXPECT_TRUE(p.problem.ok()) << p.problem.reason;
  ASSERT_EQ(p.map.size(), listed.map.size());
  for (std::size_t b = 0; b < p.map.size(); ++b) {
    EXPECT_TRUE(shownAs(listed.map[b], p.map[b])) << "block " << b << ": " << listed.map[b] << " against " << p.map[b];
  }
  EXPECT_EQ(p.freeBlocks(), listed.freeBlocks);
  ASSERT_EQ(p.volumes.size(), listed.volumes.size());
  for (std::size_t i = 0; i < p.volumes.size(); ++i) {
    EXPECT_EQ(p.volumes[i].name, listed.volumes[i].name);
    expectVolume(disk, p, p.volumes[i], listed.volumes[i], listing);
  }
}

TEST(HardDisk, EveryImageReadsAsTheOtherToolListsIt) {
  struct Case {
    const char* image;
    HardDiskKind kind;
    std::uint32_t ddFirst, ddBlocks;
  };
  const Case cases[] = {
      {"s1000_hd_2parts", HardDiskKind::Partitioned, 0, 0},
      {"s3000_cd", HardDiskKind::Partitioned, 0, 0},
      {"s900_hd", HardDiskKind::S900, 0, 0},
      {"s3000_hd_dd", HardDiskKind::Partitioned, 64, 96},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.image);
    FileBlocks disk(testing::testHardDisk(c.image), kHardDiskBlockBytes);
    ASSERT_TRUE(disk.isOpen()) << disk.why();
    const HardDiskListing listing = testing::readHardDiskListing(testData(std::string("hd/") + c.image + ".dir.txt"));
    const HardDisk hd = readHardDisk(disk);
    ASSERT_TRUE(hd.ok()) << hd.problem.reason;
    EXPECT_EQ(hd.kind, c.kind);
    EXPECT_TRUE(hd.notes.empty()) << hd.notes.front().reason;
    EXPECT_EQ(hd.ddFirstBlock, c.ddFirst);
    EXPECT_EQ(hd.ddBlocks, c.ddBlocks);
    std::vector<const ListedPartition*> sampler;
    for (const ListedPartition& p : listing.partitions) {
      if (p.letter == "DD") {
        EXPECT_EQ(static_cast<std::uint32_t>(p.start), hd.ddFirstBlock);
        EXPECT_EQ(static_cast<std::uint32_t>(p.blocks), hd.ddBlocks);
      } else {
        sampler.push_back(&p);
      }
    }
    EXPECT_EQ(hd.declared, static_cast<int>(sampler.size()));
    EXPECT_EQ(hd.present, hd.declared);
    ASSERT_EQ(hd.partitions.size(), sampler.size());
    for (std::size_t i = 0; i < sampler.size(); ++i) expectPartition(disk, hd.partitions[i], *sampler[i], listing);
  }
}

// A disk read for its listing keeps no map, and tells the same free blocks, volumes and
// directory blocks as one read whole.
TEST(HardDisk, ReadWithoutMapsTellsWhatTheListingShows) {
  for (const char* image : {"s1000_hd_2parts", "s3000_cd", "s900_hd", "s3000_hd_dd"}) {
    SCOPED_TRACE(image);
    FileBlocks disk(testing::testHardDisk(image), kHardDiskBlockBytes);
    ASSERT_TRUE(disk.isOpen()) << disk.why();
    const HardDisk whole = readHardDisk(disk);
    const HardDisk counted = readHardDisk(disk, MapUse::Counted);
    ASSERT_EQ(counted.partitions.size(), whole.partitions.size());
    for (std::size_t i = 0; i < whole.partitions.size(); ++i) {
      const HardDiskPartition& a = whole.partitions[i];
      const HardDiskPartition& b = counted.partitions[i];
      SCOPED_TRACE(std::string("partition ") + a.letter);
      ASSERT_FALSE(a.map.empty());
      EXPECT_EQ(b.map.empty(), !a.s900);  // an S900 disk's one map is kept
      EXPECT_EQ(b.freeBlocks(), a.freeBlocks());
      ASSERT_EQ(b.volumes.size(), a.volumes.size());
      for (std::size_t k = 0; k < a.volumes.size(); ++k) {
        EXPECT_EQ(b.volumes[k].name, a.volumes[k].name);
        EXPECT_EQ(b.volumes[k].directoryBlocks, a.volumes[k].directoryBlocks);
        EXPECT_EQ(b.volumes[k].directory, a.volumes[k].directory);
        EXPECT_EQ(countDirectoryFiles(disk, b, b.volumes[k]), countDirectoryFiles(disk, a, a.volumes[k]));
      }
    }
  }
}

// Partitions made for the S3000 or a CD carry tags, with the default names; S1000 ones none.
TEST(HardDisk, TagNamesOnlyWhereTheMarkIs) {
  for (const auto& [image, tags] : {std::pair{"s1000_hd_2parts", false}, {"s3000_cd", true}, {"s3000_hd_dd", true}}) {
    SCOPED_TRACE(image);
    FileBlocks disk(testing::testHardDisk(image), kHardDiskBlockBytes);
    const HardDisk hd = readHardDisk(disk);
    ASSERT_TRUE(hd.ok());
    const HardDiskPartition& a = hd.partitions.at(0);
    EXPECT_EQ(a.tags, tags);
    ASSERT_EQ(a.tagNames.size(), tags ? 26u : 0u);
    for (std::size_t t = 0; t < a.tagNames.size(); ++t) EXPECT_EQ(a.tagNames[t], std::string("TAG ") + char('A' + t));
  }
}

TEST(HardDisk, CdInformationIsTheOtherToolsAndOnlyOnTheCd) {
  for (const char* image : {"s1000_hd_2parts", "s3000_cd", "s3000_hd_dd"}) {
    SCOPED_TRACE(image);
    FileBlocks disk(testing::testHardDisk(image), kHardDiskBlockBytes);
    const HardDiskListing listing = testing::readHardDiskListing(testData(std::string("hd/") + image + ".dir.txt"));
    const HardDisk hd = readHardDisk(disk);
    ASSERT_TRUE(hd.ok());
    const std::optional<CdInformation>& cd = hd.partitions.front().cd;
    ASSERT_EQ(cd.has_value(), listing.cd.shown);
    if (!cd) continue;
    EXPECT_EQ(cd->label, listing.cd.label);
    EXPECT_TRUE(cd->countFits);
    EXPECT_EQ(cd->recordCount, listing.cd.files);
    for (const auto& [volume, files] : listing.cd.filesOfVolume) {
      EXPECT_EQ(cd->volumeBytes[static_cast<std::size_t>(volume - 1)], files * 24);
    }
    ASSERT_EQ(cd->records.size(), listing.cd.names.size());
    for (std::size_t i = 0; i < cd->records.size(); ++i) {
      EXPECT_EQ(trimmed(cd->records[i]), listing.cd.names[i].substr(0, listing.cd.names[i].rfind('.')));
    }
  }
}

// LONGFRAG lies in blocks 6 and 9, with two other files between: its bytes along the chain are
// the 150-byte header and then exactly the samples of the other tool's export.
TEST(HardDisk, FragmentedFileReadsAlongItsChainAsTheExportHoldsIt) {
  FileBlocks disk(testing::testHardDisk("s1000_hd_2parts"), kHardDiskBlockBytes);
  const HardDisk hd = readHardDisk(disk);
  ASSERT_TRUE(hd.ok());
  const HardDiskPartition& a = hd.partitions.at(0);
  const HardDiskVolume& one = a.volumes.at(0);
  const VolumeDirectory dir = readVolumeDirectory(disk, a, one);
  ASSERT_EQ(dir.files.size(), 3u);
  const DirectoryRecord& longFrag = dir.files[1];
  ASSERT_EQ(trimmed(longFrag.entry), "LONGFRAG");
  const FileChain chain = followChain(a, one, longFrag);
  ASSERT_TRUE(chain.problem.ok()) << chain.problem.reason;
  EXPECT_EQ(chain.blocks, (std::vector<std::uint16_t>{6, 9}));
  std::vector<std::uint8_t> bytes;
  ASSERT_TRUE(readChain(disk, a, chain, longFrag.entry.length, bytes).ok());
  ASSERT_EQ(bytes.size(), 12150u);

  const std::vector<std::uint8_t> wav = readFile(testData("hd/s1000_hd_2parts__LONGFRAG.wav"));
  constexpr std::size_t kWavHeader = 44;
  constexpr std::size_t kSampleHeader = 150;
  const std::size_t dataBytes = wav[40] | wav[41] << 8 | wav[42] << 16 | static_cast<std::size_t>(wav[43]) << 24;
  ASSERT_EQ(dataBytes, 6000u * 2);
  ASSERT_GE(wav.size(), kWavHeader + dataBytes);
  const std::vector<std::uint8_t> exported(wav.begin() + kWavHeader, wav.begin() + kWavHeader + static_cast<std::ptrdiff_t>(dataBytes));
  const std::vector<std::uint8_t> read(bytes.begin() + kSampleHeader, bytes.end());
  EXPECT_TRUE(read == exported);
  // The export's trailing chunk is the sample header as the disk holds it.
  const std::vector<std::uint8_t> chunk(wav.end() - kSampleHeader, wav.end());
  EXPECT_TRUE(std::equal(chunk.begin(), chunk.end(), bytes.begin()));
}

}  // namespace
}  // namespace tovix

namespace tovix {
namespace {

constexpr std::size_t kBlock = kHardDiskBlockBytes;

std::array<std::uint8_t, 24> record(const char* name, std::uint8_t type, std::uint32_t length, std::uint16_t start) {
  std::array<std::uint8_t, 24> r{};
  for (int i = 0; i < 12; ++i) r[static_cast<std::size_t>(i)] = 10;
  for (int i = 0; name[i] != 0 && i < 12; ++i) {
    const char c = name[i];
    r[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(c >= '0' && c <= '9' ? c - '0' : c - 'A' + 11);
  }
  r[16] = type;
  r[17] = static_cast<std::uint8_t>(length);
  r[18] = static_cast<std::uint8_t>(length >> 8);
  r[19] = static_cast<std::uint8_t>(length >> 16);
  r[20] = static_cast<std::uint8_t>(start);
  r[21] = static_cast<std::uint8_t>(start >> 8);
  r[23] = 0x11;
  return r;
}

// Record `index` of a directory whose blocks are `blocks`, each at its place in the image: the
// bytes of a record that runs over a block's end go on at the start of the next block.
void putRecord(std::vector<std::uint8_t>& image, const std::vector<std::size_t>& blocks, int index,
               const std::array<std::uint8_t, 24>& r) {
  for (std::size_t i = 0; i < r.size(); ++i) {
    const std::size_t at = static_cast<std::size_t>(index) * 24 + i;
    image.at(blocks.at(at / kBlock) * kBlock + at % kBlock) = r[i];
  }
}

void setMap(std::vector<std::uint8_t>& image, int block, std::uint16_t value) {
  image.at(kPartMap + 2 * static_cast<std::size_t>(block)) = static_cast<std::uint8_t>(value);
  image.at(kPartMap + 2 * static_cast<std::size_t>(block) + 1) = static_cast<std::uint8_t>(value >> 8);
}

// The second block of the S3000 disk's directory moved from 4 to 20, block 4 left zeros: the
// records run over blocks 3 and 20, as the map gives them.
void directoryOverBlocks3And20(std::vector<std::uint8_t>& image) {
  std::copy_n(image.begin() + 4 * kBlock, kBlock, image.begin() + 20 * kBlock);
  std::fill_n(image.begin() + 4 * kBlock, kBlock, 0);
  setMap(image, 3, 20);
  setMap(image, 4, 0);
  setMap(image, 20, kPartMapDirectoryEnd);
}

std::vector<std::string> namesOf(const VolumeDirectory& dir) {
  std::vector<std::string> names;
  for (const DirectoryRecord& f : dir.files) names.push_back(std::to_string(f.number) + " " + trimmed(f.entry));
  return names;
}

// The S3000 volume's directory moved to blocks 3 and 20, with block 4 (where a reader that
// takes the next block would look) holding other records: record 341 is read from the last 8
// bytes of block 3 and the first 16 of block 20, record 509 is the last, and the volume
// parameters after it are no record.
TEST(HardDiskDirectory, S3000RecordsRunIntoTheSecondBlockTheMapGives) {
  std::vector<std::uint8_t> image = readFile(testing::testHardDisk("s3000_hd_dd"));
  ASSERT_EQ(image.size(), 208 * kBlock);
  directoryOverBlocks3And20(image);
  putRecord(image, {3, 4}, 341, record("WRONG", 0xF3, 999, 6));
  putRecord(image, {3, 20}, 341, record("M342", 0xF3, 292, 5));
  putRecord(image, {3, 20}, 509, record("LAST", 0x73, 10, 5));
  putRecord(image, {3, 20}, 510, record("PARAMS", 0xF3, 10, 5));

  MemoryBlocks disk(image, kHardDiskBlockBytes);
  const HardDisk hd = readHardDisk(disk);
  ASSERT_TRUE(hd.ok()) << hd.problem.reason;
  const HardDiskPartition& a = hd.partitions.at(0);
  const HardDiskVolume& v = a.volumes.at(0);
  ASSERT_TRUE(v.readable()) << v.problem.reason;
  EXPECT_EQ(v.directoryBlocks, 2);
  EXPECT_EQ(v.directory[1], 20);
  const VolumeDirectory dir = readVolumeDirectory(disk, a, v);
  ASSERT_TRUE(dir.problem.ok()) << dir.problem.reason;
  EXPECT_EQ(namesOf(dir), (std::vector<std::string>{"0 SQUARE", "341 M342", "509 LAST"}));
  const DirectoryRecord& m342 = dir.files.at(1);
  EXPECT_EQ(m342.entry.length, 292);
  EXPECT_EQ(m342.entry.start, 5);
  EXPECT_EQ(m342.entry.typeLetter, 'S');
  EXPECT_EQ(m342.word22, 0x1100);
}

// A map is as long as it is asked to be: the entries its bytes hold, zeros past their end, and
// all zeros of no bytes at all (an empty vector holds no storage to point into).
TEST(PartitionHeader, MapEntriesPastTheBytesAreZero) {
  std::vector<std::uint8_t> cut(kPartMap + 3, 0);
  cut[kPartMap] = 0x34;
  cut[kPartMap + 1] = 0x12;
  cut[kPartMap + 2] = 0x56;
  const std::vector<std::uint8_t> none;
  struct Case {
    std::span<const std::uint8_t> bytes;
    std::vector<std::uint16_t> map;
  };
  const Case cases[] = {
      {cut, {0x1234, 0, 0, 0}},
      {std::span(cut).first(kPartMap), {0, 0, 0, 0}},
      {none, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.bytes.size()) + " bytes");
    EXPECT_EQ(decodeMapEntries(c.bytes, kPartMap, 4), c.map);
  }
}

// Blocks in memory of which one does not read: its bytes come back as zeros.
class BlocksWithAFault final : public MemoryBlocks {
 public:
  BlocksWithAFault(std::span<const std::uint8_t> bytes, std::optional<std::uint32_t> failing)
      : MemoryBlocks(bytes, kHardDiskBlockBytes), failing_(failing) {}
  Status read(std::uint32_t block, std::span<std::uint8_t> data) override {
    const Status st = MemoryBlocks::read(block, data);
    const auto count = static_cast<std::uint32_t>(data.size() / kBlock);
    if (!failing_ || *failing_ < block || *failing_ >= block + count) return st;
    std::fill_n(data.begin() + static_cast<std::ptrdiff_t>((*failing_ - block) * kBlock), kBlock, 0);
    return status::kUncorrectableRead;
  }

 private:
  std::optional<std::uint32_t> failing_;
};

// The files of a volume counted as its load finds them: the records of a directory block that
// does not read after the first are none, and a first block that does not read leaves the
// volume unread. The records of the directory that runs over blocks 3 and 20.
TEST(HardDiskDirectory, FilesCountedAsTheLoadFindsThem) {
  std::vector<std::uint8_t> image = readFile(testing::testHardDisk("s3000_hd_dd"));
  ASSERT_EQ(image.size(), 208 * kBlock);
  directoryOverBlocks3And20(image);
  putRecord(image, {3, 20}, 341, record("M342", 0xF3, 292, 5));
  putRecord(image, {3, 20}, 509, record("LAST", 0x73, 10, 5));

  struct Case {
    std::optional<std::uint32_t> failing;
    std::optional<int> files;
  };
  const Case cases[] = {{std::nullopt, 3}, {20, 1}, {3, std::nullopt}, {4, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.failing ? "block " + std::to_string(*c.failing) + " fails" : std::string("every block reads"));
    BlocksWithAFault disk(image, c.failing);
    const HardDisk hd = readHardDisk(disk);
    ASSERT_TRUE(hd.ok()) << hd.problem.reason;
    const HardDiskPartition& a = hd.partitions.at(0);
    const HardDiskVolume& v = a.volumes.at(0);
    EXPECT_EQ(countDirectoryFiles(disk, a, v), c.files);
    Partition part(disk, a.firstBlock, a.blocks);
    Volume volume(part);
    const bool loaded = volume.loadHardDisk(a, v).loaded();
    EXPECT_EQ(loaded ? std::optional<int>(volume.usedSlots()) : std::nullopt, c.files);
  }
}

// An S1000 volume holds 126 records and an S900 one 128: a record planted just past the last
// one is not read.
TEST(HardDiskDirectory, RecordsEndWhereTheLayoutSays) {
  struct Case {
    const char* image;
    std::size_t directoryBlock;
    int records;
    std::array<std::uint8_t, 24> plant;
    std::vector<std::string> names;
  };
  std::array<std::uint8_t, 24> s900{};
  std::copy_n("EDGE      ", 10, s900.begin());
  s900[16] = 'S';
  s900[17] = 10;
  s900[20] = 9;
  const Case cases[] = {
      {"s1000_hd_2parts", 3, 126, record("EDGE", 0x73, 10, 8), {"0 SINE", "1 LONGFRAG", "2 RAMP", "125 EDGE"}},
      {"s900_hd", 4, 128, s900, {"0 SINE", "1 TRI", "2 RAMP", "127 EDGE"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.image);
    std::vector<std::uint8_t> image = readFile(testing::testHardDisk(c.image));
    putRecord(image, {c.directoryBlock}, c.records - 1, c.plant);
    putRecord(image, {c.directoryBlock}, c.records, c.plant);
    MemoryBlocks disk(image, kHardDiskBlockBytes);
    const HardDisk hd = readHardDisk(disk);
    ASSERT_TRUE(hd.ok()) << hd.problem.reason;
    const VolumeDirectory dir = readVolumeDirectory(disk, hd.partitions.at(0), hd.partitions.at(0).volumes.at(0));
    EXPECT_EQ(namesOf(dir), c.names);
  }
}

}  // namespace
}  // namespace tovix

namespace tovix {
namespace {

// The check words first, then the S900 hard disk's map; floppies and other files are no hard disk.
TEST(HardDiskKind, ToldFromTheBytesAlone) {
  // The first look at a disk's head never rules out a hard disk that the two blocks find.
  const auto kindOf = [](const std::vector<std::uint8_t>& bytes) {
    MemoryBlocks disk(bytes, kHardDiskBlockBytes);
    const HardDiskKind kind = hardDiskKindOf(disk);
    const std::span<const std::uint8_t> head(bytes.data(), std::min(bytes.size(), kKindHeadBytes));
    if (kind != HardDiskKind::NotHardDisk) {
      EXPECT_TRUE(mayBeHardDisk(head, bytes.size()));
    }
    return kind;
  };
  for (const char* floppy : {"s1000_hd_3samples", "s3000_hd_70samples", "s900_dd_compressed", "s3000_dd_empty"}) {
    SCOPED_TRACE(floppy);
    const std::vector<std::uint8_t> bytes = readFile(testing::testImage(floppy));
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(kindOf(bytes), HardDiskKind::NotHardDisk);
    // A floppy image is told from its head alone.
    EXPECT_FALSE(mayBeHardDisk(std::span(bytes).first(kKindHeadBytes), bytes.size()));
  }
  EXPECT_EQ(kindOf({}), HardDiskKind::NotHardDisk);

  const std::vector<std::uint8_t> s900 = readFile(testing::testHardDisk("s900_hd"));
  ASSERT_EQ(s900.size(), 2097152u);
  std::vector<std::uint8_t> unmarked = s900;
  unmarked[kS900SizeValid] = 0;
  std::vector<std::uint8_t> floppySized = unmarked;
  floppySized.resize(1638400);
  std::vector<std::uint8_t> markedSmall = s900;
  markedSmall.resize(64 * 1024);
  std::vector<std::uint8_t> noSystemBlock = s900;
  noSystemBlock[kS900Map + 6] = 0;
  std::vector<std::uint8_t> cd = readFile(testing::testHardDisk("s3000_cd"));
  // Check words at the start win over an S900 map behind them.
  std::copy_n(s900.begin() + kS900Map, 8, cd.begin() + kS900Map);
  std::vector<std::uint8_t> oneWordOff = readFile(testing::testHardDisk("s3000_cd"));
  oneWordOff[kPartCheckWords + 2 * 97] ^= 0x80;

  struct Case {
    const char* what;
    const std::vector<std::uint8_t>& bytes;
    HardDiskKind kind;
  };
  const Case cases[] = {
      {"an S900 hard disk", s900, HardDiskKind::S900},
      {"without the size mark, larger than a floppy", unmarked, HardDiskKind::S900},
      {"without the size mark, the size of a floppy", floppySized, HardDiskKind::NotHardDisk},
      {"with the size mark, smaller than a floppy", markedSmall, HardDiskKind::S900},
      {"a system block missing from the S900 map", noSystemBlock, HardDiskKind::NotHardDisk},
      {"check words and an S900 map", cd, HardDiskKind::Partitioned},
      {"the last check word wrong", oneWordOff, HardDiskKind::NotHardDisk},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(kindOf(c.bytes), c.kind);
  }
}

}  // namespace
}  // namespace tovix
