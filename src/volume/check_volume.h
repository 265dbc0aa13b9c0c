// Whether a loaded volume hangs together: every file's chain stays on the volume, has no loop,
// is long enough for the file and ends with the end mark of its kind; no block belongs to two
// files and no file lies in the system blocks. Blocks marked used that belong to no file are
// counted: they waste room but harm nothing.
#pragma once

#include <cstdint>
#include <vector>

#include "volume/volume.h"

namespace tovix {

struct ChainProblem {
  enum class Kind { LeavesVolume, LoopsBack, SharedBlock, SystemBlock, MarkedFree, NoEndMark, TooShort };
  Kind kind;
  int slot;
  long block = 0;        // where it happened
  int otherSlot = -1;    // SharedBlock: the file that holds the block as well
  std::uint16_t mapEntry = 0;  // NoEndMark: what the last block's entry holds
  long blocks = 0;       // TooShort: the blocks of the chain
};

struct VolumeCheck {
  std::vector<ChainProblem> problems;  // in the order found
  int leakedBlocks = 0;

  bool consistent() const { return problems.empty(); }
};

VolumeCheck checkVolume(const Volume& volume);

// The chain of the file in `slot` alone, as if no other file were on the volume; no leaked
// blocks are counted.
VolumeCheck checkFile(const Volume& volume, int slot);

}  // namespace tovix
