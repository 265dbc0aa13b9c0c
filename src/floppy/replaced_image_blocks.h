// The blocks of a hard-disk image file that a job writes: the image is locked for the run
// (exclusive, as a floppy image a job writes), read in place, and its new version is made beside
// it, the blocks written put in and every other byte copied from the old image, then renamed
// over it at the flush. A job that fails before leaves the image as it was. Copying the
// unchanged bytes costs a pass over the image (up to 512 MB on the largest disk); the kernel
// copies them where the file system can, and a run stopped midway leaves the old image whole.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/replaced_file.h"
#include "floppy/numbered_blocks.h"

namespace tovix {

class ReplacedImageBlocks final : public NumberedBlocks {
 public:
  // `waiting` is called once, with the image's name, when another run holds the image.
  ReplacedImageBlocks(const std::string& path, int blockBytes, std::function<void(const std::string&)> waiting = {});
  ~ReplacedImageBlocks() override;
  ReplacedImageBlocks(const ReplacedImageBlocks&) = delete;
  ReplacedImageBlocks& operator=(const ReplacedImageBlocks&) = delete;

  // Whether the image is open and locked; when not, why() says why.
  bool isOpen() const { return fd_ >= 0; }
  const std::string& why() const { return why_; }
  // Not open because the run may not write the image (its permission, a file system mounted
  // read-only).
  bool writeProtected() const { return writeProtected_; }

  int blockBytes() const override { return blockBytes_; }
  std::uint32_t blockCount() const override { return blockCount_; }
  std::uint64_t bytesHeld() const override { return bytes_; }
  Status read(std::uint32_t block, std::span<std::uint8_t> data) override;
  Status write(std::uint32_t block, std::span<const std::uint8_t> data) override;
  // Copies the unwritten bytes, syncs and renames: the new image is in place, or the old one.
  Status flush() override;

 private:
  bool openLocked();
  Status readOne(std::uint32_t block, std::span<std::uint8_t> data) const;
  void lockPublished();

  std::string path_;
  std::function<void(const std::string&)> waiting_;
  int fd_ = -1;       // the image as it was, locked
  int newFd_ = -1;    // the new version, for reads of the blocks written
  int blockBytes_;
  std::uint64_t bytes_ = 0;
  std::uint32_t blockCount_ = 0;
  std::unique_ptr<ReplacedFile> replaced_;
  std::vector<bool> written_;
  bool published_ = false;
  std::string why_;
  bool writeProtected_ = false;
};

}  // namespace tovix
