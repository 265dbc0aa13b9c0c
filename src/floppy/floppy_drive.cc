#include "floppy/floppy_drive.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/file.h>

#include <cerrno>
#include <vector>

namespace tovix {
namespace {

constexpr unsigned char kRate500k = 0;  // high density
constexpr unsigned char kRate250k = 2;  // double density

int sectorsPerTrack(Density density, const DiskParams& params) {
  // A double-density track carries half the data of a high-density one.
  return density == Density::High ? params.sectorsPerTrack : params.sectorsPerTrack / 2;
}

bool sameGeometry(const floppy_struct& a, const floppy_struct& b) {
  return a.size == b.size && a.sect == b.sect && a.head == b.head && a.track == b.track &&
         a.rate == b.rate && a.gap == b.gap && a.fmt_gap == b.fmt_gap && a.spec1 == b.spec1;
}

}  // namespace

floppy_struct floppyGeometry(Density density, const DiskParams& params) {
  const unsigned units = static_cast<unsigned>(params.sectorBytes() / 512);  // the kernel counts 512-byte units
  floppy_struct g{};
  g.sect = static_cast<unsigned>(sectorsPerTrack(density, params)) * units;
  g.head = kHeads;
  g.track = kCylinders;
  g.size = g.sect * g.head * g.track;
  g.stretch = 0;
  g.gap = params.gap;
  // Bits 3-5 hold the size code less 2; bits 0-1 the data rate.
  g.rate = static_cast<unsigned char>(((params.sizeCode + 6) % 8) << 3 |
                                      (density == Density::High ? kRate500k : kRate250k));
  g.spec1 = 0xDF;
  g.fmt_gap = 0x6C;
  g.name = nullptr;
  return g;
}

Status statusOfError(DeviceStep step, int error) {
  switch (error) {
    case EROFS: return status::kWriteProtected;
    case EIO:
      if (step == DeviceStep::Read) return status::kSectorNotFound;
      return step == DeviceStep::Open ? status::kNotReady : status::kWriteFault;
    case ENXIO:
    case ENODEV:
    case ENOENT:
    case ENOMEDIUM: return status::kTimeOut;
    case EACCES:
    case EPERM: return status::kNotReady;
    case EBUSY: return status::kNotReady;
    default: return step == DeviceStep::Read ? status::kUncorrectableRead : status::kWriteFault;
  }
}

FloppyDrive::FloppyDrive(FloppyDevice& device, std::string path, Notices notices)
    : device_(device), path_(std::move(path)), notices_(std::move(notices)) {}

FloppyDrive::~FloppyDrive() {
  closeDevice();
  if (lockFd_ >= 0) device_.close(lockFd_);
}

void FloppyDrive::lockDevice() {
  if (lockFd_ >= 0) return;
  // A descriptor of its own: the one of the transfers is closed at every disk change.
  lockFd_ = device_.open(path_, O_RDONLY | O_NDELAY | O_CLOEXEC);
  if (lockFd_ < 0) return;
  if (device_.flock(lockFd_, LOCK_EX | LOCK_NB) != -EWOULDBLOCK) return;
  if (notices_.waiting) notices_.waiting(path_);
  while (device_.flock(lockFd_, LOCK_EX) == -EINTR) {
  }
}

Status FloppyDrive::failed(DeviceStep step, int error) {
  if ((error == EACCES || error == EPERM) && !refusalShown_ && notices_.refused) {
    notices_.refused(path_, error);
    refusalShown_ = true;
  }
  // A drive whose change line stays active after it was reported has no disk in it.
  bool writable = false;
  if (error == EIO && changeReported_ && fd_ >= 0 && changeLine(writable)) return status::kTimeOut;
  return statusOfError(step, error);
}

Status FloppyDrive::openDevice() {
  if (fd_ >= 0) return status::kOk;
  // A plain open makes the kernel take note of the disk now in the drive (after a change it
  // refuses transfers until then); it is closed again at once. The drive is then driven through
  // an O_NDELAY descriptor, which the kernel gives for a protected disk and an empty drive too,
  // so that the geometry and state ioctls always answer.
  lockDevice();
  const int probe = device_.open(path_, O_RDONLY | O_CLOEXEC);
  if (probe >= 0) device_.close(probe);
  if (probe == -ENOENT || probe == -ENODEV) return failed(DeviceStep::Open, -probe);
  readOnly_ = false;
  int fd = device_.open(path_, O_RDWR | O_NDELAY | O_CLOEXEC);
  if (fd == -EROFS || fd == -EACCES || fd == -EPERM) {
    const int refused = fd;
    fd = device_.open(path_, O_RDONLY | O_NDELAY | O_CLOEXEC);
    if (fd < 0) return failed(DeviceStep::Open, -refused);
    readOnly_ = true;
  }
  if (fd < 0) return failed(DeviceStep::Open, -fd);
  fd_ = fd;
  return status::kOk;
}

void FloppyDrive::closeDevice() {
  if (fd_ >= 0) device_.close(fd_);
  fd_ = -1;
  geometry_.reset();
}

bool FloppyDrive::changeLine(bool& writable) {
  floppy_drive_struct state{};
  if (device_.ioctl(fd_, FDPOLLDRVSTAT, &state) < 0) {
    writable = !readOnly_;
    return false;
  }
  writable = (state.flags & FD_DISK_WRITABLE) != 0 && !readOnly_;
  return (state.flags & (FD_DISK_CHANGED | FD_DISK_NEWCHANGE)) != 0;
}

void FloppyDrive::forgetDisk() {
  density_.reset();
  // Never serve data of an earlier disk from the block device's cache.
  device_.ioctl(fd_, BLKFLSBUF, nullptr);
}

Status FloppyDrive::checkChange() {
  bool writable = false;
  if (!changeLine(writable)) {
    changeReported_ = false;
    return status::kOk;
  }
  if (changeReported_) return status::kOk;
  changeReported_ = true;
  forgetDisk();
  // The next transfer opens the drive again, so that the kernel takes the new disk.
  closeDevice();
  return status::kDiskChanged;
}

Status FloppyDrive::checkWritable() {
  if (readOnly_) return status::kWriteProtected;
  bool writable = false;
  // While the change line stays active the drive has not stepped over a disk since the change:
  // the tab says nothing then (a drive without a disk reads as protected), and the transfer
  // itself tells a missing disk (80h) from a protected one.
  const bool unsettled = changeLine(writable);
  return writable || unsettled ? status::kOk : status::kWriteProtected;
}

Status FloppyDrive::useGeometry(Density density, const DiskParams& params) {
  floppy_struct wanted = floppyGeometry(density, params);
  if (geometry_ && sameGeometry(*geometry_, wanted)) return status::kOk;
  const int result = device_.ioctl(fd_, FDSETPRM, &wanted);
  if (result < 0) return failed(DeviceStep::Open, -result);
  geometry_ = wanted;
  return status::kOk;
}

off_t FloppyDrive::offsetOf(Density density, SectorAddress at, const DiskParams& params) const {
  const off_t track = static_cast<off_t>(at.cylinder) * kHeads + at.head;
  return (track * sectorsPerTrack(density, params) + (at.sector - 1)) * params.sectorBytes();
}

Status FloppyDrive::reset(const DiskParams& params) {
  // A drive that is not there has nothing to reset; its transfers answer for it.
  if (const Status st = openDevice(); st != status::kOk) return st == status::kTimeOut ? status::kOk : st;
  forgetDisk();
  if (params.sizeCode == kSizeCode1024) return useGeometry(Density::High, params);
  // The restore: the device goes back to the geometry it finds for itself.
  geometry_.reset();
  device_.ioctl(fd_, FDCLRPRM, nullptr);
  return status::kOk;
}

Status FloppyDrive::readAt(Density density, SectorAddress at, int count, const DiskParams& params,
                           std::span<std::uint8_t> data) {
  if (!onOneTrackSide(at, count, sectorsPerTrack(density, params))) return status::kSectorNotFound;
  const std::size_t bytes = static_cast<std::size_t>(count) * params.sectorBytes();
  if (data.size() < bytes) return status::kInvalidCommand;
  if (const Status st = useGeometry(density, params); st != status::kOk) return st;
  const ssize_t got = device_.pread(fd_, data.data(), bytes, offsetOf(density, at, params));
  if (got < 0) return failed(DeviceStep::Read, static_cast<int>(-got));
  if (static_cast<std::size_t>(got) != bytes) return status::kSectorNotFound;
  changeReported_ = false;  // the disk was reached: a later change is a new one
  return status::kOk;
}

Status FloppyDrive::read(SectorAddress at, int count, const DiskParams& params,
                         std::span<std::uint8_t> data) {
  if (const Status st = openDevice(); st != status::kOk) return st;
  if (const Status st = checkChange(); st != status::kOk) return st;
  if (density_) {
    const Status st = readAt(*density_, at, count, params, data);
    if (st != status::kOk) density_.reset();  // the next read searches again
    return st;
  }
  Status st = status::kOk;
  for (const Density density : {Density::High, Density::Double}) {
    st = readAt(density, at, count, params, data);
    if (st == status::kOk) {
      density_ = density;
      return st;
    }
    if (st == status::kTimeOut) return st;
  }
  return st;
}

Status FloppyDrive::write(SectorAddress at, int count, const DiskParams& params,
                          std::span<const std::uint8_t> data) {
  if (const Status st = openDevice(); st != status::kOk) return st;
  if (const Status st = checkChange(); st != status::kOk) return st;
  if (const Status st = checkWritable(); st != status::kOk) return st;
  const Density density = density_.value_or(Density::High);
  if (!onOneTrackSide(at, count, sectorsPerTrack(density, params))) return status::kSectorNotFound;
  const std::size_t bytes = static_cast<std::size_t>(count) * params.sectorBytes();
  if (data.size() < bytes) return status::kInvalidCommand;
  if (const Status st = useGeometry(density, params); st != status::kOk) return st;
  const ssize_t put = device_.pwrite(fd_, data.data(), bytes, offsetOf(density, at, params));
  if (put < 0) return failed(DeviceStep::Write, static_cast<int>(-put));
  if (static_cast<std::size_t>(put) != bytes) return status::kWriteFault;
  changeReported_ = false;
  return status::kOk;
}

Status FloppyDrive::formatTrack(int cylinder, int head, const DiskParams& params) {
  if (const Status st = openDevice(); st != status::kOk) return st;
  if (const Status st = checkChange(); st != status::kOk) return st;
  if (const Status st = checkWritable(); st != status::kOk) return st;
  if (cylinder < 0 || cylinder >= kCylinders || head < 0 || head >= kHeads) {
    return status::kSectorNotFound;
  }
  // A format of half the sectors of a high-density track side, or fewer, is one at double
  // density: the geometry is the table's at that density.
  const bool doubleDensity = params.sectorsPerTrack * 2 <= DiskParams::akai().sectorsPerTrack;
  const Density density = doubleDensity ? Density::Double : Density::High;
  DiskParams table = params;
  if (density == Density::Double) table.sectorsPerTrack = params.sectorsPerTrack * 2;
  if (const Status st = useGeometry(density, table); st != status::kOk) return st;
  // The transfers after a format go at its density, also when the format failed: none of them
  // lands on a disk of the other density in the places of this one.
  density_ = density;
  format_descr track{0, static_cast<unsigned>(head), static_cast<unsigned>(cylinder)};
  int result = device_.ioctl(fd_, FDFMTBEG, nullptr);
  if (result >= 0) result = device_.ioctl(fd_, FDFMTTRK, &track);
  const int ended = device_.ioctl(fd_, FDFMTEND, nullptr);
  if (result >= 0) result = ended;
  if (result < 0) return failed(DeviceStep::Format, -result);
  changeReported_ = false;
  // The kernel fills new sectors with a byte of its own; the samplers expect the table's.
  const std::vector<std::uint8_t> fill(static_cast<std::size_t>(params.sectorsPerTrack) * params.sectorBytes(),
                                       params.fillByte);
  const ssize_t put = device_.pwrite(fd_, fill.data(), fill.size(), offsetOf(density, {cylinder, head, 1}, table));
  if (put < 0) return failed(DeviceStep::Write, static_cast<int>(-put));
  return static_cast<std::size_t>(put) == fill.size() ? status::kOk : status::kWriteFault;
}

Status FloppyDrive::flush() {
  if (fd_ < 0) return status::kOk;
  // Writes reach the disk here; on a floppy the order of the writes is what protects the data.
  int result = device_.fsync(fd_);
  const int flushed = device_.ioctl(fd_, FDFLUSH, nullptr);
  if (result >= 0) result = flushed;
  return result < 0 ? failed(DeviceStep::Flush, -result) : status::kOk;
}

}  // namespace tovix
