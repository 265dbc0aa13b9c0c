// The blocks of an image file made anew: a disk of a given size whose every block is zero but
// the blocks a job writes, published whole at the flush under a temporary name and renamed over
// the name (a file there before is replaced only then; a job that fails leaves it as it was).
// The name is held for the run: a file there is locked exclusively, as a floppy image a job
// writes, and a name with no file by its name lock (base/name_lock.h). Only the blocks written
// are held in memory; the blocks never written become holes of the new file.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "base/name_lock.h"
#include "floppy/numbered_blocks.h"

namespace tovix {

class NewImageBlocks final : public NumberedBlocks {
 public:
  // `waiting` is called once, with the image's name, when another run holds the name.
  NewImageBlocks(const std::string& path, int blockBytes, std::uint32_t blockCount,
                 std::function<void(const std::string&)> waiting = {});
  ~NewImageBlocks() override;
  NewImageBlocks(const NewImageBlocks&) = delete;
  NewImageBlocks& operator=(const NewImageBlocks&) = delete;

  // Whether the name is held; when not, why() says why (and after a flush that failed).
  bool isOpen() const { return held_; }
  const std::string& why() const { return why_; }

  // The file that is there now, which the flush replaces: whether there is one, its size, and
  // `data.size()` of its bytes from `at` (zeros past its end). False when it does not read.
  bool existing() const { return oldFd_ >= 0; }
  std::uint64_t existingBytes() const { return oldBytes_; }
  bool readExisting(std::uint64_t at, std::span<std::uint8_t> data) const;

  int blockBytes() const override { return blockBytes_; }
  std::uint32_t blockCount() const override { return blockCount_; }
  Status read(std::uint32_t block, std::span<std::uint8_t> data) override;
  Status write(std::uint32_t block, std::span<const std::uint8_t> data) override;
  // Writes the new image beside the name, syncs it and renames it over the name.
  Status flush() override;

 private:
  bool holdName();

  std::string path_;
  std::function<void(const std::string&)> waiting_;
  int blockBytes_;
  std::uint32_t blockCount_;
  int oldFd_ = -1;  // the file there, locked
  std::uint64_t oldBytes_ = 0;
  NameLock name_;   // the name, when no file is there
  bool held_ = false;
  bool published_ = false;
  std::map<std::uint32_t, std::vector<std::uint8_t>> written_;
  std::string why_;
};

}  // namespace tovix
