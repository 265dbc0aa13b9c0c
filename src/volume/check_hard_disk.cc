#include "volume/check_hard_disk.h"

#include <span>
#include <string>
#include <vector>

#include "base/little_endian.h"
#include "base/text_format.h"
#include "volume/hard_disk_chain.h"
#include "volume/hard_disk_directory.h"
#include "volume/partition_header.h"
#include "volume/s900_hard_disk.h"

namespace tovix {
namespace {

constexpr int kNoOwner = -1;

std::string trimmed(const FileEntry& entry) {
  std::string name = entry.text();
  while (!name.empty() && name.back() == ' ') name.pop_back();
  return name;
}

std::uint16_t systemMark(const HardDiskPartition& p) { return p.s900 ? kS900MapSystem : kPartMapSystem; }

// A link to a block of the partition past its header.
bool linksInside(const HardDiskPartition& p, std::uint16_t value) {
  return value >= p.headerBlocks() && value < p.blocks;
}

// Whether `value` is one a map of the partition's kind holds: a mark, or a link into it.
bool mapValue(const HardDiskPartition& p, std::uint16_t value) {
  if (value == kPartMapFree || linksInside(p, value)) return true;
  if (p.s900) return value == kS900MapSystem || value == kS900MapEnd;
  return value == kPartMapBad || value == kPartMapSystem || value == kPartMapDirectoryEnd || value == kPartMapFileEnd;
}

// The blocks of one partition and who holds each: a directory or a file of one of its volumes.
class PartitionOwners {
 public:
  PartitionOwners(const HardDiskPartition& p, HardDiskCheck& result)
      : p_(p), result_(result), owner_(p.map.size(), kNoOwner) {}

  // Takes `block` for `who`; a block already taken is a cross-link, told once for `who`.
  bool take(std::uint16_t block, int who) {
    if (block >= owner_.size()) return false;
    const int held = owner_[block];
    if (held == who) return false;
    if (held != kNoOwner) {
      const std::string whose = holders_[static_cast<std::size_t>(who)].name(p_, false);
      const std::string other = holders_[static_cast<std::size_t>(held)].name(p_, true);
      result_.problems.push_back({DiskFault::CrossLinked, format("%s: block %u belongs to %s as well", whose.c_str(),
                                                                 static_cast<unsigned>(block), other.c_str())});
      return false;
    }
    owner_[block] = who;
    return true;
  }

  // The directory's blocks, taken for every volume before any file's.
  void takeDirectory(const HardDiskVolume& v) {
    if (!v.readable()) return;
    const int directory = holder(v, nullptr);
    for (int k = 0; k < v.directoryBlocks; ++k) {
      const std::uint16_t block = v.directory[static_cast<std::size_t>(k)];
      take(block, directory);
      // A writer that trusted the map would give it to a new file, whose bytes go over the records.
      if (block < p_.map.size() && p_.map[block] == kPartMapFree) {
        result_.problems.push_back({DiskFault::BadMapEntry, format("%s: its directory block %u is marked free in the map",
                                                                   p_.place(v).c_str(), static_cast<unsigned>(block))});
      }
    }
  }

  // Each file's chain. False when the directory could not be read: the blocks of its files are
  // then not known.
  bool takeFiles(NumberedBlocks& disk, const HardDiskVolume& v) {
    if (!v.readable()) {
      result_.problems.push_back(v.problem);
      return false;
    }
    const VolumeDirectory dir = readVolumeDirectory(disk, p_, v);
    if (!dir.problem.ok()) {
      result_.problems.push_back(dir.problem);
      return false;
    }
    for (const DirectoryRecord& file : dir.files) takeFile(v, file);
    return true;
  }

  // An S900 disk keeps its first map entries twice: the copy in block 0, behind the size field,
  // and the map from block 1 on; the sampler and this tool may each read either. Entries apart
  // on blocks no file or directory holds are a lesser finding, as a write cut between the two
  // leaves them; apart on a block that is held, the copy sends a reader elsewhere.
  void compareS900MapCopy(NumberedBlocks& disk) {
    std::vector<std::uint8_t> first(static_cast<std::size_t>(2 * kHardDiskBlockBytes));
    const std::span<std::uint8_t> bytes(first);
    if (disk.read(0, bytes.first(kHardDiskBlockBytes)) != status::kOk ||
        disk.read(1, bytes.subspan(kHardDiskBlockBytes)) != status::kOk) {
      result_.problems.push_back({DiskFault::ReadFailed, format("partition %c: the blocks of its map do not read", p_.letter)});
      return;
    }
    constexpr int kCopied = (kHardDiskBlockBytes - kS900MapCopy) / 2;
    int differing = 0;
    bool harmful = false;
    int firstBlock = 0;
    std::uint16_t inMap = 0;
    std::uint16_t inCopy = 0;
    for (int b = 0; b < kCopied; ++b) {
      const std::uint16_t copy = getLe16(first, static_cast<std::size_t>(kS900MapCopy + 2 * b));
      const std::uint16_t map = getLe16(first, static_cast<std::size_t>(kS900Map + 2 * b));
      if (copy == map) continue;
      const auto block = static_cast<std::size_t>(b);
      const bool held = b < p_.headerBlocks() || (block < owner_.size() && owner_[block] != kNoOwner);
      if (differing++ == 0 || (held && !harmful)) {
        firstBlock = b;
        inMap = map;
        inCopy = copy;
      }
      harmful = harmful || held;
    }
    if (differing == 0) return;
    const DiskProblem found{DiskFault::MapCopyDiffers,
                            format("partition %c: the copy of the map in block 0 differs from the map in %d entr%s, "
                                   "%s that of block %d%s (0x%04X in the map, 0x%04X in the copy)",
                                   p_.letter, differing, differing == 1 ? "y" : "ies", harmful ? "among them" : "first",
                                   firstBlock, harmful ? ", which is held" : "", inMap, inCopy)};
    (harmful ? result_.problems : result_.unused).push_back(found);
  }

  // Blocks marked used that nothing holds, and map entries that hold no map value.
  void walkMap(bool countUnused) {
    for (std::size_t b = 0; b < owner_.size() && b < p_.blocks; ++b) {
      const std::uint16_t value = p_.map[b];
      if (b < static_cast<std::size_t>(p_.headerBlocks())) {
        if (value != systemMark(p_)) {
          result_.problems.push_back(
              {DiskFault::BadMapEntry, format("partition %c: block %u of its header is not marked as a system block "
                                              "in the map (it holds 0x%04X)",
                                              p_.letter, static_cast<unsigned>(b), value)});
        }
        continue;
      }
      // Most of a partition is free: those entries are all that is looked at of them.
      if (value == kPartMapFree || owner_[b] != kNoOwner) continue;
      if (!mapValue(p_, value)) {
        result_.problems.push_back(
            {DiskFault::BadMapEntry, format("partition %c: the map entry of block %u holds 0x%04X, neither a mark nor "
                                            "a block of the partition",
                                            p_.letter, static_cast<unsigned>(b), value)});
        continue;
      }
      const bool unused = value != systemMark(p_) && (p_.s900 || value != kPartMapBad);
      unused_ += unused;
    }
    if (!countUnused || unused_ == 0) return;
    result_.unused.push_back({DiskFault::UnusedBlocks, unused_ == 1 ? format("partition %c: 1 block is marked used but "
                                                                             "belongs to no file", p_.letter)
                                                                    : format("partition %c: %d blocks are marked used "
                                                                             "but belong to no file", p_.letter, unused_)});
    result_.unusedBlocks += unused_;
  }

 private:
  // Who holds a block: a file of a volume, or its directory (no file).
  struct Holder {
    const HardDiskVolume* volume;
    FileEntry file;
    bool directory;

    std::string name(const HardDiskPartition& p, bool asOther) const {
      if (!directory) return p.place(*volume) + "/" + trimmed(file);
      return asOther ? "the directory of " + p.place(*volume) : p.place(*volume);
    }
  };

  int holder(const HardDiskVolume& v, const DirectoryRecord* file) {
    holders_.push_back({&v, file != nullptr ? file->entry : FileEntry{}, file == nullptr});
    return static_cast<int>(holders_.size()) - 1;
  }

  void takeFile(const HardDiskVolume& v, const DirectoryRecord& file) {
    const FileChain chain = followChain(p_, v, file);
    if (!chain.problem.ok()) result_.problems.push_back(chain.problem);
    const int id = holder(v, &file);
    for (const std::uint16_t b : chain.blocks) {
      if (!take(b, id)) return;
    }
    // A chain a block longer than its bytes (a multi on a CD): the rest is the file's too.
    if (!chain.continues || chain.blocks.empty()) return;
    for (std::uint16_t b = p_.map[chain.blocks.back()]; linksInside(p_, b); b = p_.map[b]) {
      if (owner_[b] == id) {
        result_.problems.push_back({DiskFault::ChainLoops, format("%s: its chain comes back to block %u",
                                                                  holders_.back().name(p_, false).c_str(),
                                                                  static_cast<unsigned>(b))});
        return;
      }
      if (!take(b, id)) return;
    }
  }

  const HardDiskPartition& p_;
  HardDiskCheck& result_;
  std::vector<int> owner_;
  std::vector<Holder> holders_;
  int unused_ = 0;
};

}  // namespace

HardDiskCheck checkHardDisk(NumberedBlocks& disk, const HardDisk& hd) {
  HardDiskCheck result;
  if (!hd.ok()) {
    result.problems.push_back(hd.problem);
    return result;
  }
  result.problems.insert(result.problems.end(), hd.notes.begin(), hd.notes.end());
  for (const HardDiskPartition& p : hd.partitions) {
    if (!p.problem.ok()) result.problems.push_back(p.problem);
    if (!p.present || !p.readable) continue;
    PartitionOwners owners(p, result);
    bool known = true;
    for (const HardDiskVolume& v : p.volumes) owners.takeDirectory(v);
    for (const HardDiskVolume& v : p.volumes) known = owners.takeFiles(disk, v) && known;
    if (p.s900) owners.compareS900MapCopy(disk);
    owners.walkMap(known);
  }
  return result;
}

}  // namespace tovix
