/*
 * Finds which blocks hold a file by walking its partition's map, then reads the bytes from them.
 * followChain works on the map held in memory and reads no disk; readChain takes the chain it made
 * and does the reading. A chain that fails keeps the blocks passed before the failure, and
 * readChain does not look at the problem, so a caller that wants only whole files tests it first.
 */
#include "volume/hard_disk_chain.h"

#include <algorithm>
#include <bitset>

#include "base/text_format.h"
#include "volume/partition_header.h"
#include "volume/s900_hard_disk.h"

namespace tovix {
namespace {

// Blocks of the largest map, the S900 disk's.
constexpr int kMostBlocks = kS900MapEntries;

std::string trimmed(const FileEntry& entry) {
  std::string name = entry.text();
  while (!name.empty() && name.back() == ' ') name.pop_back();
  return name;
}

// What a map value that is no link to a block of the partition means in a chain.
const char* markName(const HardDiskPartition& p, std::uint16_t value) {
  if (value == kPartMapFree) return "free";
  // A null result makes followChain take the value as a link, and its range tests judge it on the
  // next turn.
  if (p.s900) return value == kS900MapSystem ? "as a system block" : nullptr;
  switch (value) {
    case kPartMapBad: return "bad";
    case kPartMapSystem: return "as a system block";
    case kPartMapDirectoryEnd: return "as the end of a directory";
    default: return nullptr;
  }
}

}  // namespace

int blocksForLength(std::int32_t length) {
  if (length <= 0) return 1;
  // Rounds up, summing in 64 bits because a length near the 32-bit limit would overflow: with
  // 8192-byte blocks, 8192 bytes take 1 block and 8193 take 2.
  return static_cast<int>((static_cast<std::int64_t>(length) + kHardDiskBlockBytes - 1) / kHardDiskBlockBytes);
}

FileChain followChain(const HardDiskPartition& p, const HardDiskVolume& volume, const DirectoryRecord& file) {
  FileChain chain;
  const int needed = blocksForLength(file.entry.length);
  // The file is named only in a problem: a sound chain costs no text.
  const auto fail = [&](DiskFault fault, const std::string& reason) {
    chain.problem = {fault, p.place(volume) + "/" + trimmed(file.entry) + ": " + reason};
    return chain;
  };
  std::bitset<kMostBlocks> passed;
  std::uint32_t b = file.entry.start;
  chain.blocks.reserve(static_cast<std::size_t>(std::min<int>(needed, p.blocks)));
  for (int k = 0; k < needed; ++k) {
    if (b < static_cast<std::uint32_t>(p.headerBlocks())) return fail(DiskFault::ChainLeaves, format("block %u lies in the partition header", b));
    // Must come before the map is indexed with b, since a file's start or a link can hold a number
    // beyond the map.
    if (b >= p.blocks || b >= p.map.size()) {
      return fail(DiskFault::ChainLeaves, format("block %u lies outside partition %c (%u blocks)", b, p.letter,
                                                 static_cast<unsigned>(p.blocks)));
    }
    if (b >= p.blocksInImage) return fail(DiskFault::ChainPastImage, format("block %u lies past the end of the image", b));
    if (passed.test(b)) return fail(DiskFault::ChainLoops, format("its chain comes back to block %u", b));
    passed.set(b);
    chain.blocks.push_back(static_cast<std::uint16_t>(b));
    const std::uint16_t next = p.map[b];
    if (next == p.fileEndMark()) {
      if (k + 1 < needed) {
        return fail(DiskFault::ChainShort, format("its chain ends after %d of its %d blocks", k + 1, needed));
      }
      break;
    }
    // Tested on the last needed block too, so a file whose last block is marked free is broken,
    // not one that continues.
    if (const char* mark = markName(p, next)) return fail(DiskFault::ChainBroken, format("block %u is marked %s in the map", b, mark));
    if (k + 1 == needed) {
      chain.continues = true;
      break;
    }
    b = next;
  }
  return chain;
}

DiskProblem readChain(NumberedBlocks& disk, const HardDiskPartition& partition, const FileChain& chain,
                      std::int32_t length, std::vector<std::uint8_t>& bytes) {
  const auto blockBytes = static_cast<std::size_t>(disk.blockBytes());
  const std::size_t wanted = length > 0 ? static_cast<std::size_t>(length) : 0;
  bytes.assign(chain.blocks.size() * blockBytes, 0);
  for (std::size_t k = 0; k < chain.blocks.size(); ++k) {
    if (readPartitionBlock(disk, partition, chain.blocks[k], std::span(bytes).subspan(k * blockBytes, blockBytes)) !=
        status::kOk) {
      return {DiskFault::ReadFailed, format("partition %c: block %u does not read", partition.letter,
                                            static_cast<unsigned>(chain.blocks[k]))};
    }
  }
  // The blocks are read whole and the tail is cut here; a chain shorter than the length gives
  // fewer bytes, with no padding.
  bytes.resize(std::min(wanted, bytes.size()));
  return {};
}

}  // namespace tovix
