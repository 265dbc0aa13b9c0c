#include "volume/check_volume.h"

#include <array>

#include "base/text_format.h"
#include "floppy/block_transfer.h"
#include "volume/layout.h"

namespace tovix {
namespace {

constexpr int kNoOwner = -1;

// The blocks that hold the system area, and on an S3000 volume its directory and the blocks
// the sampler marks for itself; blocks the map marks as system blocks count as well.
bool isSystemBlock(const Volume& volume, int b) {
  if (b < systemAreaBlocks(volume.dens) || volume.map[b] == kMapSystem) return true;
  if (volume.type != kS3000) return false;
  const int directory = s3000DirectoryBlock(volume.dens);
  return b == directory || b == directory + 1 || (volume.dens == 10 && b < kS3000SystemBlocks);
}

std::string slotName(const Volume& volume, int i) {
  return format("slot %d \"%s\"", i, reinterpret_cast<const char*>(volume.entry[i].name.data()));
}

void checkChain(const Volume& volume, int i, std::array<int, kMaxBlocks>& owner, VolumeCheck& result) {
  const DirTable& slot = volume.entry[i];
  const std::string who = slotName(volume, i);
  const long needed = slot.length == 0 ? 1 : (slot.length + kBlockSize - 1) / kBlockSize;
  long blocks = 0;
  int b = slot.start;
  while (true) {
    if (!volume.holdsBlock(b)) {
      result.problems.push_back(format("%s: chain leaves the volume at block %d", who.c_str(), b));
      return;
    }
    if (owner[b] == i) {
      result.problems.push_back(format("%s: chain loops back to block %d", who.c_str(), b));
      return;
    }
    if (owner[b] != kNoOwner) {
      result.problems.push_back(format("%s: block %d belongs to %s as well", who.c_str(), b,
                                       slotName(volume, owner[b]).c_str()));
      return;
    }
    if (isSystemBlock(volume, b)) {
      result.problems.push_back(format("%s: block %d is a system block", who.c_str(), b));
      return;
    }
    owner[b] = i;
    ++blocks;
    const std::uint16_t next = volume.map[b];
    if (next == kMapFree) {
      result.problems.push_back(format("%s: block %d is marked free", who.c_str(), b));
      return;
    }
    if (next < kMaxBlocks && !volume.holdsBlock(next)) {
      result.problems.push_back(format("%s: chain leaves the volume at block %d", who.c_str(), next));
      return;
    }
    if (next >= kMaxBlocks) {
      if (next != endMark(volume.type)) {
        result.problems.push_back(format("%s: chain ends at block %d with %04X, not the end mark", who.c_str(), b, next));
      } else if (blocks < needed) {
        result.problems.push_back(format("%s: chain of %ld blocks is too short for %ld bytes", who.c_str(), blocks,
                                         static_cast<long>(slot.length)));
      }
      return;
    }
    b = next;
  }
}

}  // namespace

VolumeCheck checkVolume(const Volume& volume) {
  VolumeCheck result;
  std::array<int, kMaxBlocks> owner;
  owner.fill(kNoOwner);
  for (int i = 0; i < kSlots; ++i) {
    if (volume.entry[i].type != 0) checkChain(volume, i, owner, result);
  }
  for (int b = 0; b < volume.blocks(); ++b) {
    if (owner[b] == kNoOwner && volume.map[b] != kMapFree && !isSystemBlock(volume, b)) ++result.leakedBlocks;
  }
  return result;
}

}  // namespace tovix
