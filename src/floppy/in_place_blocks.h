// Blocks of one size over a disk file or a block device, read in place: a plain image (a hard
// disk's, or a CD's of 2048-byte sectors, which are the blocks themselves), a card of a SCSI
// emulator, or either with the disk starting `offsetBytes` into it (a card's second disk, an
// image behind a header). A partial block at the end reads with zeros behind it.
//
// Over a file opened for writing, a block written goes where it lies at once (a device cannot be
// renamed over); a partial last block is not written, as not found, since the bytes of it that
// the disk does not hold would be lost. sync() and flush() wait until the writes are on the
// medium. Over a file opened only for reading, a write is answered
// as write-protected.
#pragma once

#include <cstdint>
#include <string>

#include "floppy/disk_file.h"
#include "floppy/numbered_blocks.h"

namespace tovix {

class InPlaceBlocks : public NumberedBlocks {
 public:
  // An offset at or past the end of the file leaves it not open, with why().
  InPlaceBlocks(DiskFile file, int blockBytes, std::uint64_t offsetBytes = 0);

  bool isOpen() const { return why_.empty(); }
  const std::string& why() const { return why_; }
  const DiskFile& file() const { return file_; }

  int blockBytes() const override { return blockBytes_; }
  std::uint32_t blockCount() const override { return blockCount_; }
  std::uint64_t bytesHeld() const override { return isOpen() ? file_.bytes() - offset_ : 0; }
  Status read(std::uint32_t block, std::span<std::uint8_t> data) override;
  Status write(std::uint32_t block, std::span<const std::uint8_t> data) override;
  Status sync() override { return file_.sync(); }
  Status flush() override { return file_.sync(); }
  bool writesInPlace() const override { return file_.writable(); }

 private:
  DiskFile file_;
  int blockBytes_;
  std::uint64_t offset_;
  std::uint32_t blockCount_ = 0;
  std::string why_;
};

// Why a disk cannot start `offsetBytes` into `file`, or empty when it can: the offset must
// leave at least one byte of it, and an empty file or a drive without its medium holds none.
std::string offsetProblem(const DiskFile& file, std::uint64_t offsetBytes);

}  // namespace tovix
