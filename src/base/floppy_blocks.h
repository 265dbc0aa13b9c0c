// What the floppy drives and the Akai floppy layout both know of a floppy: its blocks are 1024
// bytes, 1600 of them on a high-density disk and 800 on a double-density one.
#pragma once

namespace tovix {

constexpr int kBlockSize = 1024;

enum class Density { High, Double };

constexpr int floppyBlocks(Density density) { return density == Density::High ? 1600 : 800; }

// The density of a floppy of `blocks` blocks.
constexpr Density floppyDensity(int blocks) {
  return blocks == floppyBlocks(Density::Double) ? Density::Double : Density::High;
}

}  // namespace tovix
