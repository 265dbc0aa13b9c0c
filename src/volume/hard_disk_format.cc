/*
 * Builds partition headers in memory and puts them on the disk, whole for a new disk and only in
 * the blocks that differ for a volume made or emptied. Both volume jobs take one path: HeaderEdit
 * reads the header, the map and the volume entry are changed in its copy, the empty directory is
 * written and synced, and the header goes last. A job refused for its kind, a failed read or lack
 * of room has written nothing by then. The partition passed in is not brought up to date, so
 * afterwards it still describes the disk before the change. A new disk gets its headers first, is
 * read back, and then gets its volume by the same path.
 */
#include "volume/hard_disk_format.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "base/little_endian.h"
#include "floppy/partition.h"
#include "volume/directory_codec.h"
#include "volume/hard_disk_chain.h"
#include "volume/hard_disk_directory.h"
#include "volume/partition_header.h"

namespace tovix {
namespace {

constexpr int kNameCodes = 12;
// What follows the records of a new directory: program select on channel 1, omni, enabled; an
// S3000 directory adds four bytes of its own. The same bytes as on floppies.
constexpr std::array<std::uint8_t, 6> kS1000VolumeParameters{0, 1, 1, 0, 0, 0};
constexpr std::array<std::uint8_t, 10> kS3000VolumeParameters{0, 1, 1, 0, 0, 0, 0x32, 0x09, 0x0C, 0xFF};

// One coding serves volume and tag names of both kinds, so no kind is passed; codes the text does
// not reach are whatever encodeLabel leaves there.
std::array<std::uint8_t, kNameCodes> akaiCodes(std::string_view text) {
  std::array<std::uint8_t, kNameCodes> codes{};
  encodeLabel(text, VolumeKind::S3000, codes);
  return codes;
}

void putCodes(std::span<std::uint8_t> bytes, std::size_t at, const std::array<std::uint8_t, kNameCodes>& codes) {
  std::copy(codes.begin(), codes.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
}

// Every kind but S1000 gives the S3000 byte, so callers rule out other kinds with madeHere first.
std::uint8_t typeByteOf(HardVolumeKind kind) { return kind == HardVolumeKind::S1000 ? kVolumeS1000 : kVolumeS3000; }

bool madeHere(HardVolumeKind kind) { return kind == HardVolumeKind::S1000 || kind == HardVolumeKind::S3000; }

// The header of one partition as it is and as the job leaves it; only the blocks that differ
// are written.
class HeaderEdit {
 public:
  // Takes the size of the partition from its header but limits reads and writes to the blocks the
  // image holds, which can be fewer. The header is read from the disk here, not rebuilt from
  // `partition`.
  HeaderEdit(NumberedBlocks& disk, const HardDiskPartition& partition)
      : part_(disk, partition.firstBlock, partition.blocksInImage), blocks_(partition.blocks),
        directories_(partition.map.size()) {
    was_.assign(static_cast<std::size_t>(kPartitionHeaderBytes), 0);
    // A constructor returns no status, so a failed read is kept here; callers test status() before
    // they use the bytes or the map.
    status_ = part_.read(0, was_);
    now_ = was_;
    for (const HardDiskVolume& v : partition.volumes) {
      for (int k = 0; k < v.directoryBlocks; ++k) {
        const std::uint16_t b = v.directory[static_cast<std::size_t>(k)];
        if (b < directories_.size()) directories_[b] = true;
      }
    }
  }

  Status status() const { return status_; }
  std::span<std::uint8_t> bytes() { return now_; }
  Partition& blocks() { return part_; }

  // The map is an array of 16-bit little-endian words, so block 5 has its word 10 bytes into it.
  // The number is not checked here and has to lie within the map.
  std::uint16_t map(int b) const { return getLe16(now_, kPartMap + 2 * static_cast<std::size_t>(b)); }
  // Changes the copy in memory alone; the disk sees it with write().
  void setMap(int b, std::uint16_t value) { putLe(now_, kPartMap + 2 * static_cast<std::size_t>(b), value, 2); }
  // The lowest free block from `from` on that the image holds; -1 when there is none. A block a
  // volume's directory lies in is never free, whatever a damaged map says of it.
  int freeBlock(int from) const {
    // Starting no lower than the first block after the header keeps the header's own blocks out,
    // even if the map marks them free.
    for (int b = std::max(from, kPartitionHeaderBlocks); b < std::min<int>(blocks_, kPartitionMapEntries); ++b) {
      const bool directory = static_cast<std::size_t>(b) < directories_.size() && directories_[static_cast<std::size_t>(b)];
      if (map(b) == kPartMapFree && !directory && static_cast<std::uint32_t>(b) < part_.blockCount()) return b;
    }
    return -1;
  }

  // Compares the edited header with the one read, block by block, and writes those that differ.
  // After a failure the blocks before it may already be on the disk, but `was_` stays as it was,
  // so another call writes them again.
  Status write() {
    const auto size = static_cast<std::size_t>(kHardDiskBlockBytes);
    for (std::size_t k = 0; k < kPartitionHeaderBlocks; ++k) {
      const auto at = static_cast<std::ptrdiff_t>(k * size);
      if (std::equal(now_.begin() + at, now_.begin() + at + static_cast<std::ptrdiff_t>(size), was_.begin() + at)) continue;
      const Status st = part_.write(static_cast<std::uint32_t>(k), std::span(now_).subspan(k * size, size));
      if (st != status::kOk) return st;
    }
    was_ = now_;
    return status::kOk;
  }

 private:
  Partition part_;
  std::uint16_t blocks_;
  std::vector<bool> directories_;  // the blocks the partition's volumes' directories lie in
  std::vector<std::uint8_t> was_;
  std::vector<std::uint8_t> now_;
  Status status_ = status::kOk;
};

// The directory blocks of a new volume of `kind`: no record, then the volume parameters.
Status writeEmptyDirectory(Partition& part, HardVolumeKind kind, const std::array<std::uint16_t, 2>& blocks) {
  // Works for one block or two: the directory is built as a single area and then cut into blocks,
  // which need not lie next to each other on the disk.
  const DirectoryLayout layout = directoryLayout(kind);
  const auto size = static_cast<std::size_t>(kHardDiskBlockBytes);
  // All zeros makes every record a free one, since a record of type 0 holds no file.
  std::vector<std::uint8_t> area(size * static_cast<std::size_t>(layout.blocks), 0);
  const auto parameters = std::span<const std::uint8_t>(kind == HardVolumeKind::S1000 ? kS1000VolumeParameters.data()
                                                                                      : kS3000VolumeParameters.data(),
                                                        kind == HardVolumeKind::S1000 ? kS1000VolumeParameters.size()
                                                                                      : kS3000VolumeParameters.size());
  // The parameters start right behind the last record: 126 records of 24 bytes put them at byte
  // 3024 of an S1000 directory, while 510 records put them at byte 12240, in the second block of
  // an S3000 one.
  std::copy(parameters.begin(), parameters.end(),
            area.begin() + static_cast<std::ptrdiff_t>(layout.records) * kRecordBytes);
  for (int k = 0; k < layout.blocks; ++k) {
    const Status st = part.write(blocks[static_cast<std::size_t>(k)], std::span(area).subspan(size * static_cast<std::size_t>(k), size));
    if (st != status::kOk) return st;
  }
  return status::kOk;
}

// Chains the directory's blocks in the map: an S1000 directory's one block marked as a system
// block, an S3000 one's first linked to its second, which ends the chain.
void markDirectory(HeaderEdit& header, HardVolumeKind kind, const std::array<std::uint16_t, 2>& blocks) {
  // Only the first block counts for an S1000 directory; the second element may repeat it.
  if (kind == HardVolumeKind::S1000) {
    header.setMap(blocks[0], kPartMapSystem);
    return;
  }
  // With blocks 3 and 7, the word of block 3 becomes 7 and the word of block 7 the directory end
  // mark.
  header.setMap(blocks[0], blocks[1]);
  header.setMap(blocks[1], kPartMapDirectoryEnd);
}

// `index` counts from 0, whereas the volume numbers given to callers count from 1. Only the name,
// type and directory fields are set.
void setEntry(HeaderEdit& header, int index, HardVolumeKind kind, std::string_view name, std::uint16_t directory) {
  const std::size_t at = kPartVolumeTable + static_cast<std::size_t>(index) * kVolumeEntryBytes;
  putCodes(header.bytes(), at + kVolName, akaiCodes(name));
  header.bytes()[at + kVolType] = typeByteOf(kind);
  putLe(header.bytes(), at + kVolDirectory, directory, 2);
}

MadeVolume failed(VolumeMade result, Status st = status::kOk) { return {result, st, 0}; }

}  // namespace

// Kinds other than S900 and S1000 all come out as S3000.
HardVolumeKind hardVolumeKindOf(VolumeKind kind) {
  switch (kind) {
    case VolumeKind::S900: return HardVolumeKind::S900;
    case VolumeKind::S1000: return HardVolumeKind::S1000;
    default: return HardVolumeKind::S3000;
  }
}

std::vector<std::uint16_t> newPartitionSizes(std::uint32_t blocks) {
  std::vector<std::uint16_t> sizes;
  if (blocks > kMaxDiskBlocks) return sizes;
  // Cuts full partitions while enough blocks are left: 8000 blocks give 7680 and 320, but 7685
  // give 7680 alone, as the 5 left are fewer than the least of 6. Blocks beyond the last allowed
  // partition stay unused too.
  for (std::uint32_t left = blocks; left >= kLeastPartitionBlocks && sizes.size() < kMaxPartitions;) {
    const auto size = static_cast<std::uint16_t>(std::min<std::uint32_t>(left, kNewPartitionBlocks));
    sizes.push_back(size);
    left -= size;
  }
  return sizes;
}

// Fills a zeroed buffer, so whatever is not set below stays zero, the type and directory fields of
// the volume entries among them.
std::vector<std::uint8_t> emptyPartitionHeader(std::uint16_t blocks, bool tags, std::span<const std::uint16_t> table) {
  std::vector<std::uint8_t> header(static_cast<std::size_t>(kPartitionHeaderBytes), 0);
  putLe(header, kPartSize, blocks, 2);
  for (int i = 0; i < kCheckWordCount; ++i) {
    putLe(header, kPartCheckWords + 2 * static_cast<std::size_t>(i), static_cast<std::uint16_t>(kCheckWordStep * i), 2);
  }
  // Computed from the partition's size alone, so later changes to the map or the volume table do
  // not call for a new checksum.
  putLe(header, kPartChecksum, static_cast<std::int32_t>(partitionChecksum(blocks)), 4);
  for (int v = 0; v < kVolumeEntries; ++v) {
    char name[16];
    std::snprintf(name, sizeof name, "VOLUME %03d", v + 1);
    putCodes(header, kPartVolumeTable + static_cast<std::size_t>(v) * kVolumeEntryBytes + kVolName, akaiCodes(name));
  }
  // Marking the header's own blocks keeps them from being given out as free.
  for (int b = 0; b < kPartitionHeaderBlocks; ++b) putLe(header, kPartMap + 2 * static_cast<std::size_t>(b), kPartMapSystem, 2);
  if (!table.empty()) {
    const std::size_t at = kPartTable;
    for (int i = 0; i < kTableCheckWordCount; ++i) {
      putLe(header, at + 2 * static_cast<std::size_t>(i), static_cast<std::uint16_t>(kTableCheckWordStep * i), 2);
    }
    header[at + kTableSamplerCount] = static_cast<std::uint8_t>(table.size());
    std::uint32_t total = 0;
    for (std::size_t i = 0; i < table.size() && i + 1 < kTableSizeEntries; ++i) {
      putLe(header, at + kTableSamplerSizes + 2 * i, table[i], 2);
      total += table[i];
    }
    // The total sits directly behind the last size: sizes of 7680 and 320 are followed by 8000.
    putLe(header, at + kTableSamplerSizes + 2 * table.size(), static_cast<std::uint16_t>(total), 2);
    // No direct-to-disk partition: a count of 0 and a total of 0 clusters.
  }
  if (tags) {
    std::copy_n("TAGS", 4, header.begin() + kPartTagsMark);
    for (int t = 0; t < kTagCount; ++t) {
      const char name[] = {'T', 'A', 'G', ' ', static_cast<char>('A' + t), '\0'};
      putCodes(header, kPartTagNames + static_cast<std::size_t>(t) * kNameCodes, akaiCodes(name));
    }
  }
  return header;
}

// Picks the entry and the blocks from the header as the disk holds it now, and settles every
// refusal before the first write.
MadeVolume makeHardDiskVolume(NumberedBlocks& disk, const HardDiskPartition& partition, HardVolumeKind kind,
                              std::string_view name) {
  if (!madeHere(kind) || partition.s900) return failed(VolumeMade::BadKind);
  HeaderEdit header(disk, partition);
  if (header.status() != status::kOk) return failed(VolumeMade::Unreadable, header.status());
  int entry = -1;
  for (int v = 0; v < kVolumeEntries && entry < 0; ++v) {
    if (!decodeVolumeEntry(header.bytes(), v).inUse()) entry = v;
  }
  if (entry < 0) return failed(VolumeMade::NoEntry);
  std::array<std::uint16_t, 2> blocks{};
  const int first = header.freeBlock(kPartitionHeaderBlocks);
  // An S1000 volume, or a search that found no first block, repeats `first` here, so the test
  // below covers one block and two alike.
  const int second = kind == HardVolumeKind::S3000 && first >= 0 ? header.freeBlock(first + 1) : first;
  if (first < 0 || second < 0) return failed(VolumeMade::NoRoom);
  blocks = {static_cast<std::uint16_t>(first), static_cast<std::uint16_t>(second)};
  markDirectory(header, kind, blocks);
  setEntry(header, entry, kind, name, blocks[0]);
  // The directory on the disk before the entry that points at it (a disk written in place).
  if (const Status st = writeEmptyDirectory(header.blocks(), kind, blocks); st != status::kOk) {
    return failed(VolumeMade::WriteFailed, st);
  }
  // Without this sync the header could reach the disk first and name a block that still holds old
  // bytes as a directory.
  if (const Status st = disk.sync(); st != status::kOk) return failed(VolumeMade::WriteFailed, st);
  if (const Status st = header.write(); st != status::kOk) return failed(VolumeMade::WriteFailed, st);
  return {VolumeMade::Made, status::kOk, entry + 1};
}

// The old directory is the only list of the files, so it is read and its chains are followed
// before anything is overwritten.
MadeVolume emptyHardDiskVolume(NumberedBlocks& disk, const HardDiskPartition& partition, const HardDiskVolume& volume,
                               HardVolumeKind kind, std::string_view name) {
  if (!madeHere(kind) || !madeHere(volume.kind) || partition.s900) return failed(VolumeMade::BadKind);
  if (!volume.readable()) return failed(VolumeMade::Unreadable);
  const VolumeDirectory directory = readVolumeDirectory(disk, partition, volume);
  // The directory's problem carries no status of its own, so a general one is returned.
  if (!directory.problem.ok()) return failed(VolumeMade::Unreadable, status::kSectorNotFound);
  HeaderEdit header(disk, partition);
  if (header.status() != status::kOk) return failed(VolumeMade::Unreadable, header.status());
  // Each file's blocks, as far as its chain holds; never a block of a volume's directory, which
  // a damaged chain may run into.
  std::vector<bool> directoryBlock(partition.map.size());
  for (const HardDiskVolume& v : partition.volumes) {
    for (int k = 0; k < v.directoryBlocks; ++k) {
      if (v.directory[static_cast<std::size_t>(k)] < directoryBlock.size()) directoryBlock[v.directory[static_cast<std::size_t>(k)]] = true;
    }
  }
  for (const DirectoryRecord& file : directory.files) {
    // Follows the map as it was loaded, not the copy being edited, so freeing one file's blocks
    // does not break the chain of the next. The chain's problem is ignored on purpose: the blocks
    // before it are still freed.
    const FileChain chain = followChain(partition, volume, file);
    for (const std::uint16_t b : chain.blocks) {
      const std::uint16_t entry = header.map(b);
      if (b < directoryBlock.size() && directoryBlock[b]) continue;
      // A block shared by two files is already free at the second one and is passed over; blocks
      // the header now marks as system or bad keep their marks.
      if (entry != kPartMapFree && entry != kPartMapSystem && entry != kPartMapBad) header.setMap(b, kPartMapFree);
    }
  }
  std::array<std::uint16_t, 2> blocks = volume.directory;
  if (volume.directoryBlocks == 2 && kind == HardVolumeKind::S1000) header.setMap(blocks[1], kPartMapFree);
  if (volume.directoryBlocks == 1 && kind == HardVolumeKind::S3000) {
    // Searched after the files' blocks are freed, so a full partition can still supply the second
    // block from them. The volume's first directory block is never chosen, as freeBlock leaves out
    // directory blocks.
    const int second = header.freeBlock(kPartitionHeaderBlocks);
    if (second < 0) return failed(VolumeMade::NoRoom);
    blocks[1] = static_cast<std::uint16_t>(second);
  }
  if (kind == HardVolumeKind::S1000) blocks[1] = blocks[0];
  markDirectory(header, kind, blocks);
  setEntry(header, volume.number - 1, kind, name, blocks[0]);
  // The directory emptied on the disk before its files' blocks are freed: a disk written in place
  // and cut between holds at worst blocks that no file uses.
  if (const Status st = writeEmptyDirectory(header.blocks(), kind, blocks); st != status::kOk) {
    return failed(VolumeMade::WriteFailed, st);
  }
  if (const Status st = disk.sync(); st != status::kOk) return failed(VolumeMade::WriteFailed, st);
  if (const Status st = header.write(); st != status::kOk) return failed(VolumeMade::WriteFailed, st);
  return {VolumeMade::Made, status::kOk, volume.number};
}

// Only the partition headers and the first volume's directory are written; the other blocks keep
// what they held.
Status writeEmptyHardDisk(NumberedBlocks& disk, HardVolumeKind kind, std::string_view label) {
  if (disk.blockBytes() != kHardDiskBlockBytes || !madeHere(kind)) return status::kInvalidCommand;
  const std::vector<std::uint16_t> sizes = newPartitionSizes(disk.blockCount());
  if (sizes.empty()) return status::kSectorNotFound;
  std::uint32_t first = 0;
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    const std::vector<std::uint8_t> header =
        emptyPartitionHeader(sizes[i], kind == HardVolumeKind::S3000, i == 0 ? std::span(sizes) : std::span<const std::uint16_t>());
    if (const Status st = disk.write(first, header); st != status::kOk) return st;
    first += sizes[i];
  }
  // Reading the disk back gives the partition description that makeHardDiskVolume needs, and
  // checks that the new headers decode.
  const HardDisk read = readHardDisk(disk);
  if (!read.ok() || read.partitions.empty() || !read.partitions.front().readable) return status::kSectorNotFound;
  const MadeVolume made = makeHardDiskVolume(disk, read.partitions.front(), kind, label);
  if (made.result == VolumeMade::Made) return status::kOk;
  // A volume can fail without a status, as when no room is found, so one is supplied here to keep
  // the failure from being returned as success.
  return made.status != status::kOk ? made.status : status::kSectorNotFound;
}

}  // namespace tovix
