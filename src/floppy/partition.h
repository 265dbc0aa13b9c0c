// A partition: `size` blocks from block `start` of a disk, numbered from 0 again. Every block
// number is checked against the partition before anything reaches the disk: a transfer that
// would leave it is refused as a block that is not there.
#pragma once

#include "floppy/numbered_blocks.h"

namespace tovix {

class Partition final : public NumberedBlocks {
 public:
  Partition(NumberedBlocks& disk, std::uint32_t start, std::uint32_t size) : disk_(disk), start_(start), size_(size) {}

  std::uint32_t start() const { return start_; }

  BlocksFound find() override { return disk_.find(); }
  int blockBytes() const override { return disk_.blockBytes(); }
  std::uint32_t blockCount() const override { return size_; }
  Status read(std::uint32_t block, std::span<std::uint8_t> data) override;
  Status write(std::uint32_t block, std::span<const std::uint8_t> data) override;
  Status sync() override { return disk_.sync(); }
  Status flush() override { return disk_.flush(); }
  bool writesInPlace() const override { return disk_.writesInPlace(); }

 private:
  // Whether `bytes` from block `block` on are whole blocks that lie in the partition.
  bool holds(std::uint32_t block, std::size_t bytes) const;

  NumberedBlocks& disk_;
  std::uint32_t start_;
  std::uint32_t size_;
};

}  // namespace tovix
