// Where an Akai floppy keeps its directory, block map and label, for all three kinds.
// Blocks 0-4 taken together are the system area; byte k of it is byte k % 1024 of block k / 1024.
// A VolumeLayout gathers the numbers that tell one kind of volume from another.
#pragma once

#include <array>
#include <cstdint>

#include "base/floppy_blocks.h"
#include "volume/volume_kind.h"

namespace tovix {

constexpr int kSlots = 64;  // records of the main directory, the entries of S900 and S1000 volumes
constexpr int kRecordBytes = 24;
constexpr int kDirectoryBytes = kSlots * kRecordBytes;  // 1536
constexpr int kSystemAreaBlocks = 5;
constexpr int kSystemAreaBytes = kSystemAreaBlocks * kBlockSize;
// The S3000 directory: 510 records back to back over 12 blocks, running across block ends; the
// last 48 bytes hold no record.
constexpr int kS3000DirectoryBlocks = 12;
constexpr int kS3000DirectoryBytes = kS3000DirectoryBlocks * kBlockSize;
constexpr int kS3000Slots = 510;
constexpr int kMostSlots = kS3000Slots;
constexpr int kMapOffset = 0x600;  // the block map follows the main directory
constexpr int kMaxBlocks = 1600;
constexpr int kLabelChars = 12;
constexpr int kLabelTailBytes = 14;

// Fields of a directory record.
constexpr int kRecName = 0;       // 12 bytes: ASCII on S900, Akai codes on S1000/S3000
constexpr int kRecTags = 12;      // bytes 12-15: 0x20 on S1000, 1 or 2 in byte 15 on S3000
constexpr int kRecS3000Mark = 15;
constexpr int kRecType = 16;      // type byte, 0 for an empty slot
constexpr int kRecLength = 17;    // 24-bit length in bytes
constexpr int kRecStart = 20;     // first block (written as a 24-bit number)
constexpr int kRecKind = 23;      // volume kind, looked at in record 0 only
constexpr int kRecS900Compressed = 22;  // S900: 16 bits, non-zero for a compressed sample
constexpr int kRecOsVersion = 22;       // S1000/S3000: 16 bits, the OS version, major in the high byte
constexpr std::uint8_t kS3000Marker = 0xFF;  // record 0's type byte in an S3000 marker directory
constexpr std::uint8_t kS3000MarkerRecord = 1;  // byte 15 of a marker directory's record
constexpr std::uint8_t kS3000FileRecord = 2;    // byte 15 of a record of the S3000 directory

// Block map values.
constexpr std::uint16_t kMapFree = 0;
constexpr std::uint16_t kMapSystem = 0x4000;
constexpr std::uint16_t kMapEndS900 = 0x8000;
constexpr std::uint16_t kMapEndAkai = 0xC000;  // S1000 and S3000
// Map entries past the end of a double-density volume: never free, never written.
constexpr std::uint16_t kMapBeyondVolume = 1;

constexpr int mapBytes(int blocks) { return 2 * blocks; }
constexpr int labelOffset(int blocks) { return kMapOffset + mapBytes(blocks); }

// What follows the label; byte 3 is the volume kind. Nothing reads it, the samplers write it.
std::array<std::uint8_t, kLabelTailBytes> labelTail(VolumeKind kind);

// The type letter of a type byte: a sample is 'S' on every kind.
std::uint8_t typeLetter(std::uint8_t typeByte, VolumeKind kind);

// The blocks of directory, map and label: 0-4 on a high-density volume, 0-3 on a
// double-density one, whose shorter map ends in block 3.
constexpr int systemAreaBlocks(Density density) { return density == Density::Double ? 4 : 5; }

// The S3000 directory lies right behind the system area: blocks 5-16 on a high-density volume,
// 4-15 on a double-density one.
constexpr int s3000DirectoryBlock(Density density) { return systemAreaBlocks(density); }

// The map entries from block 0 that the samplers mark as system blocks: the system area, and on
// an S3000 volume its directory as well (0-4 and 0-16 on a high-density disk, 0-3 and 0-15 on a
// double-density one). An S900 marks none.
constexpr int markedSystemBlocks(VolumeKind kind, Density density) {
  if (kind == VolumeKind::S900) return 0;
  if (kind == VolumeKind::S1000) return systemAreaBlocks(density);
  return s3000DirectoryBlock(density) + kS3000DirectoryBlocks;
}

// The entries a volume of this kind holds.
constexpr int slotsOf(VolumeKind kind) { return kind == VolumeKind::S3000 ? kS3000Slots : kSlots; }

// The mark on the last block of a file.
constexpr std::uint16_t endMark(VolumeKind kind) { return kind == VolumeKind::S900 ? kMapEndS900 : kMapEndAkai; }

// New files never go below these, and start here as the samplers and other tools start them:
// right behind the system area (block 5, or 4 on a double-density disk), on an S3000 volume
// right behind its directory (block 17, or 16). An S900 map marks none of the blocks before.
constexpr int firstDataBlock(VolumeKind kind, Density density) {
  return kind == VolumeKind::S3000 ? markedSystemBlocks(kind, density) : systemAreaBlocks(density);
}

// The blocks a file of `length` bytes takes: one for each 1024 bytes begun, and one for an
// empty file.
constexpr long blocksForLength(long length) { return length <= kBlockSize ? 1 : (length + kBlockSize - 1) / kBlockSize; }

// Where a volume keeps its records: in the system area (S900 and S1000 floppies), in blocks of
// their own behind it (the S3000 floppy), or in a chain of blocks (a hard-disk volume).
enum class DirectoryPlace { SystemArea, BehindSystemArea, Chain };

// The numbers that tell volumes apart: one value for each kind and medium, asked by the volume
// and its helpers in place of tests of kind and density.
struct VolumeLayout {
  VolumeKind kind;
  Density density;
  int blockBytes;         // 1024 on a floppy, 8192 on a hard disk
  int blocks;             // the blocks the map has entries for
  int systemBlocks;       // blocks 0 to systemBlocks - 1 hold the main directory, the map, the label
  int mapOffset;          // where the map begins in the system area
  int labelOffset;        // where the label begins in the system area, behind the map
  int slots;              // the records of the directory: 64 or 510 on a floppy, 126 or 510 on a hard disk
  DirectoryPlace directory;
  int directoryBlock;     // the first block of a directory of its own (0 in the system area)
  int directoryBlocks;    // its blocks (0 in the system area)
  int markedSystemBlocks; // the map entries from block 0 that a new volume marks as system blocks
  int firstDataBlock;     // new files never go below it, and start there
  std::uint16_t endMark;  // the map entry of a file's last block

  // The blocks a volume keeps by their place: its system area and a directory of its own.
  int ownBlocks() const { return directory == DirectoryPlace::BehindSystemArea ? directoryBlock + directoryBlocks : systemBlocks; }
};

// Map entries below this are links to a block; the others are marks (a file's end, a system
// block): 1600 on a floppy, whose marks begin above its blocks, 0x4000 on a hard disk, whose
// partitions have up to 7680 blocks.
constexpr int linksBelow(const VolumeLayout& layout) { return layout.directory == DirectoryPlace::Chain ? kMapSystem : kMaxBlocks; }

// The layout of a floppy volume of this kind at this density.
VolumeLayout floppyLayout(VolumeKind kind, Density density);

// Whether block `b` of a volume is its own: the system area, a directory of its own behind it,
// and every block the map marks as a system block.
bool isSystemBlock(const VolumeLayout& layout, int b, std::uint16_t mapEntry);

}  // namespace tovix
