// The shape of an Akai floppy: 80 cylinders, 2 heads, 1024-byte sectors, 10 of them a track
// side on a high-density disk and 5 on a double-density one. A block is one sector; blocks run
// through cylinder 0 head 0, cylinder 0 head 1, cylinder 1 head 0, ...
#pragma once

#include <cstdint>

#include "base/floppy_blocks.h"

namespace tovix {

constexpr int kCylinders = 80;
constexpr int kHeads = 2;
constexpr int kSizeCode1024 = 3;  // 128 << 3

// Sectors a track side, and blocks on the disk.
constexpr int sectorsPerTrack(Density density) { return density == Density::High ? 10 : 5; }
constexpr int blocksOf(Density density) { return kCylinders * kHeads * sectorsPerTrack(density); }
static_assert(blocksOf(Density::High) == floppyBlocks(Density::High) &&
              blocksOf(Density::Double) == floppyBlocks(Density::Double));

// What a transfer asks of the medium: the sector size, the sectors of a high-density track
// side, the byte a format fills new sectors with and the gap between sectors. The real floppy
// drive turns it into the geometry the kernel is given.
struct DiskParams {
  int sizeCode = kSizeCode1024;  // sector size is 128 << sizeCode
  int sectorsPerTrack = 10;
  std::uint8_t fillByte = 0;
  std::uint8_t gap = 0x1B;

  int sectorBytes() const { return 128 << sizeCode; }

  // The tool's own: 1024-byte sectors, 10 a track side, zeros.
  static constexpr DiskParams akai() { return {}; }
  // What a PC drive is left with after the run: 512-byte sectors, 18 a track side, F6h.
  static constexpr DiskParams pc() { return {2, 18, 0xF6, 0x1B}; }
};

struct SectorAddress {
  int cylinder;
  int head;
  int sector;  // from 1
};

constexpr SectorAddress blockAddress(int block, Density density) {
  const int per = sectorsPerTrack(density);
  return {block / (2 * per), (block / per) % 2, block % per + 1};
}

// Whether `count` sectors from `at` lie on one track side of `perTrack` sectors: no transfer
// runs past the end of a track side.
constexpr bool onOneTrackSide(SectorAddress at, int count, int perTrack) {
  return at.cylinder >= 0 && at.cylinder < kCylinders && at.head >= 0 && at.head < kHeads &&
         at.sector >= 1 && count >= 1 && at.sector + count - 1 <= perTrack;
}

}  // namespace tovix
