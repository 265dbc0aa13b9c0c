#include "base/replaced_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "base/file_lock.h"
#include "base/path_names.h"
#include "base/temp_files.h"

namespace tovix {
std::string directoryOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string nameOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

int openFolder(const std::string& path) {
#if defined(O_PATH) && defined(__linux__)
  constexpr int kAccess = O_PATH;
#else
  constexpr int kAccess = O_RDONLY;
#endif
  return ::open(path.c_str(), kAccess | O_DIRECTORY | O_CLOEXEC);
}

namespace {

// A rename replaces the link itself: where the file a link names is to be replaced, the link is
// resolved first.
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

// Of a path that names nothing yet: where it would be made, through the links it ends in, which
// may point at a file that a run makes later (the log, say).
std::string fullPath(const std::string& path) {
  std::string full = absolutePath(path);
  struct stat info {};
  for (int links = 0; links < 40 && ::lstat(full.c_str(), &info) == 0 && S_ISLNK(info.st_mode); ++links) {
    std::vector<char> to(static_cast<std::size_t>(PATH_MAX) + 1);
    const ssize_t length = ::readlink(full.c_str(), to.data(), to.size() - 1);
    if (length <= 0) break;
    const std::string target(to.data(), static_cast<std::size_t>(length));
    full = target[0] == '/' ? target : directoryOf(full) + "/" + target;
  }
  int ignored = 0;
  const std::optional<std::string> resolved = weaklyCanonicalPath(full, ignored);
  return resolved && !resolved->empty() ? *resolved : lexicallyNormal(path);
}

// The old file's owner and group (as far as the caller may give them: the superuser always),
// then its permission bits, which a change of owner may have cut.
int takeOver(int fd, const struct stat& old) {
  if (::fchown(fd, old.st_uid, old.st_gid) != 0) (void)::fchown(fd, static_cast<uid_t>(-1), old.st_gid);
  return ::fchmod(fd, old.st_mode & 07777) == 0 ? 0 : errno;
}

}  // namespace

bool namesOneFile(const std::string& a, const std::string& b) {
  struct stat first {};
  struct stat second {};
  if (::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0) {
    return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
  }
  return fullPath(a) == fullPath(b);
}

ReplacedFile::ReplacedFile(const std::string& path, const char* tempPrefix, Fallback fallback, Links links) {
  const std::string target = links == Links::Followed ? resolvedPath(path) : path;
  name_ = nameOf(target);
  if (name_.empty()) {
    error_ = EISDIR;
    return;
  }
  folder_ = openFolder(directoryOf(target));
  if (folder_ < 0) {
    error_ = errno;
    return;
  }
  ownFolder_ = true;
  removeStaleTempFiles(folder_);
  start(tempPrefix, fallback);
}

ReplacedFile::ReplacedFile(int folder, const std::string& name, const char* tempPrefix, bool replace)
    : folder_(folder), name_(name), replace_(replace) {
  start(tempPrefix, Fallback::None);
}

void ReplacedFile::start(const char* tempPrefix, Fallback fallback) {
  struct stat info {};
  const bool exists = ::fstatat(folder_, name_.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
  if (!exists && errno != ENOENT) {
    error_ = errno;
    return;
  }
  // A link is replaced, never written through.
  const bool regular = exists && S_ISREG(info.st_mode);
  if (exists && !regular && !S_ISLNK(info.st_mode)) {
    error_ = S_ISDIR(info.st_mode) ? EISDIR : kNotRegularFile;
    refused_ = info.st_mode;
    return;
  }
  // The open in place would be refused, and so is the rename over it.
  if (regular && ::faccessat(folder_, name_.c_str(), W_OK, 0) != 0) {
    error_ = errno;
    return;
  }
  fd_ = makeTempFile(folder_, tempPrefix, slot_);
  if (fd_ >= 0) {
    error_ = regular ? takeOver(fd_, info) : ::fchmod(fd_, newFileMode()) == 0 ? 0 : errno;
    return;
  }
  error_ = errno;
  if (fallback != Fallback::InPlace || !regular) return;
  // An existing file keeps its bytes until the copy is complete: a copy that fails, or a run
  // that is stopped, must not leave it emptied. It must still be the file looked at.
  const int fd = ::openat(folder_, name_.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  struct stat opened {};
  if (fd >= 0 && ::fstat(fd, &opened) == 0 && opened.st_dev == info.st_dev && opened.st_ino == info.st_ino) {
    fd_ = fd;
    deferred_ = true;
    error_ = 0;
    return;
  }
  error_ = fd < 0 ? errno : kNotRegularFile;
  refused_ = fd < 0 ? 0 : opened.st_mode;
  if (fd >= 0) ::close(fd);
}

std::string errorText(int error) { return error == kNotRegularFile ? "not a regular file" : std::strerror(error); }

std::string notRegularText(mode_t mode) {
  if (S_ISFIFO(mode)) return "a FIFO (named pipe), not a regular file";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device, not a regular file";
  if (S_ISSOCK(mode)) return "a socket, not a regular file";
  return "not a regular file";
}

std::string ReplacedFile::reason() const {
  return error_ == kNotRegularFile ? notRegularText(refused_) : errorText(error_);
}

ReplacedFile::ReplacedFile(int folder, const std::string& name, InNewFolder)
    : folder_(folder), name_(name), replace_(false), direct_(true) {
  fd_ = ::openat(folder_, name_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd_ < 0) error_ = errno;
}

// Written over from its start, at offsets of its own (the caller's offset is left where it is),
// and cut at the commit to what was written: the pages of a file written again and again stay
// its own, where emptying it first would give them all back.
ReplacedFile::ReplacedFile(int descriptor) : fd_(descriptor), held_(true) {
  const int flags = ::fcntl(fd_, F_GETFL);
  if (flags < 0 || (flags & O_ACCMODE) == O_RDONLY) {
    error_ = flags < 0 ? errno : EBADF;  // not open, or open for reading only
    fd_ = -1;
  }
}

ReplacedFile::~ReplacedFile() {
  if (fd_ >= 0 && !held_) {
    ::close(fd_);
    discard();
  }
  if (ownFolder_) ::close(folder_);
}

bool ReplacedFile::writeAll(std::span<const std::uint8_t> bytes) {
  std::size_t done = 0;
  while (done < bytes.size() && error_ == 0) {
    const ssize_t put = held_ ? ::pwrite(fd_, bytes.data() + done, bytes.size() - done, heldAt_)
                              : ::write(fd_, bytes.data() + done, bytes.size() - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      error_ = put < 0 ? errno : EIO;
      return false;
    }
    done += static_cast<std::size_t>(put);
    if (held_) heldAt_ += put;
  }
  return error_ == 0;
}

void ReplacedFile::drain() {
  writeAll(pending_);
  pending_.clear();
}

void ReplacedFile::put(std::span<const std::uint8_t> bytes) {
  if (deferred_ || pending_.size() + bytes.size() < kPending) {
    pending_.insert(pending_.end(), bytes.begin(), bytes.end());
    return;
  }
  // What is pending and the new bytes in one write, these not copied first.
  std::size_t done = 0;
  while (!pending_.empty() && error_ == 0) {
    iovec pieces[2] = {{pending_.data(), pending_.size()}, {const_cast<std::uint8_t*>(bytes.data()), bytes.size()}};
    const ssize_t put = held_ ? ::pwritev(fd_, pieces, 2, heldAt_) : ::writev(fd_, pieces, 2);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      error_ = put < 0 ? errno : EIO;
      return;
    }
    if (held_) heldAt_ += put;
    const auto written = static_cast<std::size_t>(put);
    if (written < pending_.size()) {
      pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(written));
      continue;
    }
    done = written - pending_.size();
    pending_.clear();
  }
  writeAll(bytes.subspan(done));
}

bool ReplacedFile::putAt(std::span<const std::uint8_t> bytes, off_t at) {
  std::size_t done = 0;
  while (done < bytes.size() && error_ == 0) {
    const ssize_t put = ::pwrite(fd_, bytes.data() + done, bytes.size() - done, at + static_cast<off_t>(done));
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) error_ = put < 0 ? errno : EIO;
    if (put > 0) done += static_cast<std::size_t>(put);
  }
  furthest_ = std::max(furthest_, at + static_cast<off_t>(done));
  return error_ == 0;
}

bool ReplacedFile::copyAt(int from, off_t at, std::size_t count) {
  off_t in = at;
  [[maybe_unused]] off_t out = at;
#ifdef __linux__
  // In the kernel where the file system can; through memory where it cannot.
  while (count > 0 && error_ == 0) {
    const ssize_t copied = ::copy_file_range(from, &in, fd_, &out, count, 0);
    if (copied < 0 && errno == EINTR) continue;
    if (copied <= 0) break;
    count -= static_cast<std::size_t>(copied);
  }
  furthest_ = std::max(furthest_, out);
#endif
  std::vector<std::uint8_t> bounce(std::min<std::size_t>(count, kPending));
  while (count > 0 && error_ == 0) {
    const ssize_t got = ::pread(from, bounce.data(), std::min(count, bounce.size()), in);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      error_ = got < 0 ? errno : EIO;  // the file ended early
      break;
    }
    if (!putAt(std::span(bounce).first(static_cast<std::size_t>(got)), in)) break;
    in += got;
    count -= static_cast<std::size_t>(got);
  }
  return error_ == 0;
}

int ReplacedFile::duplicate() const { return fd_ < 0 ? -1 : ::fcntl(fd_, F_DUPFD_CLOEXEC, 0); }

void ReplacedFile::discard() {
  if (slot_ >= 0) dropTempFile(slot_);
  slot_ = -1;
  if (direct_) ::unlinkat(folder_, name_.c_str(), 0);
  direct_ = false;
}

bool ReplacedFile::commit(bool sync) {
  if (deferred_ && error_ == 0 && ::ftruncate(fd_, 0) != 0) error_ = errno;
  drain();
  if (held_ && error_ == 0 && ::ftruncate(fd_, std::max(heldAt_, furthest_)) != 0) error_ = errno;
  if (error_ == 0 && sync && ::fdatasync(fd_) != 0) error_ = errno;
  // The temporary file's lock says that its run is going; the file in place is locked by whoever
  // holds it.
  if (slot_ >= 0) unlockFile(fd_);
  if (!held_ && ::close(fd_) != 0 && error_ == 0) error_ = errno;
  fd_ = -1;
  if (error_ == 0 && slot_ >= 0) {
    error_ = publishTempFile(slot_, name_, replace_);
    slot_ = -1;
  }
  if (error_ != 0) {
    discard();
    return false;
  }
  // The folder is not synced: should the power fail before it reaches the disk, the old file is
  // still there, whole, which is all the rename has to promise.
  return true;
}

}  // namespace tovix
