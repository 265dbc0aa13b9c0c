// Reads the bytes of a file along its chain of blocks, one block held at a time. Every link is
// checked before it is followed: a chain that leaves the volume, runs into a free block or
// ends before the file does, or comes back to a block it passed, is damaged, and reading stops.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "floppy/status.h"
#include "volume/layout.h"

namespace tovix {

class Volume;

enum class ChainFault { None, ReadFailed, Damaged };

class FileReader {
 public:
  // `block` holds one block of the volume's size.
  FileReader(const Volume& volume, std::span<std::uint8_t> block);

  // Stands at byte `offset` of the file that starts at block `start`.
  bool open(int start, long offset);
  bool next(std::uint8_t& byte) {
    if (at_ < blockBytes() && fault_ == ChainFault::None) {
      byte = block_[at_++];
      return true;
    }
    return nextBlockByte(byte);
  }
  // Up to `most` bytes from here on in the block held now (reading the next block first when
  // this one is used up); empty once reading has failed.
  std::span<const std::uint8_t> take(long most);

  ChainFault fault() const { return fault_; }
  Status readStatus() const { return readStatus_; }
  // The block held now, read from the disk.
  std::span<const std::uint8_t> block() const { return block_; }

 private:
  bool nextBlockByte(std::uint8_t& byte);
  bool load(int block);
  bool advance();
  int blockBytes() const { return static_cast<int>(block_.size()); }

  const Volume& volume_;
  std::span<std::uint8_t> block_;
  std::vector<bool> visited_;  // one for each block: a chain that comes back to a block is damaged
  int held_ = -1;
  int at_ = 0;
  ChainFault fault_ = ChainFault::None;
  Status readStatus_ = status::kOk;
};

}  // namespace tovix
