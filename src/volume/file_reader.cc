#include "volume/file_reader.h"

#include <algorithm>

#include "volume/volume.h"

namespace tovix {

FileReader::FileReader(const Volume& volume, std::span<std::uint8_t> room)
    : volume_(volume),
      room_(room),
      blockBytes_(std::max(volume.layout().blockBytes, 1)),
      roomBlocks_(std::max<long>(static_cast<long>(room.size()) / blockBytes_, 1)),
      visited_(static_cast<std::size_t>(std::max(volume.blocks(), 0))) {}

bool FileReader::mayEnter(int block) const {
  // A block of a file is never free: its entry is a link or an end mark.
  return volume_.holdsBlock(block) && volume_.mapEntry(block) != kMapFree && !visited_[static_cast<std::size_t>(block)];
}

bool FileReader::load(int block, long most) {
  if (!mayEnter(block)) {
    fault_ = ChainFault::Damaged;
    return false;
  }
  visited_[static_cast<std::size_t>(block)] = true;
  int last = block;
  // The chain's next blocks while each is the one after the last on the disk; a link that may
  // not be followed is left for the next read, which finds it so.
  for (long count = 1; count < std::min(most, roomBlocks_); ++count) {
    const int link = volume_.mapEntry(last);
    if (link != last + 1 || !mayEnter(link)) break;
    visited_[static_cast<std::size_t>(link)] = true;
    last = link;
  }
  const auto bytes = static_cast<std::size_t>(last - block + 1) * static_cast<std::size_t>(blockBytes_);
  readStatus_ = volume_.readBlock(block, room_.first(bytes));
  if (readStatus_ != status::kOk && last != block) {
    // The block that fails, as a read of one block at a time finds it: the ones before it read.
    for (int b = block + 1; b <= last; ++b) visited_[static_cast<std::size_t>(b)] = false;
    last = block;
    readStatus_ = volume_.readBlock(block, room_.first(static_cast<std::size_t>(blockBytes_)));
  }
  if (readStatus_ != status::kOk) {
    fault_ = ChainFault::ReadFailed;
    return false;
  }
  held_ = last;
  heldBytes_ = static_cast<long>(last - block + 1) * blockBytes_;
  at_ = 0;
  return true;
}

bool FileReader::advance(long most) {
  const int link = volume_.mapEntry(held_);
  // Links name blocks of the volume; anything else (an end mark) ends the chain.
  if (!volume_.holdsBlock(link)) {
    fault_ = ChainFault::Damaged;
    return false;
  }
  return load(link, most);
}

bool FileReader::open(int start, long offset) {
  fault_ = ChainFault::None;
  std::fill(visited_.begin(), visited_.end(), false);
  if (!load(start, 1)) return false;
  while (offset >= blockBytes_) {
    if (!advance(1)) return false;
    offset -= blockBytes_;
  }
  at_ = offset;
  return true;
}

bool FileReader::nextBlockByte(std::uint8_t& byte) {
  if (fault_ != ChainFault::None || !advance(1)) return false;
  byte = room_[static_cast<std::size_t>(at_++)];
  return true;
}

std::span<const std::uint8_t> FileReader::take(long most) {
  if (fault_ != ChainFault::None || most <= 0) return {};
  if (at_ >= heldBytes_ && !advance((most + blockBytes_ - 1) / blockBytes_)) return {};
  const long count = std::min(most, heldBytes_ - at_);
  const std::span<const std::uint8_t> bytes(room_.data() + at_, static_cast<std::size_t>(count));
  at_ += count;
  return bytes;
}

}  // namespace tovix
