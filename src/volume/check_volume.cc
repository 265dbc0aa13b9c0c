#include "volume/check_volume.h"

#include <algorithm>
#include <array>
#include <vector>

#include "base/text_format.h"
#include "volume/map_steps.h"

namespace tovix {
namespace {

constexpr int kNoOwner = -1;

bool systemBlock(const Volume& volume, int b) {
  return isSystemBlock(volume.layout(), b, volume.mapEntry(b));
}

void checkChain(const Volume& volume, int i, std::vector<int>& owner, VolumeCheck& result) {
  using Kind = ChainProblem::Kind;
  const FileEntry& slot = volume.entry(i);
  const long blockBytes = volume.layout().blockBytes;
  const long needed = slot.length <= blockBytes ? 1 : (slot.length + blockBytes - 1) / blockBytes;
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
    // On a hard disk the map may run a file into a block of the volume's directory (an S3000
    // one's is chained through the map), which every write of the directory goes over.
    if (volume.holdsOwnDirectory(b)) {
      result.problems.push_back({Kind::OwnDirectory, i, b});
      return;
    }
    owner[b] = i;
    ++blocks;
    const std::uint16_t next = volume.mapEntry(b);
    if (next == kMapFree) {
      result.problems.push_back({Kind::MarkedFree, i, b});
      return;
    }
    const int links = linksBelow(volume.layout());
    if (next < links && !volume.holdsBlock(next)) {
      result.problems.push_back({Kind::LeavesVolume, i, next});
      return;
    }
    if (next >= links) {
      if (next != volume.layout().endMark) {
        result.problems.push_back({Kind::NoEndMark, i, b, -1, next});
      } else if (blocks < needed) {
        result.problems.push_back({Kind::TooShort, i, b, -1, 0, blocks});
      }
      return;
    }
    b = next;
  }
}

// Blocks no file owns that are neither free nor the volume's own: behind the blocks the volume
// keeps by their place, a block is its own when the map marks it so.
int leakedBlocks(const Volume& volume, const std::vector<int>& owner) {
  const int from = volume.layout().ownBlocks();
  const std::size_t blocks = owner.size();
  // 1 for a block no file owns whose entry is neither free nor the system mark.
  const auto leaked = [](int blockOwner, std::uint16_t entry) {
    return same(static_cast<std::uint32_t>(blockOwner - kNoOwner), 0) & (1u - same(entry, kMapFree)) &
           (1u - same(entry, kMapSystem));
  };
  std::size_t n = 0;
  auto b = static_cast<std::size_t>(from);
  for (; b < blocks && blocks - b >= kMapStep; b += kMapStep) {
    std::array<int, kMapStep> owners;
    std::copy_n(owner.begin() + static_cast<std::ptrdiff_t>(b), kMapStep, owners.begin());
    std::array<std::uint16_t, kMapStep> entries;
    volume.copyMap(b, entries);
    for (std::size_t k = 0; k < kMapStep; ++k) n += leaked(owners[k], entries[k]);
  }
  for (; b < blocks; ++b) n += leaked(owner[b], volume.mapEntry(static_cast<int>(b)));
  return static_cast<int>(n);
}

// The map's system marks from block 0 on, as the samplers and other tools lay them down: none
// on an S900 volume; on the others the system area's blocks, alone or with the S3000 directory
// behind them (0-3 or 0-15 on a double-density disk, 0-4 or 0-16 on a high-density one, which
// older formats marked as 0-3 or 0-15). A high-density disk read at double density shows the
// marks of the high density.
int leadingSystemMarks(const Volume& volume) {
  int marked = 0;
  while (marked < volume.blocks() && volume.mapEntry(marked) == kMapSystem) ++marked;
  return marked;
}

bool systemMarksFit(const VolumeLayout& layout, int marked) {
  if (layout.kind == VolumeKind::S900) return marked == 0;
  const int own = layout.systemBlocks;
  const int older = floppyLayout(layout.kind, Density::Double).systemBlocks;
  return marked == own || marked == own + kS3000DirectoryBlocks ||
         (layout.density == Density::High && (marked == older || marked == older + kS3000DirectoryBlocks));
}

}  // namespace

VolumeCheck checkVolume(const Volume& volume) {
  VolumeCheck result;
  // A hard-disk volume shares its partition's map with the other volumes there: the marks and
  // the blocks that none of its own files hold say nothing of it.
  const bool ownMap = volume.layout().directory != DirectoryPlace::Chain;
  if (const int marked = leadingSystemMarks(volume); ownMap && !systemMarksFit(volume.layout(), marked)) {
    result.misfitSystemMarks = marked;
  }
  std::vector<int> owner(static_cast<std::size_t>(volume.blocks()), kNoOwner);
  for (int i = 0; i < volume.slots(); ++i) {
    if (volume.entry(i).holdsFile()) checkChain(volume, i, owner, result);
  }
  if (ownMap) result.leakedBlocks = leakedBlocks(volume, owner);
  return result;
}

VolumeCheck checkFile(const Volume& volume, int slot) {
  VolumeCheck result;
  std::vector<int> owner(static_cast<std::size_t>(volume.blocks()), kNoOwner);
  if (volume.holdsSlot(slot) && volume.entry(slot).holdsFile()) checkChain(volume, slot, owner, result);
  return result;
}

std::string sharedWithOtherVolume(const Volume& volume, int slot) {
  const HeldElsewhere& held = volume.heldElsewhere();
  if (held.holderOf.empty() || !volume.holdsSlot(slot) || !volume.entry(slot).holdsFile()) return {};
  const FileEntry& file = volume.entry(slot);
  std::string name = file.text();
  while (!name.empty() && name.back() == ' ') name.pop_back();
  const auto told = [&](int b, const HeldElsewhere::Holder& other) {
    return format("%s/%s: block %d belongs to %s as well", held.place.c_str(), name.c_str(), b, other.name.c_str());
  };
  const std::vector<int> chain = volume.releasableChain(slot);
  for (const int b : chain) {
    if (const HeldElsewhere::Holder* other = held.at(b)) return told(b, *other);
  }
  // Where the walk stopped: a chain that runs into another volume's directory, or into a block
  // of another's file the map marks free, is linked across as well.
  const int next = chain.empty() ? file.start : volume.mapEntry(chain.back());
  if (volume.holdsBlock(next)) {
    if (const HeldElsewhere::Holder* other = held.at(next)) return told(next, *other);
  }
  return {};
}

std::string freeBlockOfOtherVolume(const Volume& volume) {
  const HeldElsewhere& held = volume.heldElsewhere();
  // A floppy, or a partition of one volume: nothing to look for.
  if (held.holders.empty()) return {};
  for (int b = volume.layout().firstDataBlock; b < volume.blocks(); ++b) {
    if (volume.mapEntry(b) != kMapFree) continue;
    if (const HeldElsewhere::Holder* other = held.at(b); other != nullptr && !other->directory) {
      return format("block %d is marked free in the map but belongs to %s", b, other->name.c_str());
    }
  }
  return {};
}

}  // namespace tovix
