#include "floppy/disk_file.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "base/file_lock.h"
#include "floppy/whole_disk.h"

// The size of a block device: only the Linux kernel is asked for it. Elsewhere (the browser's
// file system has no devices) a block device is refused as one whose size cannot be read.
#if defined(__linux__) && __has_include(<linux/fs.h>)
#include <linux/fs.h>
#endif

namespace tovix {
namespace {

bool deviceSize(int fd, std::uint64_t& bytes) {
#ifdef BLKGETSIZE64
  return ::ioctl(fd, BLKGETSIZE64, &bytes) == 0;
#else
  (void)fd;
  (void)bytes;
  errno = ENOTSUP;
  return false;
#endif
}

// Whether the device's write protection is set (a card's lock switch, a loop device made so).
bool deviceReadOnly(int fd) {
#ifdef BLKROGET
  int readOnly = 0;
  return ::ioctl(fd, BLKROGET, &readOnly) == 0 && readOnly != 0;
#else
  (void)fd;
  return false;
#endif
}

// Takes the lock of `fd`, telling `waiting` once, with `name`, when another run holds it.
std::string lockOne(int fd, const std::string& name, bool exclusive, const std::function<void(const std::string&)>& waiting) {
  int error = lockFile(fd, exclusive, false);
  if (error == EWOULDBLOCK) {
    if (waiting) waiting(name);
    while ((error = lockFile(fd, exclusive, true)) == EINTR) {
    }
  }
  return error == 0 ? std::string() : name + ": cannot be locked: " + std::strerror(error);
}

}  // namespace

DiskFile::~DiskFile() {
  if (claim_ >= 0) ::close(claim_);
  if (fd_ >= 0) ::close(fd_);
  if (wholeDisk_ >= 0) ::close(wholeDisk_);
}

DiskFile::DiskFile(DiskFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      claim_(std::exchange(other.claim_, -1)),
      wholeDisk_(std::exchange(other.wholeDisk_, -1)),
      wholeDiskName_(std::move(other.wholeDiskName_)),
      writable_(other.writable_),
      writeProtected_(other.writeProtected_),
      heldBySystem_(other.heldBySystem_),
      kind_(other.kind_),
      bytes_(other.bytes_),
      name_(std::move(other.name_)),
      why_(std::move(other.why_)) {}

DiskFile& DiskFile::operator=(DiskFile&& other) noexcept {
  if (this != &other) {
    if (claim_ >= 0) ::close(claim_);
    if (fd_ >= 0) ::close(fd_);
    if (wholeDisk_ >= 0) ::close(wholeDisk_);
    fd_ = std::exchange(other.fd_, -1);
    claim_ = std::exchange(other.claim_, -1);
    wholeDisk_ = std::exchange(other.wholeDisk_, -1);
    wholeDiskName_ = std::move(other.wholeDiskName_);
    writable_ = other.writable_;
    writeProtected_ = other.writeProtected_;
    heldBySystem_ = other.heldBySystem_;
    kind_ = other.kind_;
    bytes_ = other.bytes_;
    name_ = std::move(other.name_);
    why_ = std::move(other.why_);
  }
  return *this;
}

DiskFile DiskFile::open(const std::string& path, bool devices, Access access) {
  // Without O_NONBLOCK the open of a FIFO waits for a writer that may never come.
  const int mode = access == Access::Write ? O_RDWR : O_RDONLY;
  const int fd = ::open(path.c_str(), mode | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    DiskFile refused;
    refused.name_ = path;
    refused.writeProtected_ = access == Access::Write && (errno == EACCES || errno == EPERM || errno == EROFS);
    refused.why_ = path + ": " + std::strerror(errno);
    return refused;
  }
  DiskFile file = adopt(fd, path, devices);
  file.writable_ = file.isOpen() && access == Access::Write;
  if (file.writable_ && file.kind_ == Kind::BlockDevice && deviceReadOnly(file.fd_)) {
    DiskFile refused;
    refused.name_ = path;
    refused.writeProtected_ = true;
    refused.why_ = path + ": the device is write-protected; nothing was written to it";
    return refused;
  }
  return file;
}

std::string DiskFile::lock(bool exclusive, const std::function<void(const std::string&)>& waiting) {
  if (fd_ < 0) return why_;
  struct stat info {};
  if (kind_ == Kind::BlockDevice && wholeDisk_ < 0 && ::fstat(fd_, &info) == 0) {
    const WholeDisk disk = wholeDiskOf(info.st_rdev);
    if (!disk.node.empty()) wholeDisk_ = openWholeDisk(disk);
    if (wholeDisk_ >= 0) wholeDiskName_ = disk.node;
  }
  // The disk first, then the partition, in every run: two runs never wait on each other.
  if (wholeDisk_ >= 0) {
    if (std::string why = lockOne(wholeDisk_, wholeDiskName_, exclusive, waiting); !why.empty()) return why;
  }
  if (std::string why = lockOne(fd_, name_, exclusive, waiting); !why.empty()) return why;
  if (kind_ != Kind::BlockDevice || !writable_ || claim_ >= 0) return {};
  // The device itself, opened again exclusively: the kernel refuses that while the device or a
  // partition of it is mounted or held by another program that claimed it.
  const std::string self = "/proc/self/fd/" + std::to_string(fd_);
  claim_ = ::open(self.c_str(), O_RDWR | O_EXCL | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (claim_ >= 0) return {};
  heldBySystem_ = errno == EBUSY;
  if (heldBySystem_) return name_ + ": in use by the system (mounted, or a partition of it is); nothing was written to it";
  return name_ + ": cannot be held for writing: " + std::strerror(errno);
}

bool DiskFile::isNamedBy(const std::string& path) const {
  struct stat named {};
  struct stat held {};
  return fd_ >= 0 && ::stat(path.c_str(), &named) == 0 && ::fstat(fd_, &held) == 0 && named.st_dev == held.st_dev &&
         named.st_ino == held.st_ino;
}

DiskFile DiskFile::openIn(int folder, const std::string& name, const std::string& shown) {
  const int fd = ::openat(folder, name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
  if (fd < 0) {
    DiskFile refused;
    refused.name_ = shown;
    refused.why_ = shown + ": " + (errno == ELOOP ? std::string("a link, not followed") : std::strerror(errno));
    return refused;
  }
  return adopt(fd, shown, false);
}

DiskFile DiskFile::adopt(int fd, const std::string& shown, bool devices) {
  DiskFile file;
  file.name_ = shown;
  struct stat info {};
  std::uint64_t deviceBytes = 0;
  if (::fstat(fd, &info) != 0) {
    file.why_ = shown + ": " + std::strerror(errno);
  } else if (S_ISREG(info.st_mode)) {
    file.bytes_ = static_cast<std::uint64_t>(info.st_size);
  } else if (devices && S_ISBLK(info.st_mode) && deviceSize(fd, deviceBytes)) {
    file.kind_ = Kind::BlockDevice;
    file.bytes_ = deviceBytes;
  } else if (devices && S_ISBLK(info.st_mode)) {
    file.why_ = shown + ": its size cannot be read (" + std::strerror(errno) + ")";
  } else {
    file.why_ = shown + (devices ? ": neither a regular file nor a block device" : ": not a regular file");
  }
  // Reads from here on wait for the medium as they should: only the open had to not block.
  const int flags = ::fcntl(fd, F_GETFL);
  if (file.why_.empty() && (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)) {
    file.why_ = shown + ": " + std::strerror(errno);
  }
  if (!file.why_.empty()) {
    ::close(fd);
    return file;
  }
  file.fd_ = fd;
  return file;
}

Status DiskFile::readAt(std::uint64_t at, std::span<std::uint8_t> data) const {
  if (fd_ < 0) return status::kSectorNotFound;
  std::size_t got = 0;
  while (got < data.size() && at < bytes_ && bytes_ - at > got) {
    const std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(data.size() - got, bytes_ - at - got));
    const ssize_t n = ::pread(fd_, data.data() + got, wanted, static_cast<off_t>(at + got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return status::kUncorrectableRead;
    if (n == 0) break;  // a file cut since it was opened
    got += static_cast<std::size_t>(n);
  }
  std::fill(data.begin() + static_cast<std::ptrdiff_t>(got), data.end(), 0);
  return status::kOk;
}

Status DiskFile::writeAt(std::uint64_t at, std::span<const std::uint8_t> data) const {
  if (fd_ < 0 || !writable_) return status::kWriteProtected;
  if (at > bytes_ || data.size() > bytes_ - at) return status::kSectorNotFound;
  std::size_t put = 0;
  while (put < data.size()) {
    const ssize_t n = ::pwrite(fd_, data.data() + put, data.size() - put, static_cast<off_t>(at + put));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return status::kWriteFault;
    put += static_cast<std::size_t>(n);
  }
  return status::kOk;
}

Status DiskFile::sync() const {
  if (fd_ < 0 || !writable_) return status::kOk;
  while (::fdatasync(fd_) != 0) {
    if (errno != EINTR) return status::kWriteFault;
  }
  return status::kOk;
}

}  // namespace tovix
