// A file or a device that holds a disk, open for reading in place (or for writing in place, when
// asked): an image file, a card of a SCSI emulator or a drive (a block device) when those are
// asked for too. Anything else (a FIFO, a folder, a terminal) is refused without waiting on it:
// the open does not block, and what is no regular file or block device is never read.
#pragma once

#include <cstdint>
#include <functional>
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

  enum class Access { Read, Write };

  // `path` as given (a link to it followed); a block device only when `devices` is set. Open for
  // writing, it is still read the same way; nothing is written before writeAt.
  static DiskFile open(const std::string& path, bool devices, Access access = Access::Read);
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

  bool writable() const { return writable_; }
  // Not open because it is write-protected: opened for writing, a file the run may not write (its
  // permission, a file system mounted read-only) or a device set read-only.
  bool writeProtected() const { return writeProtected_; }
  // Not locked because the system holds the device for writing: it, or a partition of it, is
  // mounted or claimed by another program.
  bool heldBySystem() const { return heldBySystem_; }
  // Whether `path` names this very file still (a run that published a new image by rename while
  // this one waited for its lock leaves this one the old file).
  bool isNamedBy(const std::string& path) const;

  // One run at a time: a shared lock for a run that reads, an exclusive one for a run that
  // writes, held until the file is closed. `waiting` is called once, with the name, when another
  // run holds it. A partition of a disk takes the same lock of the whole disk's device first, so
  // that runs on the disk and on its partitions hold each other off (where its node is found, a
  // block device of that number). A device written is also claimed from the system: one that is
  // mounted, or whose partition is, is refused. Empty when held, else why not.
  std::string lock(bool exclusive, const std::function<void(const std::string&)>& waiting);

  // Reads `data.size()` bytes from byte `at`: what lies past the end reads as zeros, a failure
  // of the medium is an uncorrectable read.
  Status readAt(std::uint64_t at, std::span<std::uint8_t> data) const;
  // Writes `data` at byte `at`, which with its bytes must lie within the file: a write fault
  // when the medium fails, write-protected when not open for writing.
  Status writeAt(std::uint64_t at, std::span<const std::uint8_t> data) const;
  // Waits until every write made so far is on the medium (the device's own cache emptied too).
  Status sync() const;

 private:
  // Takes `fd` (opened without blocking) when it is of a kind asked for, else closes it.
  static DiskFile adopt(int fd, const std::string& shown, bool devices);

  int fd_ = -1;
  int claim_ = -1;  // a device written: held open exclusively
  int wholeDisk_ = -1;  // of a partition, its disk's device, locked before the partition
  std::string wholeDiskName_;
  bool writable_ = false;
  bool writeProtected_ = false;
  bool heldBySystem_ = false;
  Kind kind_ = Kind::RegularFile;
  std::uint64_t bytes_ = 0;
  std::string name_;
  std::string why_;
};

}  // namespace tovix
