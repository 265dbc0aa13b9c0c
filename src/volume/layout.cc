/*
 * Turns a volume's kind and density into the numbers other code works with, gathered by
 * floppyLayout, and answers small questions about type bytes and system blocks.
 */
#include "volume/layout.h"

namespace tovix {

const char* kindName(VolumeKind kind) {
  switch (kind) {
    case VolumeKind::S1000: return "S1000";
    case VolumeKind::S3000: return "S3000";
    default: return "S900";
  }
}

std::array<std::uint8_t, kLabelTailBytes> labelTail(VolumeKind kind) {
  return {0, 0, 0, static_cast<std::uint8_t>(kind), 0, 1, 1, 0, 0, 0, 0x32, 0x09, 0x0C, 0xFF};
}

// The S1000 sum wraps at 8 bits: 0x73 + 0xE0 = 0x153 is kept as 0x53, 'S'. On S3000, 0xF3 % 32 =
// 0x13, and adding 0x40 gives 'S' again. Zero stays zero, so an empty slot never gains a letter.
std::uint8_t typeLetter(std::uint8_t typeByte, VolumeKind kind) {
  if (typeByte == 0) return 0;
  switch (kind) {
    case VolumeKind::S1000: return static_cast<std::uint8_t>(typeByte + 0xE0);
    case VolumeKind::S3000: return static_cast<std::uint8_t>(typeByte % 32 + 0x40);
    default: return typeByte;
  }
}

bool isSystemBlock(const VolumeLayout& layout, int b, std::uint16_t mapEntry) {
  return b < layout.ownBlocks() || mapEntry == kMapSystem;
}

VolumeLayout floppyLayout(VolumeKind kind, Density density) {
  const int blocks = floppyBlocks(density);
  const bool ownDirectory = kind == VolumeKind::S3000;
  // These values fill VolumeLayout by position, so their order must follow its fields; two swapped
  // ints would still compile.
  return {kind,
          density,
          kBlockSize,
          blocks,
          systemAreaBlocks(density),
          kMapOffset,
          labelOffset(blocks),
          slotsOf(kind),
          ownDirectory ? DirectoryPlace::BehindSystemArea : DirectoryPlace::SystemArea,
          ownDirectory ? s3000DirectoryBlock(density) : 0,
          ownDirectory ? kS3000DirectoryBlocks : 0,
          markedSystemBlocks(kind, density),
          firstDataBlock(kind, density),
          endMark(kind)};
}

}  // namespace tovix
