#include "floppy/image_drive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "base/file_lock.h"
#include "base/name_lock.h"
#include "base/replaced_file.h"
#include "floppy/pc_boot_sector.h"

namespace tovix {
namespace {

constexpr Status kMediaTypeNotFound = 0x0C;  // a file that is no Akai disk of the density formatted

// errno of a failed read, or EIO for a file that ended early.
int readWhole(int fd, std::vector<std::uint8_t>& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t got = ::pread(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return got < 0 ? errno : EIO;
    done += static_cast<std::size_t>(got);
  }
  return 0;
}

Status statusOfErrno(int error) {
  return error == EACCES || error == EPERM || error == EROFS ? status::kWriteProtected : status::kWriteFault;
}

bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

bool isAkaiShape(MediumShape shape, Density density) {
  return shape.sectorBytes == kBlockSize && shape.sectorsPerTrack == sectorsPerTrack(density);
}

// Of a disk decoded from its tracks: none of its sectors is there.
bool holdsNoSector(const MemoryDrive& disk) {
  const std::vector<Status>& statuses = disk.statuses();
  return !statuses.empty() &&
         std::all_of(statuses.begin(), statuses.end(), [](Status st) { return st == status::kSectorNotFound; });
}

std::string densityName(Density density) { return density == Density::High ? "high-density" : "double-density"; }

}  // namespace

ImageDrive::ImageDrive(std::string path, DriveAccess access, std::function<void(const std::string&)> waiting)
    : path_(std::move(path)), access_(access), waiting_(std::move(waiting)) {}

ImageDrive::~ImageDrive() {
  if (lockFd_ >= 0) ::close(lockFd_);
}

void ImageDrive::letGo() {
  if (lockFd_ >= 0) unlockFile(lockFd_);
}

Status ImageDrive::refuse(Status status, const std::string& why) {
  if (problem_.empty()) problem_ = why;
  return status;
}

Status ImageDrive::refuseHfe() {
  const int error = hfe_->error();
  switch (hfe_->failure()) {
    case HfeDisk::Failure::NotWhole:
      return refuse(status::kAddressMarkNotFound, path_ + ": not a whole " + std::string(format_->name) + " image");
    case HfeDisk::Failure::ReadImage: return refuse(status::kNotReady, whyFor(error));
    case HfeDisk::Failure::CreateNext:
      return refuse(statusOfErrno(error), "cannot replace " + path_ + ": " + folderProblem(error));
    default: return refuse(statusOfErrno(error), "cannot replace " + path_ + ": " + errorText(error));
  }
}

Status ImageDrive::refuseRaw() {
  const int error = raw_->error();
  switch (raw_->failure()) {
    case RawImage::Failure::ReadImage: return refuse(status::kNotReady, whyFor(error));
    case RawImage::Failure::CreateNext:
      return refuse(statusOfErrno(error), "cannot replace " + path_ + ": " + folderProblem(error));
    default: return refuse(statusOfErrno(error), "cannot replace " + path_ + ": " + errorText(error));
  }
}

std::string ImageDrive::whyFor(int error) const { return path_ + ": " + std::strerror(error); }

std::string ImageDrive::notAnAkaiImage() const {
  if (pcDisk_) return path_ + ": a PC disk image (its first sector is a PC boot sector), which is no Akai disk";
  // A format told by its signature says its shape itself.
  if (format_ != nullptr && format_->size == 0 && (disk_ != nullptr || hfe_ != nullptr || otherShape_)) {
    const MediumShape shape = otherShape_ ? *otherShape_ : this->shape();
    return path_ + ": an " + std::string(format_->name) + " image of " + std::to_string(shape.sectorsPerTrack) +
           " sectors of " + std::to_string(shape.sectorBytes) + " bytes a track side, which is no Akai disk";
  }
  return path_ + ": " + std::to_string(size_) + " bytes is not the size of an Akai disk image (819200 or 1638400)";
}

bool ImageDrive::lock(int fd, bool& told) {
  const bool exclusive = access_ == DriveAccess::Write;
  int error = lockFile(fd, exclusive, false);
  if (error == EWOULDBLOCK) {
    if (!told && waiting_) waiting_(path_);
    told = true;
    while ((error = lockFile(fd, exclusive, true)) == EINTR) {
    }
  }
  errno = error;
  return error == 0;
}

bool ImageDrive::lockMissing(bool& told) {
  // A writer that makes the image holds its name until the image is in place; runs that make
  // other files in the folder go on.
  // A name that cannot be locked here (a folder that cannot be written) leaves the run unlocked,
  // as before; but an image that another run made meanwhile is never taken for a missing one,
  // locked or not.
  if (newName_.take(path_, false) == EWOULDBLOCK) {
    if (!told && waiting_) waiting_(path_);
    told = true;
    newName_.take(path_, true);
  }
  struct stat named {};
  if (::stat(path_.c_str(), &named) == 0) {
    newName_.release();
    return false;
  }
  return true;
}

bool ImageDrive::openLocked(int& fd) {
  const bool writer = access_ == DriveAccess::Write;
  bool told = false;
  for (;;) {
    struct stat named {};
    if (::stat(path_.c_str(), &named) != 0) {
      const int error = errno;
      const bool missing = error == ENOENT;
      if (missing && writer && !lockMissing(told)) continue;
      state_ = missing ? State::Missing : State::Unreadable;
      why_ = whyFor(error);
      // A new image may be made where the folder can be written.
      writable_ = missing && ::access(directoryOf(path_).c_str(), W_OK) == 0;
      if (missing && !writable_) whyNotWritable_ = "cannot create " + path_ + ": " + folderProblem(errno);
      return false;
    }
    if (!S_ISREG(named.st_mode)) {
      state_ = State::Unreadable;
      why_ = S_ISDIR(named.st_mode) ? whyFor(EISDIR) : path_ + ": " + notRegularText(named.st_mode);
      return false;
    }
    // Some file systems give an exclusive lock only on a file open for writing. A pipe put in
    // the image's place since the look does not hold the open up: its reads then fail.
    fd = ::open(path_.c_str(), (writer ? O_RDWR : O_RDONLY) | O_NONBLOCK | O_CLOEXEC);
    const bool forWriting = writer && fd >= 0;
    if (fd < 0 && writer) fd = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
      state_ = State::Unreadable;
      why_ = whyFor(errno);
      return false;
    }
    // Without a lock a reader still sees a whole image, old or new; a writer must not go on.
    if (!lock(fd, told) && forWriting) {
      why_ = path_ + ": cannot be locked: " + std::strerror(errno);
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

void ImageDrive::load(int fd) {
  std::vector<std::uint8_t> start(std::min(size_, kSignatureBytes));
  if (const int error = readWhole(fd, start); error != 0) {
    state_ = State::Unreadable;
    why_ = whyFor(error);
    return;
  }
  format_ = imageFormatOf(start, size_);
  if (format_ == nullptr) {
    state_ = State::NoGeometry;
    why_ = notAnAkaiImage();
    return;
  }
  // A format told by its size is the sectors themselves, read as the jobs touch them; a PC disk
  // of an Akai size tells itself by its boot sector.
  if (format_->signature.empty() && format_->shape.sectorBytes == kBlockSize && startsWithPcBootSector(fd)) {
    pcDisk_ = true;
    state_ = State::NoGeometry;
    why_ = notAnAkaiImage();
    return;
  }
  if (format_->signature.empty()) {
    const int own = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (own < 0) {
      state_ = State::Unreadable;
      why_ = whyFor(errno);
      return;
    }
    raw_ = std::make_unique<RawImage>(path_, own, format_->shape);
    state_ = State::Ready;
    return;
  }
  // A file far past what its format can address is not read into memory at all.
  if (size_ > kLargestSignedImage) {
    state_ = State::NoGeometry;
    why_ = path_ + ": not a whole " + std::string(format_->name) + " image";
    return;
  }
  const int own = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (own < 0) {
    state_ = State::Unreadable;
    why_ = whyFor(errno);
    return;
  }
  loadHfe(own);
}

void ImageDrive::loadHfe(int fd) {
  hfe_ = std::make_unique<HfeDisk>(path_, fd, size_);
  if (!hfe_->load()) {
    const bool readFailed = hfe_->failure() == HfeDisk::Failure::ReadImage;
    state_ = readFailed ? State::Unreadable : State::NoGeometry;
    why_ = readFailed ? whyFor(hfe_->error()) : path_ + ": not a whole " + std::string(format_->name) + " image";
    hfe_.reset();
    return;
  }
  // Tracks of another shape (a PC disk's) hold nothing a job reads, nor may a job write them.
  if (hfe_->kind() == HfeDisk::Kind::OtherSize) {
    otherShape_ = hfe_->shape();
    hfe_.reset();
    state_ = State::NoGeometry;
    why_ = notAnAkaiImage();
    return;
  }
  // Akai tracks whose first sector holds a PC boot sector: a PC disk copied sector for sector.
  std::vector<std::uint8_t> first(kBlockSize);
  if (hfe_->kind() == HfeDisk::Kind::Akai &&
      hfe_->read({0, 0, 1}, 1, DiskParams::akai(), first) == status::kOk &&
      isPcBootSector(std::span<const std::uint8_t>(first).first(kPcBootSectorBytes))) {
    hfe_.reset();
    pcDisk_ = true;
    state_ = State::NoGeometry;
    why_ = notAnAkaiImage();
    return;
  }
  if (hfe_->failure() != HfeDisk::Failure::None) {
    const bool readFailed = hfe_->failure() == HfeDisk::Failure::ReadImage;
    state_ = readFailed ? State::Unreadable : State::NoGeometry;
    why_ = readFailed ? whyFor(hfe_->error()) : path_ + ": not a whole " + std::string(format_->name) + " image";
    hfe_.reset();
    return;
  }
  state_ = State::Ready;
}

std::string ImageDrive::folderProblem(int error) {
  return error == EACCES || error == EPERM ? "its folder is not writable" : errorText(error);
}

void ImageDrive::open() {
  if (state_ != State::Unread) return;
  int fd = -1;
  if (!openLocked(fd)) return;
  lockFd_ = fd;
  struct stat info {};
  ::fstat(fd, &info);
  size_ = static_cast<std::size_t>(info.st_size);
  links_ = static_cast<long>(info.st_nlink);
  // No write bit stands for the write-protect tab, also for root, who may write anyway.
  writable_ = (info.st_mode & 0222) != 0 && ::access(path_.c_str(), W_OK) == 0;
  if ((info.st_mode & 0222) == 0) {
    whyNotWritable_ = path_ + ": its write permission bits are off, which stands for a write-protected disk";
  } else if (!writable_) {
    whyNotWritable_ = whyFor(errno);
  }
  load(fd);
}

Status ImageDrive::readyStatus() {
  switch (state_) {
    case State::Ready: return status::kOk;
    case State::Missing: return refuse(status::kTimeOut, why_);
    case State::NoGeometry: return refuse(status::kAddressMarkNotFound, why_);  // like an unformatted disk
    default: return refuse(status::kNotReady, why_);
  }
}

Status ImageDrive::statusOf(std::size_t block) {
  if (hfe_ != nullptr) return hfe_->statusOf(block);
  const std::vector<Status>& statuses = disk_->statuses();
  return block < statuses.size() ? statuses[block] : status::kOk;
}

void ImageDrive::noteUnread(SectorAddress at, int count, const DiskParams& params, Status read) {
  lastUnread_.reset();
  const MediumShape shape = this->shape();
  // A read of sectors the disk has not at all (the density probe's) stops at none of them.
  if (read == status::kOk || params.sectorBytes() != shape.sectorBytes ||
      !onOneTrackSide(at, count, shape.sectorsPerTrack)) {
    return;
  }
  const std::size_t first =
      (static_cast<std::size_t>(at.cylinder) * kHeads + static_cast<std::size_t>(at.head)) *
          static_cast<std::size_t>(shape.sectorsPerTrack) + static_cast<std::size_t>(at.sector - 1);
  for (std::size_t block = first; block < first + static_cast<std::size_t>(count); ++block) {
    const Status st = statusOf(block);
    if (st != status::kOk) {
      lastUnread_ = UnreadBlock{static_cast<long>(block), st};
      return;
    }
  }
}

Status ImageDrive::reset(const DiskParams&) { return status::kOk; }

Status ImageDrive::read(SectorAddress at, int count, const DiskParams& params, std::span<std::uint8_t> data) {
  open();
  if (const Status ready = readyStatus(); ready != status::kOk) return ready;
  const Status read = raw_ != nullptr   ? raw_->read(at, count, params, data)
                      : hfe_ != nullptr ? hfe_->read(at, count, params, data)
                                        : disk_->read(at, count, params, data);
  if (read != status::kOk && raw_ != nullptr && raw_->failure() != RawImage::Failure::None) return refuseRaw();
  if (read != status::kOk && hfe_ != nullptr && hfe_->failure() != HfeDisk::Failure::None) return refuseHfe();
  if (raw_ == nullptr) noteUnread(at, count, params, read);
  // A PC disk of 512-byte sectors has none that an Akai density reads.
  if (read != status::kOk && shape().sectorBytes != kBlockSize) return refuse(read, notAnAkaiImage());
  return read;
}

Status ImageDrive::write(SectorAddress at, int count, const DiskParams& params,
                         std::span<const std::uint8_t> data) {
  open();
  if (const Status ready = readyStatus(); ready != status::kOk) return ready;
  if (!writable_) return refuse(status::kWriteProtected, whyNotWritable_);
  if (hfe_ != nullptr) {
    const Status written = hfe_->write(at, count, params, data);
    return written != status::kOk && hfe_->failure() != HfeDisk::Failure::None ? refuseHfe() : written;
  }
  if (raw_ == nullptr) return disk_->write(at, count, params, data);
  const Status written = raw_->write(at, count, params, data);
  return written != status::kOk && raw_->failure() != RawImage::Failure::None ? refuseRaw() : written;
}

Status ImageDrive::formatTrack(int cylinder, int head, const DiskParams& params) {
  open();
  // A format makes a missing image: that a read before it found none is no problem of the format.
  if (state_ == State::Missing) problem_.clear();
  if (state_ == State::Unreadable) return refuse(status::kNotReady, why_);
  if (!writable_) return refuse(status::kWriteProtected, whyNotWritable_);
  // The sectors of the track side say the density the format lays down.
  const MediumShape track{params.sectorsPerTrack, params.sectorBytes()};
  if (!isAkaiShape(track, Density::High) && !isAkaiShape(track, Density::Double)) return status::kSectorNotFound;
  const Density density = isAkaiShape(track, Density::High) ? Density::High : Density::Double;
  const Density other = density == Density::High ? Density::Double : Density::High;
  // A file that is there becomes a new volume only when it is an Akai image already: anything
  // else may be a file of the PC's, which the format would destroy. An image keeps its density,
  // but one with no sector at all is a blank disk, formatted at the density asked as a blank
  // floppy is.
  const bool held = raw_ != nullptr || hfe_ != nullptr || disk_ != nullptr;
  const bool blank = (hfe_ != nullptr && hfe_->blank()) || (disk_ != nullptr && holdsNoSector(*disk_));
  if (state_ != State::Missing && !blank && (!held || !isAkaiShape(shape(), density))) {
    if (held && isAkaiShape(shape(), other)) {
      return refuse(kMediaTypeNotFound, path_ + ": a " + densityName(other) + " image cannot be formatted as a " +
                                            densityName(density) + " one");
    }
    return refuse(kMediaTypeNotFound, state_ == State::NoGeometry ? why_ : notAnAkaiImage());
  }
  if (!held || (blank && !isAkaiShape(shape(), density))) {
    // A missing or blank image becomes a whole disk of that density, of the fill byte.
    const MediumShape shape{sectorsPerTrack(density), kBlockSize};
    disk_ = std::make_unique<MemoryDrive>(shape, std::vector<std::uint8_t>(shape.bytes(), params.fillByte));
    hfe_.reset();
    state_ = State::Ready;
  }
  // The track side's sectors written anew, so that the disk keeps its shape; the old ones are
  // never read.
  const std::vector<std::uint8_t> fill(static_cast<std::size_t>(track.sectorsPerTrack) * kBlockSize, params.fillByte);
  if (hfe_ != nullptr) {
    const Status written = hfe_->write({cylinder, head, 1}, track.sectorsPerTrack, params, fill);
    return written != status::kOk && hfe_->failure() != HfeDisk::Failure::None ? refuseHfe() : written;
  }
  if (raw_ == nullptr) return disk_->write({cylinder, head, 1}, track.sectorsPerTrack, params, fill);
  const Status written = raw_->write({cylinder, head, 1}, track.sectorsPerTrack, params, fill);
  return written != status::kOk && raw_->failure() != RawImage::Failure::None ? refuseRaw() : written;
}

std::optional<Status> ImageDrive::refusedReplace() {
  open();
  if (state_ == State::Unreadable) return refuse(status::kNotReady, why_);
  // Anything but an Akai image may be a file of the PC's that a mistyped name points at.
  if (state_ == State::NoGeometry) return refuse(kMediaTypeNotFound, why_);
  if (state_ == State::Ready && !isAkaiShape(this->shape(), Density::High) &&
      !isAkaiShape(this->shape(), Density::Double)) {
    return refuse(kMediaTypeNotFound, notAnAkaiImage());
  }
  if (!writable_) return refuse(status::kWriteProtected, whyNotWritable_);
  return std::nullopt;
}

Status ImageDrive::replaceWith(const ImageFormat& format, MediumShape shape, std::vector<std::uint8_t> sectors,
                               std::vector<Status> statuses) {
  if (const std::optional<Status> refused = refusedReplace()) return *refused;
  raw_.reset();
  hfe_.reset();
  disk_ = std::make_unique<MemoryDrive>(shape, std::move(sectors), std::move(statuses));
  state_ = State::Ready;
  return publish(format);
}

Status ImageDrive::replaceWith(const ImageFormat& format, MediumShape shape, const SectorSource& sectors,
                               std::span<const Status> statuses) {
  if (const std::optional<Status> refused = refusedReplace()) return *refused;
  raw_.reset();
  hfe_.reset();
  disk_.reset();
  const Status written = writeWhole(format, sectors, statuses, shape);
  // The disk is in the file, not in the drive: the drive takes no transfer after it.
  state_ = State::Unreadable;
  why_ = path_ + ": written whole, and no longer held";
  return written;
}

Status ImageDrive::flush() {
  if (!changed()) return status::kOk;
  const MediumShape shape = this->shape();
  const bool sameShape = format_ != nullptr && imageFormatHolds(*format_, shape);
  return publish(sameShape ? *format_ : newImageFormat(path_, shape));
}

Status ImageDrive::publish(const ImageFormat& format) {
  if (raw_ != nullptr) {
    // A raw image is published in its own format, over which it was written.
    if (!raw_->publish()) return refuseRaw();
    return published(format);
  }
  if (hfe_ != nullptr && hfe_->writesInPlace()) {
    // The sides written go in place over a copy of the rest.
    if (!hfe_->publish()) return refuseHfe();
    return published(format);
  }
  if (hfe_ != nullptr) {
    // Written whole again in the format: the disk as it is now, in memory.
    std::vector<std::uint8_t> sectors;
    std::vector<Status> statuses;
    if (!hfe_->wholeDisk(sectors, statuses)) return refuseHfe();
    const MediumShape shape = hfe_->shape();
    disk_ = std::make_unique<MemoryDrive>(shape, std::move(sectors), std::move(statuses));
    disk_->setChanged(true);
    hfe_.reset();
  }
  const Status written = writeWhole(format, sectorsIn(disk_->bytes()), disk_->statuses(), disk_->shape());
  if (written == status::kOk) disk_->setChanged(false);
  return written;
}

Status ImageDrive::writeWhole(const ImageFormat& format, const SectorSource& sectors, std::span<const Status> statuses,
                              MediumShape shape) {
  const std::string verb = format_ == nullptr ? "cannot create " : "cannot replace ";
  ReplacedFile file(path_, ".tovix-image-", ReplacedFile::Fallback::None);
  if (!file.created()) {
    return refuse(statusOfErrno(file.error()), verb + path_ + ": " + folderProblem(file.error()));
  }
  if (!format.encode(sectors, statuses, shape, file)) {
    // Nothing is published: the file not committed goes with the ReplacedFile.
    const int error = errno;
    return refuse(statusOfErrno(error), verb + path_ + ": the disk's sectors could not be read back (" +
                                            errorText(error) + ")");
  }
  if (!file.commit(true)) return refuse(statusOfErrno(file.error()), verb + path_ + ": " + file.reason());
  return published(format);
}

Status ImageDrive::published(const ImageFormat& format) {
  format_ = &format;
  lockPublished();
  // The other names of the file keep the old image.
  if (links_ > 1) partedLinks_ = links_ - 1;
  links_ = 1;
  return status::kOk;
}

void ImageDrive::lockPublished() {
  // The name may have been swapped for a pipe in the moment since the rename: never wait on it.
  const int fd = ::open(path_.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return;
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return;
  }
  // A run that opened the new image in the moment since the rename may hold it already.
  if (lockFile(fd, true, false) != 0) {
    ::close(fd);
    return;
  }
  if (lockFd_ >= 0) ::close(lockFd_);
  lockFd_ = fd;
  newName_.release();
}

}  // namespace tovix
