/*
 * Builds a table from block number to holder for one partition, leaving out the chosen volume. A
 * first pass claims the directory blocks of the other readable volumes and a second walks the
 * chains of their files; both go through hold, so the earliest claim stands. The finished table is
 * then asked about the chosen volume's own directory blocks.
 */
#include "volume/held_elsewhere.h"

#include <string>

#include "volume/hard_disk_chain.h"
#include "volume/hard_disk_directory.h"

namespace tovix {
namespace {

std::string trimmed(const FileEntry& entry) {
  std::string name = entry.text();
  while (!name.empty() && name.back() == ' ') name.pop_back();
  return name;
}

// The first holder of a block keeps it: a block two others hold is theirs to sort out.
void hold(HeldElsewhere& held, std::uint16_t block, int who) {
  // A block number past the map is dropped here, so callers need not check their blocks first.
  if (block < held.holderOf.size() && held.holderOf[block] < 0) held.holderOf[block] = who;
}

}  // namespace

HeldElsewhere heldElsewhere(NumberedBlocks& disk, const HardDiskPartition& partition, const HardDiskVolume& chosen) {
  HeldElsewhere held;
  held.place = partition.place(chosen);
  held.holderOf.assign(partition.map.size(), -1);
  for (const HardDiskVolume& v : partition.volumes) {
    if (v.number == chosen.number || !v.readable()) continue;
    held.holders.push_back({"the directory of " + partition.place(v), true});
    const int directory = static_cast<int>(held.holders.size()) - 1;
    for (int k = 0; k < v.directoryBlocks; ++k) hold(held, v.directory[static_cast<std::size_t>(k)], directory);
  }
  // This is a loop of its own so that a directory's claim comes before any file's, whatever the
  // order of the volumes.
  for (const HardDiskVolume& v : partition.volumes) {
    if (v.number == chosen.number || !v.readable()) continue;
    const VolumeDirectory dir = readVolumeDirectory(disk, partition, v);
    for (const DirectoryRecord& file : dir.files) {
      const FileChain chain = followChain(partition, v, file);
      if (chain.blocks.empty()) continue;
      held.holders.push_back({partition.place(v) + "/" + trimmed(file.entry), false});
      const int who = static_cast<int>(held.holders.size()) - 1;
      for (const std::uint16_t b : chain.blocks) hold(held, b, who);
    }
  }
  // The text doubles as the stop flag: only the first shared block is named.
  for (int k = 0; k < chosen.directoryBlocks && held.ownDirectoryShared.empty(); ++k) {
    const std::uint16_t block = chosen.directory[static_cast<std::size_t>(k)];
    if (const HeldElsewhere::Holder* other = held.at(block)) {
      held.ownDirectoryShared = "its directory block " + std::to_string(block) + " belongs to " + other->name + " as well";
    }
  }
  return held;
}

}  // namespace tovix
