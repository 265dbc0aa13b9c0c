// A disk as numbered blocks of one size: block N of 8192 bytes on a hard disk or a CD image. The
// hard-disk structures read through this face and nothing else, so that a raw image, a device
// or a CD image of 2352-byte sectors can stand behind it. A read answers a diskette status code
// as the drives do: kSectorNotFound past the end, kUncorrectableRead when the medium fails.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "floppy/status.h"

namespace tovix {

class NumberedBlocks {
 public:
  virtual ~NumberedBlocks() = default;
  virtual int blockBytes() const = 0;
  // The blocks the disk holds; a partial block at its end counts, read with zeros behind it.
  virtual std::uint32_t blockCount() const = 0;
  // `data` holds blockBytes() bytes.
  virtual Status read(std::uint32_t block, std::span<std::uint8_t> data) = 0;
};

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
  std::span<const std::uint8_t> bytes_;
  int blockBytes_;
  std::uint32_t blockCount_;
};

// A regular file read in place, one block a read. A path that is no regular file is refused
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

  int blockBytes() const override { return blockBytes_; }
  std::uint32_t blockCount() const override { return blockCount_; }
  Status read(std::uint32_t block, std::span<std::uint8_t> data) override;

 private:
  int fd_ = -1;
  int blockBytes_;
  std::uint64_t bytes_ = 0;
  std::uint32_t blockCount_ = 0;
  std::string why_;
};

}  // namespace tovix
