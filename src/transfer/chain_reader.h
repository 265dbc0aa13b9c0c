// Reads the bytes of a file along its chain of blocks, one block held at a time. Every link is
// checked before it is followed: a chain that leaves the volume, runs into a free block or
// ends before the file does, or comes back to a block it passed, is damaged, and reading stops.
#pragma once

#include <bitset>
#include <cstdint>
#include <span>

#include "floppy/registers.h"
#include "volume/volume.h"

namespace tovix {

enum class ChainFault { None, ReadFailed, Damaged };

class ChainReader {
 public:
  ChainReader(BiosPort& port, int drv, const Volume& volume, std::span<std::uint8_t, 1024> block)
      : port_(port), drv_(drv), volume_(volume), block_(block) {}

  // Stands at byte `offset` of the file that starts at block `start`.
  bool open(int start, long offset);
  bool next(std::uint8_t& byte) {
    if (byt_ < kChainBlockBytes && fault_ == ChainFault::None) {
      byte = block_[byt_++];
      return true;
    }
    return nextBlockByte(byte);
  }
  // Up to `most` bytes from here on in the block held now (reading the next block first when
  // this one is used up); empty once reading has failed.
  std::span<const std::uint8_t> take(long most);

  ChainFault fault() const { return fault_; }
  int readStatus() const { return readStatus_; }
  // The block held now, read from the disk.
  std::span<const std::uint8_t, 1024> block() const { return block_; }

 private:
  static constexpr int kChainBlockBytes = 1024;

  bool nextBlockByte(std::uint8_t& byte);
  bool load(int blk);
  bool advance();

  BiosPort& port_;
  int drv_;
  const Volume& volume_;
  std::span<std::uint8_t, 1024> block_;
  std::bitset<kMaxBlocks> visited_;  // a chain that comes back to a block is damaged
  int blk_ = -1;
  int byt_ = 0;
  ChainFault fault_ = ChainFault::None;
  int readStatus_ = 0;
};

}  // namespace tovix
