// A hard disk, CD image or S900 hard disk read as partitions and volumes: the kind told from
// the bytes, the partitions walked where the partition table puts them, and each partition's
// map and volume table decoded and checked. An S900 hard disk is one partition, A. Nothing read
// from the disk is trusted: every size, block number and count is checked against the
// partition, its map and the image before it is used, and what does not hold is a problem
// value naming the partition or volume.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "floppy/numbered_blocks.h"
#include "volume/cd_information.h"
#include "volume/hard_disk_problem.h"
#include "volume/volume_kind.h"

namespace tovix {

enum class HardDiskKind {
  NotHardDisk,
  Partitioned,  // S1000/S3000 sampler partitions: a hard disk or a CD
  S900,
};

// From the first two blocks of the disk (fewer give NotHardDisk unless the check words are in
// the first): the partition check words first, then the S900 hard disk's map. `diskBytes` is
// the size of the whole disk, which the S900 signature may need.
HardDiskKind hardDiskKindOf(std::span<const std::uint8_t> firstBlocks, std::uint64_t diskBytes);
HardDiskKind hardDiskKindOf(NumberedBlocks& disk);

// The first bytes of a disk that may settle its kind without the two blocks: they hold the
// check words of a partition header and the mark of an S900 hard disk's size.
constexpr std::size_t kKindHeadBytes = 2048;
// False when these first bytes already rule out both kinds of hard disk: no check words, and a
// disk no larger than a floppy without the S900 size mark, whose signature needs the mark.
bool mayBeHardDisk(std::span<const std::uint8_t> head, std::uint64_t diskBytes);

enum class HardVolumeKind { S1000, S3000, Cd, S900, Unknown };

// Where a volume's records lie and how they are coded.
struct DirectoryLayout {
  VolumeKind recordCoding;  // S3000 for every Akai-coded directory: its type letters fold the high bit
  int blocks;               // 1, or 2 taken as one area of 16384 bytes
  int records;              // 126, 510 or 128
};

// Nothing for Unknown: 0 blocks and records.
DirectoryLayout directoryLayout(HardVolumeKind kind);
const char* hardVolumeKindName(HardVolumeKind kind);  // "S1000", "S3000", "CD3000", "S900", "unknown"

struct HardDiskVolume {
  int number = 0;  // its entry in the volume table, from 1
  std::string name;  // as text, the spaces at its end left out
  std::array<std::uint8_t, 12> nameBytes{};  // as stored: Akai codes, or 10 ASCII bytes on an S900 disk
  std::uint8_t typeByte = 0;  // as stored; 0 on an S900 disk, which has none
  HardVolumeKind kind = HardVolumeKind::Unknown;
  std::uint8_t loadNumber = 0;  // 0 for none
  // The directory's blocks in the partition, the second taken from the map; directoryBlocks
  // of them hold it.
  std::array<std::uint16_t, 2> directory{};
  int directoryBlocks = 0;
  DiskProblem problem;  // not ok: its directory is not read

  bool readable() const { return problem.ok(); }
};

struct HardDiskPartition {
  int index = 0;  // 0-17
  char letter = 'A';
  std::uint32_t firstBlock = 0;  // on the disk
  std::uint16_t blocks = 0;      // its size
  std::uint16_t blocksInImage = 0;  // of those, the ones the image holds
  bool s900 = false;    // the one area of an S900 hard disk
  bool present = false;  // its header is where the disk puts it
  bool readable = false;  // its header is sound: its map and volumes are read
  // Why it is not readable, or what is wrong with it though it is (cut short by the image).
  DiskProblem problem;
  bool tags = false;
  std::vector<std::string> tagNames;  // the 26 names of a partition with tags, for tag numbers 1-26
  std::vector<std::uint16_t> map;  // one entry per block of the partition
  std::vector<HardDiskVolume> volumes;  // the entries in use, in table order
  std::optional<CdInformation> cd;

  int headerBlocks() const;          // 3, or 4 on an S900 disk
  int freeBlocks() const;            // the map's free entries
  // Of a partition read without its map (MapUse::Counted), its free entries as read.
  int freeCounted = 0;
  std::uint16_t fileEndMark() const;  // 0xC000, or 0x8000 on an S900 disk
  // A name for texts: the letter, "A/NAME" with a volume.
  std::string place() const { return std::string(1, letter); }
  std::string place(const HardDiskVolume& volume) const { return place() + "/" + volume.name; }
};

struct HardDisk {
  HardDiskKind kind = HardDiskKind::NotHardDisk;
  std::uint32_t imageBlocks = 0;
  std::uint64_t imageBytes = 0;  // fewer than the blocks take where the last is cut short
  // Not ok: the disk cannot be read as a hard disk at all (its first partition is damaged).
  DiskProblem problem;
  // Read despite them: no partition table, a table that disagrees, partitions missing.
  std::vector<DiskProblem> notes;
  bool fromTable = false;  // the partitions' places came from the partition table
  int declared = 0;        // sampler partitions the table declares (or the headers followed)
  int present = 0;
  // Every partition declared, present or not; the reader stops at the direct-to-disk area.
  std::vector<HardDiskPartition> partitions;
  std::uint32_t ddFirstBlock = 0;  // the direct-to-disk area after the sampler partitions, as
  std::uint32_t ddBlocks = 0;      // the table gives it; 0 blocks for none

  bool ok() const { return kind != HardDiskKind::NotHardDisk && problem.ok(); }
};

// Reads the headers, maps and volume tables of the whole disk (and the CD information where it
// may be), nothing else.
// What becomes of each partition's map once its volumes are found in it: kept for the jobs
// that read or change the volumes, or only its free entries counted, for a listing of the
// disk, which then holds one map at a time in memory, not all of them.
enum class MapUse { Kept, Counted };
HardDisk readHardDisk(NumberedBlocks& disk, MapUse maps = MapUse::Kept);

// Block `block` of the partition; kSectorNotFound when the partition or the image does not hold it.
Status readPartitionBlock(NumberedBlocks& disk, const HardDiskPartition& partition, std::uint32_t block,
                          std::span<std::uint8_t> data);

}  // namespace tovix
