#include "floppy/image_drive.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "base/replaced_file.h"

namespace tovix {
namespace {

bool readWhole(int fd, std::vector<std::uint8_t>& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t got = ::pread(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    done += static_cast<std::size_t>(got);
  }
  return true;
}

Status statusOfErrno(int error) {
  return error == EACCES || error == EPERM || error == EROFS ? status::kWriteProtected : status::kWriteFault;
}

bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

}  // namespace

ImageDrive::ImageDrive(std::string path, DriveAccess access, std::function<void(const std::string&)> waiting)
    : path_(std::move(path)), access_(access), waiting_(std::move(waiting)) {}

ImageDrive::~ImageDrive() {
  if (lockFd_ >= 0) ::close(lockFd_);
}

bool ImageDrive::lock(int fd, bool& told) {
  const int kind = access_ == DriveAccess::Write ? LOCK_EX : LOCK_SH;
  if (::flock(fd, kind | LOCK_NB) == 0) return true;
  if (errno != EWOULDBLOCK) return false;
  if (!told && waiting_) waiting_(path_);
  told = true;
  int result = 0;
  while ((result = ::flock(fd, kind)) != 0 && errno == EINTR) {
  }
  return result == 0;
}

bool ImageDrive::lockMissing(bool& told) {
  // A writer that makes the image holds its folder until the image is in place.
  const int folder = ::open(directoryOf(path_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) return true;
  struct stat named {};
  if (!lock(folder, told) || ::stat(path_.c_str(), &named) != 0) {
    lockFd_ = folder;
    return true;
  }
  ::close(folder);  // another run made the image while this one waited
  return false;
}

bool ImageDrive::openLocked(int& fd) {
  const bool writer = access_ == DriveAccess::Write;
  bool told = false;
  for (;;) {
    struct stat named {};
    if (::stat(path_.c_str(), &named) != 0) {
      const bool missing = errno == ENOENT;
      if (missing && writer && !lockMissing(told)) continue;
      state_ = missing ? State::Missing : State::Unreadable;
      // A new image may be made where the folder can be written.
      writable_ = state_ == State::Missing && ::access(directoryOf(path_).c_str(), W_OK) == 0;
      return false;
    }
    if (!S_ISREG(named.st_mode)) {
      state_ = State::Unreadable;
      return false;
    }
    // Some file systems give an exclusive lock only on a file open for writing.
    fd = ::open(path_.c_str(), (writer ? O_RDWR : O_RDONLY) | O_CLOEXEC);
    const bool forWriting = writer && fd >= 0;
    if (fd < 0 && writer) fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      state_ = State::Unreadable;
      return false;
    }
    // Without a lock a reader still sees a whole image, old or new; a writer must not go on.
    if (!lock(fd, told) && forWriting) {
      ::close(fd);
      state_ = State::Unreadable;
      return false;
    }
    // The run before may have put a new image in place while this one waited: the lock then
    // holds the old file, and the new one is opened and locked again.
    struct stat held {};
    struct stat now {};
    if (::fstat(fd, &held) == 0 && ::stat(path_.c_str(), &now) == 0 && sameFile(held, now)) return true;
    ::close(fd);
  }
}

void ImageDrive::load(int fd, std::size_t size) {
  std::vector<std::uint8_t> start(std::min(size, kSignatureBytes));
  if (!readWhole(fd, start)) {
    state_ = State::Unreadable;
    return;
  }
  format_ = imageFormatOf(start, size);
  if (format_ == nullptr) {
    state_ = State::NoGeometry;
    return;
  }
  std::vector<std::uint8_t> file(size);
  std::vector<std::uint8_t> sectors;
  if (!readWhole(fd, file)) {
    state_ = State::Unreadable;
    return;
  }
  if (!format_->decode(file, format_->shape, sectors)) {
    state_ = State::NoGeometry;
    return;
  }
  disk_ = std::make_unique<MemoryDrive>(format_->shape, std::move(sectors));
  state_ = State::Ready;
}

void ImageDrive::open() {
  if (state_ != State::Unread) return;
  int fd = -1;
  if (!openLocked(fd)) return;
  lockFd_ = fd;
  struct stat info {};
  ::fstat(fd, &info);
  // No write bit stands for the write-protect tab, also for root, who may write anyway.
  writable_ = (info.st_mode & 0222) != 0 && ::access(path_.c_str(), W_OK) == 0;
  load(fd, static_cast<std::size_t>(info.st_size));
}

Status ImageDrive::readyStatus() const {
  switch (state_) {
    case State::Ready: return status::kOk;
    case State::Missing: return status::kTimeOut;
    case State::NoGeometry: return status::kAddressMarkNotFound;  // like an unformatted disk
    default: return status::kNotReady;
  }
}

Status ImageDrive::reset(const DiskParams&) { return status::kOk; }

Status ImageDrive::read(SectorAddress at, int count, const DiskParams& params, std::span<std::uint8_t> data) {
  open();
  if (const Status ready = readyStatus(); ready != status::kOk) return ready;
  return disk_->read(at, count, params, data);
}

Status ImageDrive::write(SectorAddress at, int count, const DiskParams& params,
                         std::span<const std::uint8_t> data) {
  open();
  if (const Status ready = readyStatus(); ready != status::kOk) return ready;
  if (!writable_) return status::kWriteProtected;
  return disk_->write(at, count, params, data);
}

Status ImageDrive::formatTrack(int cylinder, int head, const DiskParams& params) {
  open();
  if (state_ == State::Unreadable) return status::kNotReady;
  if (!writable_) return status::kWriteProtected;
  if (disk_ == nullptr) {
    // A missing image, or a file of no known size, becomes a whole high-density disk of the
    // fill byte, as one of another shape does.
    const MediumShape high{sectorsPerTrack(Density::High), kBlockSize};
    disk_ = std::make_unique<MemoryDrive>(high, std::vector<std::uint8_t>(high.bytes(), params.fillByte));
    state_ = State::Ready;
  }
  return disk_->formatTrack(cylinder, head, params);
}

Status ImageDrive::flush() {
  if (disk_ == nullptr || !disk_->changed()) return status::kOk;
  const MediumShape shape = disk_->shape();
  const bool sameShape = format_ != nullptr && format_->shape.sectorsPerTrack == shape.sectorsPerTrack &&
                         format_->shape.sectorBytes == shape.sectorBytes;
  const ImageFormat& format = sameShape ? *format_ : newImageFormat();
  ReplacedFile file(path_, ".tovix-image-", ReplacedFile::Fallback::None);
  if (!file.created()) return statusOfErrno(file.error());
  format.encode(disk_->bytes(), shape, file);
  if (!file.commit(true)) return statusOfErrno(file.error());
  format_ = &format;
  disk_->setChanged(false);
  return status::kOk;
}

}  // namespace tovix
