#include "volume/file_writer.h"

#include <algorithm>

#include "volume/volume.h"

namespace tovix {

FileWriter::FileWriter(Volume& volume, int first)
    : volume_(volume), block_(static_cast<std::size_t>(volume.layout().blockBytes)), held_(first) {
  if (first < 0) status_ = status::kWriteFault;  // no free block: the room was not counted
}

long FileWriter::put(std::span<const std::uint8_t> bytes) {
  if (status_ != status::kOk) return -1;
  if (bytes.empty()) return 0;
  // The next block is taken only for a byte that needs it: a file of whole blocks ends in its
  // last full block.
  const int size = static_cast<int>(block_.size());
  if (at_ == size && !step()) return -1;
  const auto count = static_cast<long>(std::min<std::size_t>(bytes.size(), static_cast<std::size_t>(size - at_)));
  std::copy_n(bytes.begin(), count, block_.begin() + at_);
  at_ += static_cast<int>(count);
  if (at_ == size && !write()) return -1;
  return count;
}

bool FileWriter::finish() {
  if (status_ != status::kOk) return false;
  volume_.setMapEntry(held_, volume_.layout().endMark);
  // A full block went to the disk as it filled.
  return blockFull() || write();
}

bool FileWriter::write() {
  status_ = volume_.writeBlock(held_, block_);
  return status_ == status::kOk;
}

bool FileWriter::step() {
  const int filled = held_;
  const int next = volume_.nextFreeBlock(filled + 1);
  if (next < 0) {  // the room was counted first; this cannot happen
    status_ = status::kWriteFault;
    return false;
  }
  at_ = 0;
  held_ = next;
  volume_.setMapEntry(filled, static_cast<std::uint16_t>(next));
  return true;
}

}  // namespace tovix
