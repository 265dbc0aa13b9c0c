#include "volume/check_volume.h"

#include <array>

namespace tovix {
namespace {

constexpr int kNoOwner = -1;

bool systemBlock(const Volume& volume, int b) {
  return isSystemBlock(volume.kind(), volume.density(), b, volume.mapEntry(b));
}

void checkChain(const Volume& volume, int i, std::array<int, kMaxBlocks>& owner, VolumeCheck& result) {
  using Kind = ChainProblem::Kind;
  const FileEntry& slot = volume.entry(i);
  const long needed = slot.length == 0 ? 1 : (slot.length + kBlockSize - 1) / kBlockSize;
  long blocks = 0;
  int b = slot.start;
  while (true) {
    if (!volume.holdsBlock(b)) {
      result.problems.push_back({Kind::LeavesVolume, i, b});
      return;
    }
    if (owner[b] == i) {
      result.problems.push_back({Kind::LoopsBack, i, b});
      return;
    }
    if (owner[b] != kNoOwner) {
      result.problems.push_back({Kind::SharedBlock, i, b, owner[b]});
      return;
    }
    if (systemBlock(volume, b)) {
      result.problems.push_back({Kind::SystemBlock, i, b});
      return;
    }
    owner[b] = i;
    ++blocks;
    const std::uint16_t next = volume.mapEntry(b);
    if (next == kMapFree) {
      result.problems.push_back({Kind::MarkedFree, i, b});
      return;
    }
    if (next < kMaxBlocks && !volume.holdsBlock(next)) {
      result.problems.push_back({Kind::LeavesVolume, i, next});
      return;
    }
    if (next >= kMaxBlocks) {
      if (next != endMark(volume.kind())) {
        result.problems.push_back({Kind::NoEndMark, i, b, -1, next});
      } else if (blocks < needed) {
        result.problems.push_back({Kind::TooShort, i, b, -1, 0, blocks});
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
  for (int i = 0; i < volume.slots(); ++i) {
    if (volume.entry(i).holdsFile()) checkChain(volume, i, owner, result);
  }
  for (int b = 0; b < volume.blocks(); ++b) {
    if (owner[b] == kNoOwner && volume.mapEntry(b) != kMapFree && !systemBlock(volume, b)) ++result.leakedBlocks;
  }
  return result;
}

VolumeCheck checkFile(const Volume& volume, int slot) {
  VolumeCheck result;
  std::array<int, kMaxBlocks> owner;
  owner.fill(kNoOwner);
  if (volume.holdsSlot(slot) && volume.entry(slot).holdsFile()) checkChain(volume, slot, owner, result);
  return result;
}

}  // namespace tovix
