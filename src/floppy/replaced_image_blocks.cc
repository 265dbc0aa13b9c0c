#include "floppy/replaced_image_blocks.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "base/file_lock.h"

namespace tovix {
namespace {

bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

}  // namespace

ReplacedImageBlocks::ReplacedImageBlocks(const std::string& path, int blockBytes,
                                         std::function<void(const std::string&)> waiting)
    : path_(path), waiting_(std::move(waiting)), blockBytes_(blockBytes) {
  if (!openLocked()) return;
  struct stat info {};
  if (::fstat(fd_, &info) != 0) {
    why_ = path_ + ": " + std::strerror(errno);
    ::close(fd_);
    fd_ = -1;
    return;
  }
  bytes_ = static_cast<std::uint64_t>(info.st_size);
  const auto size = static_cast<std::uint64_t>(blockBytes_);
  blockCount_ = static_cast<std::uint32_t>(std::min<std::uint64_t>((bytes_ + size - 1) / size, UINT32_MAX));
  written_.assign(blockCount_, false);
}

ReplacedImageBlocks::~ReplacedImageBlocks() {
  replaced_.reset();  // an image not published is dropped, the old one kept
  if (newFd_ >= 0) ::close(newFd_);
  if (fd_ >= 0) ::close(fd_);
}

// The image locked for this run alone; a run that put a new image in place while this one
// waited leaves the lock on the old file, and the new one is opened and locked again.
bool ReplacedImageBlocks::openLocked() {
  bool told = false;
  for (;;) {
    struct stat named {};
    if (::stat(path_.c_str(), &named) != 0) {
      why_ = path_ + ": " + std::strerror(errno);
      return false;
    }
    if (!S_ISREG(named.st_mode)) {
      why_ = path_ + ": " + notRegularText(named.st_mode);
      return false;
    }
    // Some file systems give an exclusive lock only on a file open for writing.
    fd_ = ::open(path_.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd_ < 0) {
      writeProtected_ = errno == EACCES || errno == EPERM || errno == EROFS;
      why_ = path_ + ": " + std::strerror(errno);
      return false;
    }
    struct stat held {};
    if (::fstat(fd_, &held) != 0 || !S_ISREG(held.st_mode)) {
      why_ = path_ + ": " + notRegularText(held.st_mode);
      ::close(fd_);
      fd_ = -1;
      return false;
    }
    int error = lockFile(fd_, true, false);
    if (error == EWOULDBLOCK) {
      if (!told && waiting_) waiting_(path_);
      told = true;
      while ((error = lockFile(fd_, true, true)) == EINTR) {
      }
    }
    if (error != 0) {
      why_ = path_ + ": cannot be locked: " + std::strerror(error);
      ::close(fd_);
      fd_ = -1;
      return false;
    }
    struct stat now {};
    if (::fstat(fd_, &held) == 0 && ::stat(path_.c_str(), &now) == 0 && sameFile(held, now)) return true;
    ::close(fd_);
    fd_ = -1;
  }
}

Status ReplacedImageBlocks::readOne(std::uint32_t block, std::span<std::uint8_t> data) const {
  const bool fresh = block < written_.size() && written_[block] && newFd_ >= 0;
  const int from = fresh ? newFd_ : fd_;
  const std::uint64_t at = static_cast<std::uint64_t>(block) * static_cast<std::uint64_t>(blockBytes_);
  std::fill(data.begin(), data.end(), 0);
  std::size_t done = 0;
  while (done < data.size()) {
    const ssize_t got = ::pread(from, data.data() + done, data.size() - done, static_cast<off_t>(at + done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return status::kUncorrectableRead;
    if (got == 0) break;  // past the end: zeros
    done += static_cast<std::size_t>(got);
  }
  return status::kOk;
}

Status ReplacedImageBlocks::read(std::uint32_t block, std::span<std::uint8_t> data) {
  const auto size = static_cast<std::size_t>(blockBytes_);
  if (fd_ < 0 || data.size() % size != 0 || block + data.size() / size > blockCount_) return status::kSectorNotFound;
  Status first = status::kOk;
  for (std::size_t k = 0; k < data.size() / size; ++k) {
    const Status st = readOne(block + static_cast<std::uint32_t>(k), data.subspan(k * size, size));
    if (first == status::kOk) first = st;
  }
  return first;
}

Status ReplacedImageBlocks::write(std::uint32_t block, std::span<const std::uint8_t> data) {
  const auto size = static_cast<std::size_t>(blockBytes_);
  if (fd_ < 0 || published_ || data.size() % size != 0 || block + data.size() / size > blockCount_) {
    return status::kSectorNotFound;
  }
  // The last block of an image that ends within it is not written: the bytes of it past the end
  // would be lost.
  const std::uint64_t at = static_cast<std::uint64_t>(block) * size;
  if (data.size() > bytes_ - at) return status::kSectorNotFound;
  const std::size_t count = data.size();
  if (!replaced_) {
    replaced_ = std::make_unique<ReplacedFile>(path_, ".tovix-image-", ReplacedFile::Fallback::None);
    if (!replaced_->created()) return status::kWriteProtected;
    newFd_ = replaced_->duplicate();
    if (newFd_ < 0) return status::kWriteFault;
  }
  if (!replaced_->putAt(data.first(count), static_cast<off_t>(at))) return status::kWriteFault;
  for (std::size_t k = 0; k < data.size() / size; ++k) written_[block + k] = true;
  return status::kOk;
}

Status ReplacedImageBlocks::flush() {
  if (!replaced_ || published_) return status::kOk;
  // Every run of blocks not written, from the old image.
  const auto size = static_cast<std::uint64_t>(blockBytes_);
  for (std::uint32_t b = 0; b < blockCount_;) {
    if (written_[b]) {
      ++b;
      continue;
    }
    std::uint32_t end = b;
    while (end < blockCount_ && !written_[end]) ++end;
    const std::uint64_t from = b * size;
    const std::uint64_t to = std::min<std::uint64_t>(end * size, bytes_);
    if (!replaced_->copyAt(fd_, static_cast<off_t>(from), static_cast<std::size_t>(to - from))) return status::kWriteFault;
    b = end;
  }
  if (newFd_ >= 0) ::close(newFd_);
  newFd_ = -1;
  if (!replaced_->commit(true)) return status::kWriteFault;
  published_ = true;
  lockPublished();
  return status::kOk;
}

// The new image keeps the lock for the rest of the run, where no other run took it first.
void ReplacedImageBlocks::lockPublished() {
  const int fd = ::open(path_.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return;
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || lockFile(fd, true, false) != 0) {
    ::close(fd);
    return;
  }
  ::close(fd_);
  fd_ = fd;
}

}  // namespace tovix
