#include "floppy/in_place_blocks.h"

#include <algorithm>
#include <limits>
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
  why_ = offsetProblem(file_, offset_);
  if (!why_.empty()) return;
  const std::uint64_t bytes = file_.bytes() - offset_;
  const auto size = static_cast<std::uint64_t>(blockBytes_);
  const std::uint64_t blocks = bytes / size + (bytes % size != 0 ? 1 : 0);
  blockCount_ = static_cast<std::uint32_t>(std::min<std::uint64_t>(blocks, std::numeric_limits<std::uint32_t>::max()));
}

Status InPlaceBlocks::read(std::uint32_t block, std::span<std::uint8_t> data) {
  const auto size = static_cast<std::size_t>(blockBytes_);
  if (!isOpen() || data.empty() || data.size() % size != 0) return status::kSectorNotFound;
  Status result = status::kOk;
  // Block by block, so that a block that fails, or lies past the end, leaves the others read.
  for (std::size_t k = 0; k < data.size() / size; ++k) {
    const std::uint64_t b = static_cast<std::uint64_t>(block) + k;
    const Status st = b < blockCount_ ? file_.readAt(offset_ + b * size, data.subspan(k * size, size))
                                      : status::kSectorNotFound;
    if (result == status::kOk) result = st;
  }
  return result;
}

}  // namespace tovix
