// Reads the bytes of a file along its chain of blocks. Every link is checked before it is
// followed: a chain that leaves the volume, runs into a free block or ends before the file does,
// or comes back to a block it passed, is damaged, and reading stops. Given room for several
// blocks, a reader asked for many bytes reads the blocks of the chain that follow one another on
// the disk in one transfer, never past the bytes asked for.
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
  // `room` holds one block of the volume's size, or several.
  FileReader(const Volume& volume, std::span<std::uint8_t> room);

  // Stands at byte `offset` of the file that starts at block `start`.
  bool open(int start, long offset);
  bool next(std::uint8_t& byte) {
    if (at_ < heldBytes_ && fault_ == ChainFault::None) {
      byte = room_[static_cast<std::size_t>(at_++)];
      return true;
    }
    return nextBlockByte(byte);
  }
  // Up to `most` bytes from here on in the blocks held now (reading the next ones first when
  // these are used up); empty once reading has failed.
  std::span<const std::uint8_t> take(long most);

  ChainFault fault() const { return fault_; }
  Status readStatus() const { return readStatus_; }
  // The block held now, read from the disk (the first of them, when several are).
  std::span<const std::uint8_t> block() const { return room_.first(static_cast<std::size_t>(blockBytes_)); }

 private:
  bool nextBlockByte(std::uint8_t& byte);
  // Whether the chain may go on into `block`: a block of the volume, not free, not passed.
  bool mayEnter(int block) const;
  // Reads `block` and the blocks the chain goes on into right after it on the disk, up to
  // `most` blocks and as many as the room holds.
  bool load(int block, long most);
  bool advance(long most);

  const Volume& volume_;
  std::span<std::uint8_t> room_;
  int blockBytes_;
  long roomBlocks_;
  std::vector<bool> visited_;  // one for each block: a chain that comes back to a block is damaged
  int held_ = -1;  // the last block held
  long heldBytes_ = 0;
  long at_ = 0;
  ChainFault fault_ = ChainFault::None;
  Status readStatus_ = status::kOk;
};

}  // namespace tovix
