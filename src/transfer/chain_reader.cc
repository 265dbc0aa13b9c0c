/*
 * Follows a file's chain through the volume's map, reading one block at a time into the caller's
 * buffer. open() forgets the visited blocks and walks from the start block; reading on then goes
 * through advance() and load() whenever the held block is used up. A fault stays set and stops
 * further reading until open() is called again.
 */
#include "transfer/chain_reader.h"

#include <algorithm>

#include "floppy/block_transfer.h"
#include "volume/layout.h"

namespace tovix {

bool ChainReader::load(int blk) {
  // A block of a file is never free: its entry is a link or an end mark.
  if (!volume_.holdsBlock(blk) || volume_.map[blk] == kMapFree || visited_.test(static_cast<std::size_t>(blk))) {
    fault_ = ChainFault::Damaged;
    return false;
  }
  visited_.set(static_cast<std::size_t>(blk));
  readStatus_ = diskread(port_, drv_, volume_.dens, blk, 1, block_.data());
  if (readStatus_ != 0) {
    fault_ = ChainFault::ReadFailed;
    return false;
  }
  blk_ = blk;
  byt_ = 0;
  return true;
}

bool ChainReader::advance() {
  const int link = volume_.map[blk_];
  // Links name blocks of the volume; anything from 1600 up ends the chain.
  if (link >= kMaxBlocks || !volume_.holdsBlock(link)) {
    fault_ = ChainFault::Damaged;
    return false;
  }
  return load(link);
}

bool ChainReader::open(int start, long offset) {
  fault_ = ChainFault::None;
  visited_.reset();
  if (!load(start)) return false;
  // Blocks passed over are read as well. Offset 2500 follows two links and leaves byt_ at 452.
  while (offset >= kBlockSize) {
    if (!advance()) return false;
    offset -= kBlockSize;
  }
  byt_ = static_cast<int>(offset);
  return true;
}

bool ChainReader::nextBlockByte(std::uint8_t& byte) {
  if (fault_ != ChainFault::None || !advance()) return false;
  byte = block_[byt_++];
  return true;
}

// The span points into the held block, so the next load overwrites it. With byt_ at 1000, asking
// for 100 bytes gives 24.
std::span<const std::uint8_t> ChainReader::take(long most) {
  if (fault_ != ChainFault::None || most <= 0) return {};
  if (byt_ >= kBlockSize && !advance()) return {};
  const long count = std::min<long>(most, kBlockSize - byt_);
  const std::span<const std::uint8_t> bytes(block_.data() + byt_, static_cast<std::size_t>(count));
  byt_ += static_cast<int>(count);
  return bytes;
}

}  // namespace tovix
