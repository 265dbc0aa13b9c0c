#include "volume/file_reader.h"

#include <algorithm>

#include "volume/volume.h"

namespace tovix {

FileReader::FileReader(const Volume& volume, std::span<std::uint8_t> block)
    : volume_(volume), block_(block), visited_(static_cast<std::size_t>(std::max(volume.blocks(), 0))) {}

bool FileReader::load(int block) {
  // A block of a file is never free: its entry is a link or an end mark.
  if (!volume_.holdsBlock(block) || volume_.mapEntry(block) == kMapFree || visited_[static_cast<std::size_t>(block)]) {
    fault_ = ChainFault::Damaged;
    return false;
  }
  visited_[static_cast<std::size_t>(block)] = true;
  readStatus_ = volume_.readBlock(block, block_);
  if (readStatus_ != status::kOk) {
    fault_ = ChainFault::ReadFailed;
    return false;
  }
  held_ = block;
  at_ = 0;
  return true;
}

bool FileReader::advance() {
  const int link = volume_.mapEntry(held_);
  // Links name blocks of the volume; anything else (an end mark) ends the chain.
  if (!volume_.holdsBlock(link)) {
    fault_ = ChainFault::Damaged;
    return false;
  }
  return load(link);
}

bool FileReader::open(int start, long offset) {
  fault_ = ChainFault::None;
  std::fill(visited_.begin(), visited_.end(), false);
  if (!load(start)) return false;
  while (offset >= blockBytes()) {
    if (!advance()) return false;
    offset -= blockBytes();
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
  if (at_ >= blockBytes() && !advance()) return {};
  const long count = std::min<long>(most, blockBytes() - at_);
  const std::span<const std::uint8_t> bytes(block_.data() + at_, static_cast<std::size_t>(count));
  at_ += static_cast<int>(count);
  return bytes;
}

}  // namespace tovix
