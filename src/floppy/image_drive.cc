#include "floppy/image_drive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>

#include "base/file_paths.h"

namespace tovix {
namespace {

struct ImageGeometry {
  std::size_t bytes;
  int sectorsPerTrack;
  int sectorBytes;
};

// Known from the size alone. The 512-byte ones are PC disks: no Akai density finds a sector.
constexpr std::array<ImageGeometry, 4> kGeometries{{
    {1638400, 10, 1024},
    {819200, 5, 1024},
    {1474560, 18, 512},
    {737280, 9, 512},
}};

constexpr std::size_t kHighDensityBytes = 1638400;

bool readWhole(int fd, std::vector<std::uint8_t>& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t got = ::read(fd, bytes.data() + done, bytes.size() - done);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    done += static_cast<std::size_t>(got);
  }
  return true;
}

bool writeWhole(int fd, const std::vector<std::uint8_t>& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t put = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    done += static_cast<std::size_t>(put);
  }
  return true;
}

Status statusOfErrno(int error) {
  return error == EACCES || error == EPERM || error == EROFS ? status::kWriteProtected
                                                             : status::kWriteFault;
}

}  // namespace

ImageDrive::ImageDrive(std::string path) : path_(std::move(path)) {}

void ImageDrive::open() {
  if (state_ != State::Unread) return;
  struct stat info {};
  if (::stat(path_.c_str(), &info) != 0) {
    state_ = errno == ENOENT ? State::Missing : State::Unreadable;
    // A new image may be made where the folder can be written.
    writable_ = state_ == State::Missing && ::access(directoryOf(path_).c_str(), W_OK) == 0;
    mode_ = newFileMode();
    return;
  }
  if (!S_ISREG(info.st_mode)) {
    state_ = State::Unreadable;
    return;
  }
  mode_ = info.st_mode & 07777;
  // No write bit stands for the write-protect tab, also for root, who may write anyway.
  writable_ = (info.st_mode & 0222) != 0 && ::access(path_.c_str(), W_OK) == 0;

  const auto known = std::find_if(kGeometries.begin(), kGeometries.end(), [&](const auto& g) {
    return g.bytes == static_cast<std::size_t>(info.st_size);
  });
  if (known == kGeometries.end()) {
    state_ = State::NoGeometry;
    return;
  }
  const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    state_ = State::Unreadable;
    return;
  }
  bytes_.assign(known->bytes, 0);
  const bool whole = readWhole(fd, bytes_);
  ::close(fd);
  if (!whole) {
    bytes_.clear();
    state_ = State::Unreadable;
    return;
  }
  sectorsPerTrack_ = known->sectorsPerTrack;
  sectorBytes_ = known->sectorBytes;
  state_ = State::Ready;
}

Status ImageDrive::readyStatus() const {
  switch (state_) {
    case State::Ready:
      return status::kOk;
    case State::Missing:
      return status::kTimeOut;
    case State::NoGeometry:
      return status::kAddressMarkNotFound;  // like an unformatted disk
    default:
      return status::kNotReady;
  }
}

Status ImageDrive::locate(SectorAddress at, int count, const MediaParams& media,
                          std::size_t& offset) const {
  if (media.sectorBytes() != sectorBytes_ || !onOneTrackSide(at, count, sectorsPerTrack_)) {
    return status::kSectorNotFound;
  }
  const std::size_t track = static_cast<std::size_t>(at.cylinder) * kHeads + at.head;
  offset = (track * sectorsPerTrack_ + (at.sector - 1)) * sectorBytes_;
  return status::kOk;
}

Status ImageDrive::reset(const MediaParams&) { return status::kOk; }

Status ImageDrive::read(SectorAddress at, int count, const MediaParams& media,
                        std::span<std::uint8_t> data) {
  open();
  if (const Status ready = readyStatus(); ready != status::kOk) return ready;
  std::size_t offset = 0;
  if (const Status found = locate(at, count, media, offset); found != status::kOk) return found;
  const std::size_t bytes = static_cast<std::size_t>(count) * sectorBytes_;
  if (data.size() < bytes) return status::kInvalidCommand;
  std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(offset), bytes, data.begin());
  return status::kOk;
}

Status ImageDrive::write(SectorAddress at, int count, const MediaParams& media,
                         std::span<const std::uint8_t> data) {
  open();
  if (const Status ready = readyStatus(); ready != status::kOk) return ready;
  if (!writable_) return status::kWriteProtected;
  std::size_t offset = 0;
  if (const Status found = locate(at, count, media, offset); found != status::kOk) return found;
  const std::size_t bytes = static_cast<std::size_t>(count) * sectorBytes_;
  if (data.size() < bytes) return status::kInvalidCommand;
  std::copy_n(data.begin(), bytes, bytes_.begin() + static_cast<std::ptrdiff_t>(offset));
  dirty_ = true;
  return status::kOk;
}

void ImageDrive::makeHighDensity(std::uint8_t fill) {
  bytes_.assign(kHighDensityBytes, fill);
  sectorsPerTrack_ = kHighDensity;
  sectorBytes_ = kBlockSize;
  state_ = State::Ready;
  dirty_ = true;
}

Status ImageDrive::formatTrack(int cylinder, int head, std::span<const FormatTable> fields,
                               const MediaParams& media) {
  open();
  if (state_ == State::Unreadable) return status::kNotReady;
  if (!writable_) return status::kWriteProtected;
  if (cylinder < 0 || cylinder >= kCylinders || head < 0 || head >= kHeads) {
    return status::kSectorNotFound;
  }
  for (const FormatTable& field : fields) {
    if (field.len != kSizeCode1024 || field.sec < 1 || field.sec > kHighDensity) {
      return status::kSectorNotFound;  // this image holds 1024-byte sectors 1 to 10 only
    }
  }
  if (state_ != State::Ready || sectorsPerTrack_ != kHighDensity || sectorBytes_ != kBlockSize) {
    makeHighDensity(media.fillByte);
  }
  for (const FormatTable& field : fields) {
    std::size_t offset = 0;
    locate({cylinder, head, field.sec}, 1, {kSizeCode1024, kHighDensity, 0}, offset);
    std::fill_n(bytes_.begin() + static_cast<std::ptrdiff_t>(offset), kBlockSize, media.fillByte);
  }
  dirty_ = true;
  return status::kOk;
}

Status ImageDrive::flush() {
  if (!dirty_) return status::kOk;
  const std::string target = resolvedPath(path_);
  std::string temp = directoryOf(target) + "/.tovix-image-XXXXXX";
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) return statusOfErrno(errno);
  bool done = writeWhole(fd, bytes_) && ::fchmod(fd, mode_) == 0 && ::fdatasync(fd) == 0;
  int error = errno;
  done = ::close(fd) == 0 && done;
  if (done && ::rename(temp.c_str(), target.c_str()) != 0) {
    error = errno;
    done = false;
  }
  if (!done) {
    ::unlink(temp.c_str());
    return statusOfErrno(error);
  }
  // The folder is not synced: should the power fail before it reaches the disk, the old image
  // is still there, whole, which is all the rename has to promise.
  dirty_ = false;
  return status::kOk;
}

}  // namespace tovix
