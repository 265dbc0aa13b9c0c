// The header of an S900/S950 hard disk: blocks 0-3 of a disk with no partitions, holding an
// ASCII volume table of 128 entries, the disk's size with the byte that says it is valid, and
// the block map at 0x2000, one u16 per block of the disk.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace tovix {

constexpr int kS900HeaderBlocks = 4;
constexpr int kS900HeaderBytes = kS900HeaderBlocks * 8192;

// Fields of the header.
constexpr int kS900VolumeTable = 0x0000;  // 128 entries of 12 bytes
constexpr int kS900VolumeEntries = 128;
constexpr int kS900VolumeEntryBytes = 12;
constexpr int kS900VolName = 0;        // 10 ASCII characters, padded with spaces
constexpr int kS900VolDirectory = 10;  // u16: first block of its directory, 0 for an unused entry
constexpr int kS900Size = 0x0600;      // u16: the disk's blocks
constexpr int kS900SizeValid = 0x0602;  // 0xFF when the size is
constexpr std::uint8_t kS900SizeValidMark = 0xFF;
// Without the mark, the signature holds only on a disk larger than this, the largest floppy.
constexpr std::uint64_t kLargestFloppyBytes = 1638400;
constexpr int kS900MapCopy = 0x0604;  // the first 3326 map entries again, to the end of block 0
constexpr int kS900Map = 0x2000;
constexpr int kS900MapEntries = 0x1FFF;
// The size a disk with no valid size field has, as the samplers' own reader takes it.
constexpr std::uint16_t kS900DefaultBlocks = 2500;

// Values of the map; anything else below the disk's size links to the next block.
constexpr std::uint16_t kS900MapFree = 0;
constexpr std::uint16_t kS900MapSystem = 0xFFFF;  // the header, blocks 0-3
constexpr std::uint16_t kS900MapEnd = 0x8000;     // the end of a file and of a directory

struct S900VolumeEntry {
  int number = 0;  // 1-128
  std::array<std::uint8_t, 10> name{};
  std::uint16_t directoryBlock = 0;

  bool inUse() const { return directoryBlock != 0; }
};

struct S900HardDiskHeader {
  std::uint16_t blocks = 0;  // the size field, or kS900DefaultBlocks when it is not valid
  bool sizeValid = false;
  std::array<S900VolumeEntry, kS900VolumeEntries> volumes{};
  std::vector<std::uint16_t> map;  // an entry for each block, up to kS900MapEntries
};

// The mark of an S900 hard disk: map entries 0-3 are system blocks. Alone they are four words
// of 0xFFFF, which sample data on a floppy can hold, so one more sign is asked: the size
// field's valid mark, or a disk larger than any floppy.
bool holdsS900Signature(std::span<const std::uint8_t> header, std::uint64_t diskBytes);

// From the header's bytes; fewer than kS900HeaderBytes give what they hold and zero for the rest.
S900HardDiskHeader decodeS900Header(std::span<const std::uint8_t> header);

}  // namespace tovix
