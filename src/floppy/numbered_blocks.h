// The face a file system sees of a disk: blocks of one size numbered from 0, read and written
// whole by number: 1024 bytes on a floppy, 8192 on a hard disk or a CD image. Cylinders, heads
// and sectors stay behind it, in the floppy's block device (floppy/block_device.h); a raw image,
// a device or a CD image of 2352-byte sectors can stand behind it as well. A partition is a
// start and a size over it (floppy/partition.h). Every call answers a diskette status code as
// the drives do: kSectorNotFound past the end, kUncorrectableRead when the medium fails.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "floppy/status.h"

namespace tovix {

// What looking for a medium's blocks found: the blocks, none that this tool reads (a disk of
// other sectors), or a failure with the status that said so.
struct BlocksFound {
  enum class Outcome { Found, NoBlocks, Unreadable };
  Outcome outcome = Outcome::Found;
  Status status = status::kOk;
};

class NumberedBlocks {
 public:
  virtual ~NumberedBlocks() = default;

  // Asked before the first transfer: a floppy finds its density here, and with it its blocks.
  // Bytes in memory or a file are there as they are.
  virtual BlocksFound find() { return {}; }
  virtual int blockBytes() const = 0;
  // The blocks the disk holds; a partial block at its end counts, read with zeros behind it
  // (and never written, as not found: the bytes of it past the end would be lost).
  virtual std::uint32_t blockCount() const = 0;
  // The bytes the disk holds: its blocks, fewer where the last is cut short.
  virtual std::uint64_t bytesHeld() const { return std::uint64_t{blockCount()} * static_cast<std::uint64_t>(blockBytes()); }
  // `data` holds whole blocks from `block` on. A read that fails in part still reads the rest,
  // so that as much as can be read is there, and answers the first failure; a write stops at
  // its first failure. A disk that is only read answers a write as write-protected.
  virtual Status read(std::uint32_t block, std::span<std::uint8_t> data) = 0;
  virtual Status write(std::uint32_t, std::span<const std::uint8_t>) { return status::kWriteProtected; }
  // Makes every write so far reach the medium before any write after it: what is written after
  // may rely on it. A disk whose writes all land at once, at the flush, needs nothing here.
  virtual Status sync() { return status::kOk; }
  // Makes every write reach the medium; a failure here is a failed write.
  virtual Status flush() { return status::kOk; }
  // Whether each write lands on the medium where it lies as it is made (a device, a disk at an
  // offset into its file), so that a run cut short leaves the writes it made so far; not when
  // the disk is published whole at the flush, or changes only in memory.
  virtual bool writesInPlace() const { return false; }
};

// The blocks of `blockBytes` that `bytes` fill, a partial one at the end counted; at most the
// largest block number.
std::uint32_t wholeBlocks(std::uint64_t bytes, int blockBytes);

// A read of several whole blocks from `block` on, one at a time through `one`: a block past
// `blockCount` is not found, and one that fails leaves the others still read, the first failure
// answered. Data that are not whole blocks are refused.
template <typename ReadOne>
Status eachBlock(std::uint32_t block, std::span<std::uint8_t> data, int blockBytes, std::uint32_t blockCount,
                 ReadOne one) {
  const auto size = static_cast<std::size_t>(blockBytes);
  if (data.empty() || data.size() % size != 0) return status::kSectorNotFound;
  Status result = status::kOk;
  for (std::size_t k = 0; k < data.size() / size; ++k) {
    const std::uint64_t b = static_cast<std::uint64_t>(block) + k;
    const Status st = b < blockCount ? one(static_cast<std::uint32_t>(b), data.subspan(k * size, size)) : status::kSectorNotFound;
    if (result == status::kOk) result = st;
  }
  return result;
}

// A read of several whole blocks as eachBlock makes it, made as one transfer through `all` when
// every block lies within the disk: only a transfer that fails is made again one block at a
// time, so that a block that fails still leaves the others read and its failure answered.
template <typename ReadAll, typename ReadOne>
Status blocksAtOnce(std::uint32_t block, std::span<std::uint8_t> data, int blockBytes, std::uint32_t blockCount,
                    ReadAll all, ReadOne one) {
  const auto size = static_cast<std::size_t>(blockBytes);
  const bool inside = !data.empty() && data.size() % size == 0 && block < blockCount && data.size() / size <= blockCount - block;
  if (inside && all(data) == status::kOk) return status::kOk;
  return eachBlock(block, data, blockBytes, blockCount, one);
}

// Bytes held by the caller, which must outlive it. Blocks from `bytes.size()` up to
// `blockCount` read as zeros: a disk whose blank end is not stored, as the fuzzer gives one.
class MemoryBlocks : public NumberedBlocks {
 public:
  MemoryBlocks(std::span<const std::uint8_t> bytes, int blockBytes);
  MemoryBlocks(std::span<const std::uint8_t> bytes, int blockBytes, std::uint32_t blockCount);

  int blockBytes() const override { return blockBytes_; }
  std::uint32_t blockCount() const override { return blockCount_; }
  Status read(std::uint32_t block, std::span<std::uint8_t> data) override;

 private:
  Status readOne(std::uint32_t block, std::span<std::uint8_t> data) const;

  std::span<const std::uint8_t> bytes_;
  int blockBytes_;
  std::uint32_t blockCount_;
};

// A regular file read in place, the blocks of a read in one transfer. A path that is no regular file is refused
// without waiting on it: a FIFO is opened without blocking and never read.
class FileBlocks : public NumberedBlocks {
 public:
  FileBlocks(const std::string& path, int blockBytes);
  ~FileBlocks() override;
  FileBlocks(const FileBlocks&) = delete;
  FileBlocks& operator=(const FileBlocks&) = delete;

  // Whether the file is open; when not, why() says why.
  bool isOpen() const { return fd_ >= 0; }
  const std::string& why() const { return why_; }
  // The file's size when it was opened.
  std::uint64_t bytes() const { return bytes_; }

  int blockBytes() const override { return blockBytes_; }
  std::uint32_t blockCount() const override { return blockCount_; }
  std::uint64_t bytesHeld() const override { return bytes_; }
  Status read(std::uint32_t block, std::span<std::uint8_t> data) override;

 private:
  Status readOne(std::uint32_t block, std::span<std::uint8_t> data) const;

  int fd_ = -1;
  int blockBytes_;
  std::uint64_t bytes_ = 0;
  std::uint32_t blockCount_ = 0;
  std::string why_;
};

}  // namespace tovix
