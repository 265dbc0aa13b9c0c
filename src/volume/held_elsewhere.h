// The blocks of a hard-disk partition that its other volumes hold: every other volume's
// directory, and the chain of each of its files, walked once. A volume's map is its
// partition's, shared with those volumes, and its own chains say nothing of theirs: a job that
// frees a block one of them holds as well gives away a block of their file, and a job that takes
// a block the map marks free, but one of their files holds, writes over that file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "floppy/numbered_blocks.h"
#include "volume/hard_disk.h"

namespace tovix {

struct HeldElsewhere {
  struct Holder {
    std::string name;  // "A/VOL TWO/FILE" or "the directory of A/VOL TWO"
    bool directory = false;
  };
  std::string place;  // of the volume walked around: "A/VOL ONE"
  std::vector<int> holderOf;  // per block of the partition: an index into holders, or -1
  std::vector<Holder> holders;
  // A block of the walked volume's own directory that one of them holds, as "its directory
  // block 5 belongs to A/VOL TWO/FILE as well"; empty when none does. Every job that writes
  // into the volume writes its directory, and would write over that holder.
  std::string ownDirectoryShared;

  // Who holds `block`; nullptr for nobody (or nothing walked).
  const Holder* at(long block) const {
    if (block < 0 || static_cast<std::size_t>(block) >= holderOf.size()) return nullptr;
    const int who = holderOf[static_cast<std::size_t>(block)];
    return who < 0 ? nullptr : &holders[static_cast<std::size_t>(who)];
  }
};

// Of `partition` as readHardDisk read it from `disk`, the blocks its volumes other than `chosen`
// hold, and whether one of them holds a block of `chosen`'s directory. A volume whose directory
// cannot be read adds its directory blocks alone.
HeldElsewhere heldElsewhere(NumberedBlocks& disk, const HardDiskPartition& partition, const HardDiskVolume& chosen);

}  // namespace tovix
