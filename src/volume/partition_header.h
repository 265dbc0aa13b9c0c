// The header of a sampler partition on an S1000/S3000 hard disk or CD: blocks 0-2 of the
// partition, holding its size, the check words and checksum that say it is a header, the
// volume table, the block map, in the first partition the partition table, and the tag names.
// Pure decoders over the header's bytes; every field is read bounds-checked.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tovix {

constexpr int kHardDiskBlockBytes = 8192;
constexpr int kPartitionHeaderBlocks = 3;
constexpr int kPartitionHeaderBytes = kPartitionHeaderBlocks * kHardDiskBlockBytes;

// Fields of the header.
constexpr int kPartSize = 0x0000;        // u16: the partition's blocks, its header included
constexpr int kPartCheckWords = 0x0002;  // 98 u16, word i = 3333 * i
constexpr int kCheckWordCount = 98;
constexpr int kCheckWordStep = 3333;
constexpr int kPartChecksum = 0x00C6;     // u32: the size plus the sum of the check words
constexpr int kPartVolumeTable = 0x00CA;  // 100 entries of 16 bytes
constexpr int kVolumeEntries = 100;
constexpr int kVolumeEntryBytes = 16;
constexpr int kPartMap = 0x070A;  // u16 per block of the partition
constexpr int kPartitionMapEntries = 0x1E00;
constexpr int kPartTable = 0x4400;  // the partition table, in the first partition only
constexpr int kPartTagsMark = 0x4600;  // "TAGS" on partitions made for the S3000 or a CD
constexpr int kPartTagNames = 0x4604;  // 26 names of 12 Akai codes
constexpr int kTagCount = 26;

// Fields of a volume table entry.
constexpr int kVolName = 0;  // 12 Akai codes
constexpr int kVolType = 12;
constexpr int kVolLoadNumber = 13;  // 0 when the volume has none
constexpr int kVolDirectory = 14;   // u16: first block of its directory, in the partition

// Fields of the partition table, from its start at kPartTable.
constexpr int kTableCheckWordCount = 128;  // u16, word i = 9999 * i
constexpr int kTableCheckWordStep = 9999;
constexpr int kTableSamplerCount = 0x100;  // u8
constexpr int kTableDdCount = 0x101;       // u8: direct-to-disk partitions
constexpr int kTableSamplerSizes = 0x102;  // u16 each in blocks, then their total
constexpr int kTableDdSizes = 0x128;       // u16 each in clusters, then their total
constexpr int kTableSizeEntries = 19;

constexpr int kMaxPartitions = 18;
constexpr std::uint32_t kMaxDiskBlocks = 65535;  // block numbers are u16
constexpr int kDdClusterBlocks = 32;

// Values of a partition's map; anything else below the partition's size links to the next
// block of a file or directory.
constexpr std::uint16_t kPartMapFree = 0;
constexpr std::uint16_t kPartMapBad = 0x2000;
constexpr std::uint16_t kPartMapSystem = 0x4000;  // also the end of an S1000 volume's directory
constexpr std::uint16_t kPartMapDirectoryEnd = 0x8000;  // end of an S3000 or CD volume's directory
constexpr std::uint16_t kPartMapFileEnd = 0xC000;

// Volume type bytes.
constexpr std::uint8_t kVolumeUnused = 0;
constexpr std::uint8_t kVolumeS1000 = 1;
constexpr std::uint8_t kVolumeS3000 = 3;
constexpr std::uint8_t kVolumeCd = 7;

struct VolumeTableEntry {
  int number = 0;  // 1-100, the entry's place in the table
  std::array<std::uint8_t, 12> nameCodes{};
  std::uint8_t type = kVolumeUnused;
  std::uint8_t loadNumber = 0;
  std::uint16_t directoryBlock = 0;

  bool inUse() const { return type != kVolumeUnused; }
};

struct PartitionHeader {
  std::uint16_t blocks = 0;
  bool checkWords = false;  // all 98 in place: these bytes are a partition header
  bool checksumMatches = false;
  bool tags = false;  // "TAGS" at kPartTagsMark
  std::vector<std::string> tagNames;  // the 26 names when there are tags, for tag numbers 1-26
  std::array<VolumeTableEntry, kVolumeEntries> volumes{};
  // An entry for each block of the partition up to the map's kPartitionMapEntries; the entries
  // past its size are not looked at.
  std::vector<std::uint16_t> map;
};

// The table of the first partition. Sizes of sampler partitions count blocks, those of
// direct-to-disk ones 32-block clusters; each list ends with the total the table gives.
struct PartitionTable {
  int samplerCount = 0;
  int ddCount = 0;
  std::vector<std::uint16_t> samplerSizes;
  std::uint16_t samplerTotal = 0;
  std::vector<std::uint16_t> ddClusters;
  std::uint16_t ddTotalClusters = 0;
};

// Whether `header` (one block is enough) starts with the 98 check words.
bool holdsCheckWords(std::span<const std::uint8_t> header);

// The checksum a header of `blocks` blocks carries.
std::uint32_t partitionChecksum(std::uint16_t blocks);

// The header's fields; a span shorter than kPartitionHeaderBytes gives what it holds and zero for the rest.
PartitionHeader decodePartitionHeader(std::span<const std::uint8_t> header);

VolumeTableEntry decodeVolumeEntry(std::span<const std::uint8_t> header, int index);

// The partition table of the first partition, when its 128 check words are in place.
std::optional<PartitionTable> decodePartitionTable(std::span<const std::uint8_t> header);

// Tag `index` (0-25) as text.
std::string tagName(std::span<const std::uint8_t> header, int index);

// `count` u16 map entries from byte `at`, those past the end of `bytes` zero. Read straight from
// the bytes: a header holds thousands, which the fuzzing build would check one field at a time.
std::vector<std::uint16_t> decodeMapEntries(std::span<const std::uint8_t> bytes, std::size_t at, std::size_t count);

// Twelve Akai codes as text, the spaces at the end left out.
std::string akaiName(std::span<const std::uint8_t> codes);

}  // namespace tovix
