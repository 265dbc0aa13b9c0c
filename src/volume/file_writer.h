// Writes a new file block after block, in blocks of the volume's size (1024 bytes on a floppy,
// 8192 on a hard disk), each block going to the disk as soon as it is full and
// the next one taken, as the lowest free block above it, when a byte is put that needs it. The
// room is counted before a file is begun; the chain's links and end mark reach the disk with the
// next commit.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "floppy/status.h"
#include "volume/layout.h"

namespace tovix {

class Volume;

class FileWriter {
 public:
  FileWriter(Volume& volume, int first);

  // Takes as many of `bytes` as the block being filled holds and writes the block once it is
  // full. Returns how many it took, or -1 once a write has failed: nothing more is written then.
  long put(std::span<const std::uint8_t> bytes);
  // Whether the last put filled a block (and the next byte starts a new one).
  bool blockFull() const { return at_ == static_cast<int>(block_.size()); }
  // Writes the last block and gives it the end mark; false when the write failed.
  bool finish();
  Status status() const { return status_; }

 private:
  bool write();
  bool step();

  Volume& volume_;
  // A block's bytes past the end of the file are what the block before left there.
  std::vector<std::uint8_t> block_;
  int held_;
  int at_ = 0;
  Status status_ = status::kOk;
};

}  // namespace tovix
