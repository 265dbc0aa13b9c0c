// Whether a loaded volume hangs together: its map marks the system blocks a volume of its kind
// and density has; every file's chain stays on the volume, has no loop, is long enough for the
// file and ends with the end mark of its kind; no block belongs to two files and no file lies in
// the system blocks. Blocks marked used that belong to no file are counted: they waste room but
// harm nothing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "volume/volume.h"

namespace tovix {

struct ChainProblem {
  enum class Kind { LeavesVolume, LoopsBack, SharedBlock, SystemBlock, OwnDirectory, MarkedFree, NoEndMark, TooShort };
  Kind kind;
  int slot;
  long block = 0;        // where it happened
  int otherSlot = -1;    // SharedBlock: the file that holds the block as well
  std::uint16_t mapEntry = 0;  // NoEndMark: what the last block's entry holds
  long blocks = 0;       // TooShort: the blocks of the chain
};

struct VolumeCheck {
  std::vector<ChainProblem> problems;  // in the order found
  // The system marks the map holds from block 0 on, when they fit no volume of the kind at
  // its density (a high-density disk read at double density, whose map and label are then
  // read from the wrong bytes); -1 when they fit.
  int misfitSystemMarks = -1;
  int leakedBlocks = 0;

  bool consistent() const { return problems.empty() && misfitSystemMarks < 0; }
};

VolumeCheck checkVolume(const Volume& volume);

// The chain of the file in `slot` alone, as if no other file were on the volume; no leaked
// blocks are counted.
VolumeCheck checkFile(const Volume& volume, int slot);

// Of a hard-disk volume whose partition's other volumes were walked (Volume::heldElsewhere):
// the first block that freeing the file in `slot` would give away, or that its chain runs into,
// which one of them holds, told as "A/VOL ONE/FILE: block 40 belongs to A/VOL TWO/OTHER as
// well"; empty when there is none.
std::string sharedWithOtherVolume(const Volume& volume, int slot);

// The first block the map marks free, which a new file may take, that a file of another volume
// holds, told as "block 40 is marked free in the map but belongs to A/VOL TWO/OTHER"; empty
// when there is none. The other volumes' directories are never taken, whatever the map says.
std::string freeBlockOfOtherVolume(const Volume& volume);

}  // namespace tovix
