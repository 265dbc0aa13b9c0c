/*
 * Loads a file's blocks one after another into the caller's buffer and hands out bytes from it.
 * Opening clears the fault and the visited blocks; after a fault, reads give nothing until the
 * next open.
 */
#include "volume/file_reader.h"

#include <algorithm>

#include "volume/volume.h"

namespace tovix {

FileReader::FileReader(const Volume& volume, std::span<std::uint8_t, kBlockSize> block)
    : volume_(volume), block_(block) {}

bool FileReader::load(int block) {
  // A block of a file is never free: its entry is a link or an end mark.
  if (!volume_.holdsBlock(block) || volume_.mapEntry(block) == kMapFree ||
      visited_.test(static_cast<std::size_t>(block))) {
    fault_ = ChainFault::Damaged;
    return false;
  }
  visited_.set(static_cast<std::size_t>(block));
  readStatus_ = volume_.readBlock(block, block_);
  if (readStatus_ != status::kOk) {
    fault_ = ChainFault::ReadFailed;
    return false;
  }
  held_ = block;
  at_ = 0;
  return true;
}

// An end mark met here is Damaged too, so callers must stop at the file's length themselves.
bool FileReader::advance() {
  const int link = volume_.mapEntry(held_);
  // Links name blocks of the volume; anything from 1600 up ends the chain.
  if (link >= kMaxBlocks || !volume_.holdsBlock(link)) {
    fault_ = ChainFault::Damaged;
    return false;
  }
  return load(link);
}

bool FileReader::open(int start, long offset) {
  fault_ = ChainFault::None;
  visited_.reset();
  if (!load(start)) return false;
  // Skipped blocks are read and checked as well; an offset of exactly kBlockSize ends at byte 0 of
  // the second block.
  while (offset >= kBlockSize) {
    if (!advance()) return false;
    offset -= kBlockSize;
  }
  at_ = static_cast<int>(offset);
  return true;
}

bool FileReader::nextBlockByte(std::uint8_t& byte) {
  if (fault_ != ChainFault::None || !advance()) return false;
  byte = block_[at_++];
  return true;
}

std::span<const std::uint8_t> FileReader::take(long most) {
  if (fault_ != ChainFault::None || most <= 0) return {};
  if (at_ >= kBlockSize && !advance()) return {};
  const long count = std::min<long>(most, kBlockSize - at_);
  // A view into the buffer, overwritten when the next block is loaded.
  const std::span<const std::uint8_t> bytes(block_.data() + at_, static_cast<std::size_t>(count));
  at_ += static_cast<int>(count);
  return bytes;
}

}  // namespace tovix
