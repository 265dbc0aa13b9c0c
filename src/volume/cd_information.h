// The CD information of an S3000/CD3000 CD partition: blocks 3-5, which the map marks as
// system blocks, holding the CD's label and a copy of the records of every file of every
// volume. Nothing else depends on it: the directories come from the volume table.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "volume/file_entry.h"
#include "volume/partition_header.h"

namespace tovix {

constexpr int kCdInfoFirstBlock = 3;
constexpr int kCdInfoBlocks = 3;
constexpr int kCdInfoBytes = kCdInfoBlocks * kHardDiskBlockBytes;

// Fields of the CD information, from the start of its first block.
constexpr int kCdRecordCount = 0;  // u16
constexpr int kCdVolumeBytes = 2;  // u16 per volume entry: the bytes of its records in the list
constexpr int kCdLabel = 202;      // 12 Akai codes
constexpr int kCdRecords = 214;    // 24 bytes each, the volumes' records one volume after another
constexpr int kCdMostRecords = (kCdInfoBytes - kCdRecords) / kRecordBytes;  // 1015

struct CdInformation {
  int recordCount = 0;  // as stored
  bool countFits = true;  // false: more records than the three blocks hold; none are decoded
  std::array<std::uint16_t, kVolumeEntries> volumeBytes{};
  std::string label;
  std::vector<FileEntry> records;
};

// Where a reader looks for it: a partition made for the S3000 or a CD ("TAGS") whose map marks
// blocks 3-5 as system blocks. An S1000 volume's directory at block 3 is marked so too, which
// the tags tell apart.
bool mayHoldCdInformation(const PartitionHeader& header);

// From the bytes of blocks 3-5 (fewer give what they hold).
CdInformation decodeCdInformation(std::span<const std::uint8_t> bytes);

}  // namespace tovix
