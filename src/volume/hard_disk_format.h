// The structures of S1000 and S3000 hard disks made here: a new disk laid out in partitions
// with their headers (check words, checksum, volume table, map, the partition table in the
// first, tag names on an S3000 disk), a new empty volume in a partition's first free volume
// entry, and a volume emptied again. Only the blocks named are written (the header blocks whose
// bytes change and the volume's directory blocks), the directory synced before the header that
// names it; nothing is flushed: the caller publishes the disk once all of a job went down.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "floppy/numbered_blocks.h"
#include "volume/hard_disk.h"

namespace tovix {

// A new disk's partitions take this many blocks (60 MB), the remainder a last smaller one.
constexpr std::uint16_t kNewPartitionBlocks = 0x1E00;
// The least a partition made here holds: its header, an S3000 directory and a block for a
// file. A remainder smaller than that stays unused behind the last partition.
constexpr std::uint32_t kLeastPartitionBlocks = kPartitionHeaderBlocks + 2 + 1;

// The hard-disk volume of a floppy's kind: S900, S1000 or S3000.
HardVolumeKind hardVolumeKindOf(VolumeKind kind);

// The partitions of a new disk of `blocks` blocks: none when it holds less than one partition
// or more blocks than block numbers reach (kMaxDiskBlocks).
std::vector<std::uint16_t> newPartitionSizes(std::uint32_t blocks);

// The header of an empty partition of `blocks` blocks: blocks 0-2 marked as system blocks, the
// unused volume entries named VOLUME 001 to VOLUME 100, "TAGS" and the names TAG A to TAG Z
// when `tags`, and the partition table of `table` (the sizes of all the disk's partitions) when
// it is not empty, as in the first partition.
std::vector<std::uint8_t> emptyPartitionHeader(std::uint16_t blocks, bool tags, std::span<const std::uint16_t> table);

enum class VolumeMade { Made, NoEntry, NoRoom, BadKind, Unreadable, WriteFailed };

struct MadeVolume {
  VolumeMade result = VolumeMade::Made;
  Status status = status::kOk;  // of a read or write that failed
  int number = 0;               // its entry, from 1
};

// A new empty volume of `kind` (S1000 or S3000) named `name` (as typed, 12 characters at most
// kept) in the first free volume entry of `partition`, its directory in the lowest free blocks.
MadeVolume makeHardDiskVolume(NumberedBlocks& disk, const HardDiskPartition& partition, HardVolumeKind kind,
                              std::string_view name);

// `volume` of `partition` made an empty volume of `kind` named `name`: the blocks of its files
// freed in the map, its directory written empty (a first block kept where it was; an S3000 one
// takes a second block, an S1000 one gives its second back), its entry's name and type set.
// Chains that leave the volume's blocks are freed as far as they are sound.
MadeVolume emptyHardDiskVolume(NumberedBlocks& disk, const HardDiskPartition& partition, const HardDiskVolume& volume,
                               HardVolumeKind kind, std::string_view name);

// A whole new disk over `disk` (its blocks as the image's size gives them): every partition's
// header, and in partition A the volume `label` of `kind`.
Status writeEmptyHardDisk(NumberedBlocks& disk, HardVolumeKind kind, std::string_view label);

}  // namespace tovix
