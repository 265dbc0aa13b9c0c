/*
 * Turns a transfer of numbered blocks into one drive request for each track side it touches. The
 * span overloads check size and range, then walk the blocks, cutting the data with blocksOnSide
 * and passing each piece to the overloads that take a count. The density in force decides where
 * the cuts fall, so it must be the disk's before a transfer starts.
 */
#include "floppy/block_device.h"

#include <algorithm>

#include "floppy/density_probe.h"

namespace tovix {
namespace {

// Whole blocks, from a block number that leaves room for them as an int.
bool wholeBlocks(std::uint32_t first, std::size_t bytes) {
  constexpr std::uint32_t kMost = 1u << 20;  // far more than 80 cylinders hold
  // The subtraction comes after first <= kMost, so it cannot wrap, and block numbers and counts
  // that pass fit an int.
  return bytes != 0 && bytes % kBlockSize == 0 && first <= kMost && bytes / kBlockSize <= kMost - first;
}

}  // namespace

BlocksFound BlockDevice::find() { return probeDensity(*this); }

int BlockDevice::blocksOnSide(int from, int most) const {
  const int perSide = sectorsPerTrack(density_);
  // With 10 blocks to a side, 12 blocks from block 7 give min(12, 10 - 7) = 3; the next piece
  // starts at block 10, a new side.
  return std::min(most, perSide - from % perSide);
}

Status BlockDevice::read(std::uint32_t first, std::span<std::uint8_t> data) {
  if (!wholeBlocks(first, data.size())) return status::kInvalidCommand;
  const int n = static_cast<int>(first);
  const int total = static_cast<int>(data.size() / kBlockSize);
  Status result = status::kOk;
  for (int k = 0; k < total;) {
    const int count = blocksOnSide(n + k, total - k);
    const Status st = read(n + k, count, data.subspan(static_cast<std::size_t>(k) * kBlockSize,
                                                      static_cast<std::size_t>(count) * kBlockSize));
    // A failed side does not end the read: later sides are still requested, and the first failure
    // is returned.
    if (result == status::kOk) result = st;
    k += count;
  }
  return result;
}

Status BlockDevice::write(std::uint32_t first, std::span<const std::uint8_t> data) {
  if (!wholeBlocks(first, data.size())) return status::kInvalidCommand;
  const int n = static_cast<int>(first);
  const int total = static_cast<int>(data.size() / kBlockSize);
  for (int k = 0; k < total;) {
    const int count = blocksOnSide(n + k, total - k);
    const Status st = write(n + k, count, data.subspan(static_cast<std::size_t>(k) * kBlockSize,
                                                       static_cast<std::size_t>(count) * kBlockSize));
    // Unlike read, stops at the first failure; the sides before it have already gone to the drive.
    if (st != status::kOk) return st;
    k += count;
  }
  return status::kOk;
}

}  // namespace tovix
