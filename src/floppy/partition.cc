/*
 * Shifts block numbers by the partition's start and passes the transfer to the disk underneath,
 * once the range check has let it through.
 */
#include "floppy/partition.h"

#include <limits>

namespace tovix {

bool Partition::holds(std::uint32_t block, std::size_t bytes) const {
  const int blockBytes = disk_.blockBytes();
  if (blockBytes <= 0 || bytes == 0 || bytes % static_cast<std::size_t>(blockBytes) != 0) return false;
  // Summed in 64 bits, so a block near the 32-bit top cannot wrap to a small end; bounding start_
  // + end likewise keeps start_ + block from wrapping.
  const std::uint64_t end = static_cast<std::uint64_t>(block) + bytes / static_cast<std::size_t>(blockBytes);
  return end <= size_ && start_ + end <= std::numeric_limits<std::uint32_t>::max();
}

Status Partition::read(std::uint32_t block, std::span<std::uint8_t> data) {
  if (!holds(block, data.size())) return status::kSectorNotFound;
  return disk_.read(start_ + block, data);
}

Status Partition::write(std::uint32_t block, std::span<const std::uint8_t> data) {
  if (!holds(block, data.size())) return status::kSectorNotFound;
  return disk_.write(start_ + block, data);
}

}  // namespace tovix
