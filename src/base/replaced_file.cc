#include "base/replaced_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace tovix {
std::string directoryOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

namespace {

// A rename replaces the file a link names, not the link.
std::string resolvedPath(const std::string& path) {
  char* real = ::realpath(path.c_str(), nullptr);
  if (real == nullptr) return path;
  std::string file(real);
  std::free(real);
  return file;
}

mode_t newFileMode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

}  // namespace

bool namesOneFile(const std::string& a, const std::string& b) {
  struct stat first {};
  struct stat second {};
  return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 && first.st_dev == second.st_dev &&
         first.st_ino == second.st_ino;
}

ReplacedFile::ReplacedFile(const std::string& path, const char* tempPrefix, Fallback fallback)
    : target_(resolvedPath(path)) {
  struct stat info {};
  const bool exists = ::stat(target_.c_str(), &info) == 0;
  if (!exists || S_ISREG(info.st_mode)) {
    std::string temp = directoryOf(target_) + "/" + tempPrefix + "XXXXXX";
    fd_ = ::mkstemp(temp.data());
    if (fd_ >= 0) {
      temp_ = temp;
      if (::fchmod(fd_, exists ? info.st_mode & 07777 : newFileMode()) != 0) error_ = errno;
      return;
    }
    error_ = errno;
  }
  if (fallback == Fallback::InPlace) {
    fd_ = ::open(target_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    error_ = fd_ < 0 ? errno : 0;
  }
}

ReplacedFile::~ReplacedFile() {
  if (fd_ >= 0) {
    ::close(fd_);
    discard();
  }
}

bool ReplacedFile::writeAll(std::span<const std::uint8_t> bytes) {
  std::size_t done = 0;
  while (done < bytes.size() && error_ == 0) {
    const ssize_t put = ::write(fd_, bytes.data() + done, bytes.size() - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      error_ = put < 0 ? errno : EIO;
      return false;
    }
    done += static_cast<std::size_t>(put);
  }
  return error_ == 0;
}

void ReplacedFile::drain() {
  writeAll(pending_);
  pending_.clear();
}

void ReplacedFile::put(std::span<const std::uint8_t> bytes) {
  if (pending_.size() + bytes.size() < kPending) {
    pending_.insert(pending_.end(), bytes.begin(), bytes.end());
    return;
  }
  drain();
  writeAll(bytes);
}

void ReplacedFile::discard() {
  if (!temp_.empty()) ::unlink(temp_.c_str());
}

bool ReplacedFile::commit(bool sync) {
  drain();
  if (error_ == 0 && sync && ::fdatasync(fd_) != 0) error_ = errno;
  if (::close(fd_) != 0 && error_ == 0) error_ = errno;
  fd_ = -1;
  if (error_ == 0 && !temp_.empty() && ::rename(temp_.c_str(), target_.c_str()) != 0) error_ = errno;
  if (error_ != 0) {
    discard();
    return false;
  }
  // The folder is not synced: should the power fail before it reaches the disk, the old file is
  // still there, whole, which is all the rename has to promise.
  return true;
}

}  // namespace tovix
