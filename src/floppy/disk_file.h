// A file or a device that holds a disk, open for reading in place: an image file, a card of a
// SCSI emulator or a drive (a block device) when those are asked for too. Anything else (a FIFO,
// a folder, a terminal) is refused without waiting on it: the open does not block, and what is
// no regular file or block device is never read.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "floppy/status.h"

namespace tovix {

class DiskFile {
 public:
  enum class Kind { RegularFile, BlockDevice };

  DiskFile() = default;
  ~DiskFile();
  DiskFile(DiskFile&& other) noexcept;
  DiskFile& operator=(DiskFile&& other) noexcept;
  DiskFile(const DiskFile&) = delete;
  DiskFile& operator=(const DiskFile&) = delete;

  // `path` as given (a link to it followed); a block device only when `devices` is set.
  static DiskFile open(const std::string& path, bool devices);
  // The regular file `name` in the folder open as `folder`: a link there is not followed.
  // `shown` is how the file is named in why().
  static DiskFile openIn(int folder, const std::string& name, const std::string& shown);

  bool isOpen() const { return fd_ >= 0; }
  // Why it is not open, the name first.
  const std::string& why() const { return why_; }
  const std::string& name() const { return name_; }
  Kind kind() const { return kind_; }
  // Its size: of a file as it was when opened, of a device as the kernel gives it.
  std::uint64_t bytes() const { return bytes_; }

  // Reads `data.size()` bytes from byte `at`: what lies past the end reads as zeros, a failure
  // of the medium is an uncorrectable read.
  Status readAt(std::uint64_t at, std::span<std::uint8_t> data) const;

 private:
  // Takes `fd` (opened without blocking) when it is of a kind asked for, else closes it.
  static DiskFile adopt(int fd, const std::string& shown, bool devices);

  int fd_ = -1;
  Kind kind_ = Kind::RegularFile;
  std::uint64_t bytes_ = 0;
  std::string name_;
  std::string why_;
};

}  // namespace tovix
