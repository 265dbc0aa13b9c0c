#include "volume/check_volume.h"

#include <algorithm>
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
  // Behind the blocks the volume keeps by their place, a block is the volume's own when the map
  // marks it so. One straight pass, which the compiler makes a few wide steps.
  const Density density = volume.density();
  const int from = volume.kind() == VolumeKind::S3000 ? s3000DirectoryBlock(density) + kS3000DirectoryBlocks
                                                      : systemAreaBlocks(density);
  const auto blocks = static_cast<std::size_t>(std::min(volume.blocks(), kMaxBlocks));
  std::size_t leaked = 0;
  for (auto b = static_cast<std::size_t>(from); b < blocks; ++b) {
    const std::uint16_t entry = volume.mapEntry(static_cast<int>(b));
    leaked += ((owner[b] == kNoOwner) & (entry != kMapFree) & (entry != kMapSystem)) ? 1u : 0u;
  }
  result.leakedBlocks = static_cast<int>(leaked);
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
