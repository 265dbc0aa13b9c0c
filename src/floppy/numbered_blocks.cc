/*
 * Serves bytes in memory or in a regular file as numbered blocks, with zeros filling whatever the
 * source does not hold. wholeBlocks turns a byte size into a block count, and both read methods
 * leave the range checks to the shared templates, so each readOne relies on being called only for
 * blocks below that count.
 */
#include "floppy/numbered_blocks.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

namespace tovix {
// 2500 bytes in blocks of 1024 give 2 whole blocks and a remainder, so 3. Adding the one after the
// division cannot overflow, as rounding the byte count up first could.
std::uint32_t wholeBlocks(std::uint64_t bytes, int blockBytes) {
  if (blockBytes <= 0) return 0;
  const std::uint64_t size = static_cast<std::uint64_t>(blockBytes);
  const std::uint64_t blocks = bytes / size + (bytes % size != 0 ? 1 : 0);
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(blocks, std::numeric_limits<std::uint32_t>::max()));
}

// The count is taken from the size as given, so a size of 0 or less leaves a disk of no blocks.
MemoryBlocks::MemoryBlocks(std::span<const std::uint8_t> bytes, int blockBytes)
    : MemoryBlocks(bytes, blockBytes, wholeBlocks(bytes.size(), blockBytes)) {}

MemoryBlocks::MemoryBlocks(std::span<const std::uint8_t> bytes, int blockBytes, std::uint32_t blockCount)
    : bytes_(bytes), blockBytes_(std::max(blockBytes, 1)), blockCount_(blockCount) {}

Status MemoryBlocks::read(std::uint32_t first, std::span<std::uint8_t> blocks) {
  return eachBlock(first, blocks, blockBytes_, blockCount_, [this](std::uint32_t block, std::span<std::uint8_t> data) {
    return readOne(block, data);
  });
}

Status MemoryBlocks::readOne(std::uint32_t block, std::span<std::uint8_t> data) const {
  const auto size = static_cast<std::size_t>(blockBytes_);
  const std::uint64_t at = static_cast<std::uint64_t>(block) * size;
  // Of 2500 bytes, block 2 starts at 2048 and holds 452, with 572 zeros after them. A block wholly
  // past the bytes holds 0; testing that first keeps the subtraction from wrapping.
  const std::size_t held = at < bytes_.size() ? std::min<std::size_t>(size, bytes_.size() - at) : 0;
  if (held > 0) std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(at), held, data.begin());
  std::fill(data.begin() + static_cast<std::ptrdiff_t>(held), data.begin() + static_cast<std::ptrdiff_t>(size), 0);
  return status::kOk;
}

FileBlocks::FileBlocks(const std::string& path, int blockBytes) : blockBytes_(std::max(blockBytes, 1)) {
  // Without O_NONBLOCK the open of a FIFO waits for a writer that may never come.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    why_ = path + ": " + std::strerror(errno);
    return;
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    why_ = path + ": not a regular file";
    ::close(fd);
    return;
  }
  // Set only once the checks have passed, so a refused path leaves isOpen false and nothing for
  // the destructor to close.
  fd_ = fd;
  bytes_ = static_cast<std::uint64_t>(info.st_size);
  blockCount_ = wholeBlocks(bytes_, blockBytes_);
}

FileBlocks::~FileBlocks() {
  if (fd_ >= 0) ::close(fd_);
}

Status FileBlocks::read(std::uint32_t first, std::span<std::uint8_t> blocks) {
  if (fd_ < 0) return status::kSectorNotFound;
  const auto one = [this](std::uint32_t block, std::span<std::uint8_t> data) { return readOne(block, data); };
  // The same readOne serves both ways, since it takes its length from the span and not from the
  // block size.
  return blocksAtOnce(first, blocks, blockBytes_, blockCount_, [&](std::span<std::uint8_t> all) { return one(first, all); }, one);
}

// The blocks `data` holds from `block` on, read as they lie in the file.
Status FileBlocks::readOne(std::uint32_t block, std::span<std::uint8_t> data) const {
  const std::size_t size = data.size();
  const std::uint64_t at = static_cast<std::uint64_t>(block) * static_cast<std::uint64_t>(blockBytes_);
  std::size_t got = 0;
  while (got < size) {
    const ssize_t n = ::pread(fd_, data.data() + got, size - got, static_cast<off_t>(at + got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return status::kUncorrectableRead;
    if (n == 0) break;  // the partial block at the end, or a file cut since it was opened
    got += static_cast<std::size_t>(n);
  }
  std::fill(data.begin() + static_cast<std::ptrdiff_t>(got), data.begin() + static_cast<std::ptrdiff_t>(size), 0);
  return status::kOk;
}

}  // namespace tovix
