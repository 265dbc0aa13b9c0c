#include "volume/hard_disk_directory.h"

#include <algorithm>
#include <memory>

#include "base/little_endian.h"
#include "base/text_format.h"
#include "volume/directory_codec.h"

namespace tovix {
namespace {

// The file types of S1000 and S3000 records, the high bit of S3000 types left out: cue list,
// OS, drum settings, multi, program, sample, take list, effects. Anything else in a record of
// an Akai-coded directory is no file.
bool isAkaiFileType(std::uint8_t typeByte) {
  switch (typeByte & 0x7F) {
    case 'c':
    case 'd':
    case 'm':
    case 'p':
    case 'q':
    case 's':
    case 't':
    case 'x': return true;
    default: return false;
  }
}

// Walks the records of `area` as a directory holds them: a free record (type 0) is passed, and
// in an Akai-coded directory the first record of no file type ends it. `visit(r, record)` for
// each record that holds a file; the number of the record that ended the walk, or -1.
template <typename Visit>
int walkRecords(std::span<const std::uint8_t> area, const DirectoryLayout& layout, Visit visit) {
  const int records = std::min(layout.records, static_cast<int>(area.size() / kRecordBytes));
  const bool akaiCoded = layout.recordCoding != VolumeKind::S900;
  for (int r = 0; r < records; ++r) {
    const std::uint8_t* record = area.data() + static_cast<std::size_t>(r) * kRecordBytes;
    const std::uint8_t type = record[kRecType];
    if (type == 0) continue;
    if (akaiCoded && !isAkaiFileType(type)) return r;
    visit(r, ConstRecord(record, kRecordBytes));
  }
  return -1;
}

}  // namespace

VolumeDirectory decodeVolumeDirectory(std::span<const std::uint8_t> area, const DirectoryLayout& layout) {
  VolumeDirectory dir;
  dir.endedAt = walkRecords(area, layout, [&dir, &layout](int r, ConstRecord record) {
    DirectoryRecord file;
    file.number = r;
    file.entry = decodeRecord(record, layout.recordCoding);
    std::copy_n(record.begin() + kRecName, file.nameBytes.size(), file.nameBytes.begin());
    file.word22 = getLe16(record, kRecOsVersion);
    dir.files.push_back(file);
  });
  return dir;
}

VolumeDirectory readVolumeDirectory(NumberedBlocks& disk, const HardDiskPartition& partition,
                                    const HardDiskVolume& volume) {
  if (!volume.readable()) return {{}, -1, volume.problem};
  const DirectoryLayout layout = directoryLayout(volume.kind);
  const auto blockBytes = static_cast<std::size_t>(disk.blockBytes());
  std::vector<std::uint8_t> area(blockBytes * static_cast<std::size_t>(volume.directoryBlocks));
  for (int k = 0; k < volume.directoryBlocks; ++k) {
    const std::uint16_t block = volume.directory[static_cast<std::size_t>(k)];
    if (readPartitionBlock(disk, partition, block, std::span(area).subspan(blockBytes * static_cast<std::size_t>(k), blockBytes)) !=
        status::kOk) {
      return {{}, -1, {DiskFault::ReadFailed, format("%s: its directory block %u does not read",
                                                     partition.place(volume).c_str(), static_cast<unsigned>(block))}};
    }
  }
  return decodeVolumeDirectory(area, layout);
}

std::optional<int> countDirectoryFiles(NumberedBlocks& disk, const HardDiskPartition& partition,
                                       const HardDiskVolume& volume) {
  const DirectoryLayout layout = directoryLayout(volume.kind);
  if (!volume.readable() || layout.blocks == 0 || disk.blockBytes() != kHardDiskBlockBytes) return std::nullopt;
  const auto blockBytes = static_cast<std::size_t>(disk.blockBytes());
  // Left unfilled: each block is read into it, or made zeros where it does not read.
  const std::size_t bytes = blockBytes * static_cast<std::size_t>(volume.directoryBlocks);
  const std::unique_ptr<std::uint8_t[]> room(new std::uint8_t[bytes]);
  const std::span<std::uint8_t> area(room.get(), bytes);
  for (int k = 0; k < volume.directoryBlocks; ++k) {
    const std::uint16_t block = volume.directory[static_cast<std::size_t>(k)];
    const std::span<std::uint8_t> part = area.subspan(blockBytes * static_cast<std::size_t>(k), blockBytes);
    const Status read = readPartitionBlock(disk, partition, block, part);
    if (read != status::kOk && k == 0) return std::nullopt;
    if (read != status::kOk) std::fill(part.begin(), part.end(), 0);
  }
  // Counted as the load finds them, with none of their entries made.
  int files = 0;
  walkRecords(area, layout, [&files](int, ConstRecord) { ++files; });
  return files;
}

void encodeHardDiskRecord(const FileEntry& entry, VolumeKind kind, std::span<std::uint8_t, kRecordBytes> record) {
  std::fill(record.begin(), record.end(), 0);
  if (!entry.holdsFile()) return;
  constexpr std::uint8_t kS1000Tag = 0x20;
  constexpr std::int32_t kS1000Os = 0x0428;
  constexpr std::int32_t kS3000Os = 0x1100;
  if (kind == VolumeKind::S900) {
    // 10 ASCII bytes, then zeros to the type; bytes 22-23 mark a compressed sample alone.
    encodeName(std::span(entry.name).first<kNameChars>(), VolumeKind::S900, record);
    record[kRecType] = entry.typeByte;
    putLe(record, kRecLength, entry.length, 3);
    putLe(record, kRecStart, entry.start, 2);
    if (entry.compressed()) putLe(record, kRecS900Compressed, entry.s900Compressed, 2);
    return;
  }
  encodeName(std::span(entry.name).first<kNameChars>(), VolumeKind::S1000, record);
  if (kind == VolumeKind::S1000) std::fill_n(record.begin() + kRecTags, 4, kS1000Tag);
  record[kRecType] = entry.typeByte;
  putLe(record, kRecLength, entry.length, 3);
  putLe(record, kRecStart, entry.start, 2);
  putLe(record, kRecOsVersion, kind == VolumeKind::S1000 ? kS1000Os : kS3000Os, 2);
}

}  // namespace tovix
