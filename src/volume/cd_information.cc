/*
 * Tells from a partition's header whether blocks 3-5 can hold the CD information, and decodes
 * their bytes into a CdInformation. The decoder does not repeat the first test, so the caller has
 * to make it.
 */
#include "volume/cd_information.h"

#include "base/little_endian.h"
#include "volume/directory_codec.h"

namespace tovix {

bool mayHoldCdInformation(const PartitionHeader& header) {
  if (!header.tags || header.blocks < kCdInfoFirstBlock + kCdInfoBlocks) return false;
  for (int b = kCdInfoFirstBlock; b < kCdInfoFirstBlock + kCdInfoBlocks; ++b) {
    // The map can be shorter than the block count says, so its size is tested before the entry is
    // read.
    if (static_cast<std::size_t>(b) >= header.map.size() || header.map[static_cast<std::size_t>(b)] != kPartMapSystem) {
      return false;
    }
  }
  return true;
}

CdInformation decodeCdInformation(std::span<const std::uint8_t> bytes) {
  CdInformation info;
  info.recordCount = getLe16(bytes, kCdRecordCount);
  for (int v = 0; v < kVolumeEntries; ++v) {
    info.volumeBytes[static_cast<std::size_t>(v)] = getLe16(bytes, kCdVolumeBytes + 2 * static_cast<std::size_t>(v));
  }
  if (bytes.size() >= kCdLabel + 12) info.label = akaiName(bytes.subspan(kCdLabel, 12));
  info.countFits = info.recordCount <= kCdMostRecords;
  if (!info.countFits) return info;
  for (int r = 0; r < info.recordCount; ++r) {
    // Record 2 starts at 214 + 2 * 24 = 262. Short input ends the list at the last whole record,
    // so `records` may hold fewer than recordCount while countFits stays true.
    const std::size_t at = kCdRecords + static_cast<std::size_t>(r) * kRecordBytes;
    if (bytes.size() < at + kRecordBytes) break;
    // The S3000 coding: the records of any volume of the CD, S1000 files among them.
    info.records.push_back(decodeRecord(ConstRecord(bytes.subspan(at, kRecordBytes)), VolumeKind::S3000));
  }
  return info;
}

}  // namespace tovix
