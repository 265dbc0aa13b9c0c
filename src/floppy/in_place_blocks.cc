/*
 * Maps numbered blocks onto byte ranges of an open file: block b starts at offset_ + b *
 * blockBytes_. The constructor settles whether a disk can start at that offset; once why_ holds a
 * reason, reads answer not found and writes answer write-protected. Writes go straight to the file
 * as one run.
 */
#include "floppy/in_place_blocks.h"

#include <algorithm>
#include <utility>

#include "base/text_format.h"

namespace tovix {

std::string offsetProblem(const DiskFile& file, std::uint64_t offsetBytes) {
  if (!file.isOpen()) return file.why();
  if (offsetBytes < file.bytes()) return {};
  if (file.bytes() == 0) return file.name() + (file.kind() == DiskFile::Kind::BlockDevice ? ": holds no medium" : ": empty");
  return format("%s: the disk cannot start at byte %llu, since it holds %llu bytes", file.name().c_str(),
                static_cast<unsigned long long>(offsetBytes), static_cast<unsigned long long>(file.bytes()));
}

InPlaceBlocks::InPlaceBlocks(DiskFile file, int blockBytes, std::uint64_t offsetBytes)
    : file_(std::move(file)), blockBytes_(std::max(blockBytes, 1)), offset_(offsetBytes) {
  // Asks file_, since the parameter has been moved from. An empty answer also means offset_ is
  // below the file's size, so the subtraction below cannot wrap.
  why_ = offsetProblem(file_, offset_);
  if (!why_.empty()) return;
  blockCount_ = wholeBlocks(file_.bytes() - offset_, blockBytes_);
}

Status InPlaceBlocks::read(std::uint32_t block, std::span<std::uint8_t> data) {
  if (!isOpen()) return status::kSectorNotFound;
  const auto size = static_cast<std::uint64_t>(blockBytes_);
  // The 64-bit size keeps the product from wrapping: block 3,000,000 of 2048 bytes starts past 4
  // GB.
  const auto at = [this, size](std::uint32_t b, std::span<std::uint8_t> bytes) { return file_.readAt(offset_ + b * size, bytes); };
  return blocksAtOnce(block, data, blockBytes_, blockCount_, [&](std::span<std::uint8_t> all) { return at(block, all); }, at);
}

Status InPlaceBlocks::write(std::uint32_t block, std::span<const std::uint8_t> data) {
  if (!isOpen() || !file_.writable()) return status::kWriteProtected;
  const auto size = static_cast<std::size_t>(blockBytes_);
  // Testing block first keeps blockCount_ - block from wrapping. With 10 blocks, 3 blocks from
  // block 8 are refused, as only 2 remain.
  if (data.empty() || data.size() % size != 0 || block > blockCount_ || data.size() / size > blockCount_ - block) {
    return status::kSectorNotFound;
  }
  // A partial last block takes no write: the bytes of it past the end would be lost unsaid.
  const std::uint64_t at = offset_ + static_cast<std::uint64_t>(block) * size;
  if (data.size() > file_.bytes() - at) return status::kSectorNotFound;
  return file_.writeAt(at, data);
}

}  // namespace tovix
