// The directory of a volume on a hard disk: its records read from the blocks the volume table
// and the map give, and decoded as the floppy records are. An S1000 volume has one block of
// 126 records, an S3000 or CD volume two blocks of 510 records taken as one area (record 341
// runs from the end of the first block into the second), an S900 volume one block of 128.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <optional>
#include <vector>

#include "volume/file_entry.h"
#include "volume/hard_disk.h"

namespace tovix {

struct DirectoryRecord {
  int number = 0;  // its place in the directory, from 0
  FileEntry entry;  // name as text, type byte and letter, length, first block
  std::array<std::uint8_t, 12> nameBytes{};  // as stored
  // Bytes 22-23: the OS version on S1000/S3000 files; on an S900 compressed sample the
  // 1024-byte blocks of its plain data, floppy blocks even on the hard disk.
  std::uint16_t word22 = 0;
};

struct VolumeDirectory {
  std::vector<DirectoryRecord> files;  // the records that hold a file, in directory order
  // The record whose type byte is no file type, where reading stopped (a volume whose
  // directory is filler bytes would give hundreds of files); -1 when every record was read.
  int endedAt = -1;
  DiskProblem problem;
};

// The records of `area` (the directory's blocks one after another) laid out as `layout` says.
// A free record (type 0) is skipped; the records after it are read, since a deletion leaves a
// hole.
VolumeDirectory decodeVolumeDirectory(std::span<const std::uint8_t> area, const DirectoryLayout& layout);

// A record as a hard-disk volume of `kind` stores it: Akai-coded name, tags (0x20 on S1000,
// zero on S3000), type, 24-bit length, 16-bit first block and the OS version (4.40 on S1000,
// 17.00 on S3000) where a floppy keeps its 24-bit start and kind; on an S900 disk the floppy's
// S900 record (10 ASCII name bytes, zeros, type, length) with a 16-bit first block. A slot with
// no file is 24 zero bytes.
void encodeHardDiskRecord(const FileEntry& entry, VolumeKind kind, std::span<std::uint8_t, kRecordBytes> record);

// Reads the volume's directory from the disk. A volume that is not readable gives its problem.
VolumeDirectory readVolumeDirectory(NumberedBlocks& disk, const HardDiskPartition& partition,
                                    const HardDiskVolume& volume);

// The files of the volume's directory, as loading the volume (Volume::loadHardDisk) finds them,
// without the map and the entries a loaded volume holds: a directory block after the first that
// does not read holds none. None at all when the volume is not readable or the first block of
// its directory does not read. The listing of a disk counts the files of each volume so.
std::optional<int> countDirectoryFiles(NumberedBlocks& disk, const HardDiskPartition& partition,
                                       const HardDiskVolume& volume);

}  // namespace tovix
