/*
 * Plays a Linux floppy drive at the level of system calls, over track sides held in memory. A
 * transfer goes through locate, which turns the byte range into sectors by the geometry set with
 * FDSETPRM or by the disk's own PC format, then through reach, which checks that the disk can be
 * read that way, and only then are bytes copied. Calls depend on earlier ones through the open
 * descriptors, the geometry, the change line and the scripted failures. Each outcome, a result or
 * a negative errno, goes through record.
 */
#include "support/simulated_floppy.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace tovix::testing {
namespace {

// The sectors are those of one track side. A blank disk has a data rate but no sectors until a
// format lays them down.
struct Layout {
  unsigned rate;
  int sectorBytes;
  int sectors;
};

Layout layoutOf(DiskKind kind) {
  switch (kind) {
    case DiskKind::AkaiHigh: return {kRate500k, 1024, 10};
    case DiskKind::AkaiDouble: return {kRate250k, 1024, 5};
    case DiskKind::PcHigh: return {kRate500k, 512, 18};
    case DiskKind::PcDouble: return {kRate250k, 512, 9};
    case DiskKind::BlankHigh: break;
    case DiskKind::BlankDouble: return {kRate250k, 0, 0};
  }
  return {kRate500k, 0, 0};
}

// Sector size of a geometry, decoded as the kernel decodes it.
int sectorBytesOf(const floppy_struct& g) { return 128 << FD_SIZECODE(&g); }

// The floppy ioctls whose number has bit 6 set change the drive; the kernel refuses them on a
// descriptor opened for reading only.
bool changesDrive(unsigned long request) { return _IOC_TYPE(request) == 2 && (_IOC_NR(request) & 0x40) != 0; }

}  // namespace

// A blank disk gives an empty vector here, which passes the size check of the other insert because
// its sides hold 0 bytes.
void SimulatedFloppy::insert(DiskKind kind, bool writeProtected) {
  const Layout layout = layoutOf(kind);
  insert(kind, std::vector<std::uint8_t>(static_cast<std::size_t>(kCylinders * kHeads * layout.sectors) *
                                             static_cast<std::size_t>(layout.sectorBytes),
                                         0),
         writeProtected);
}

void SimulatedFloppy::insert(DiskKind kind, const std::vector<std::uint8_t>& contents, bool writeProtected) {
  const Layout layout = layoutOf(kind);
  // An AkaiHigh side holds 10 * 1024 = 10240 bytes, so the contents of side i start at i * 10240.
  const std::size_t sideBytes = static_cast<std::size_t>(layout.sectors * layout.sectorBytes);
  // Thrown before anything is changed: the disk that was in the drive stays as it was.
  if (contents.size() != sideBytes * sides_.size()) {
    throw std::invalid_argument("disk contents do not fill the disk");
  }
  for (std::size_t i = 0; i < sides_.size(); ++i) {
    TrackSide& s = sides_[i];
    s.sectorBytes = layout.sectorBytes;
    s.sectors = layout.sectors;
    const auto from = contents.begin() + static_cast<std::ptrdiff_t>(i * sideBytes);
    s.data.assign(from, from + static_cast<std::ptrdiff_t>(sideBytes));
    s.unreadable.clear();
  }
  rate_ = layout.rate;
  present_ = true;
  writeProtected_ = writeProtected;
  // Stays set until a transfer or a format gets to the disk; polling the drive state does not
  // clear it.
  changeLine_ = true;
  ++generation_;
}

// The marks are kept only for sides that have had one; resizing keeps those already set. Writing
// the sector, formatting the side or inserting a disk takes a mark away.
void SimulatedFloppy::setUnreadable(int cylinder, int head, int sector) {
  TrackSide& s = side(cylinder, head);
  if (sector < 1 || sector > s.sectors) throw std::out_of_range("no such sector");
  s.unreadable.resize(static_cast<std::size_t>(s.sectors), false);
  s.unreadable[static_cast<std::size_t>(sector - 1)] = true;
}

void SimulatedFloppy::remove() {
  present_ = false;
  changeLine_ = true;
  ++generation_;
  // The data goes with the disk, so a test that wants it must take contents() first.
  sides_ = {};
}

std::vector<std::uint8_t> SimulatedFloppy::contents() const {
  std::vector<std::uint8_t> bytes;
  for (const TrackSide& s : sides_) bytes.insert(bytes.end(), s.data.begin(), s.data.end());
  return bytes;
}

// Sectors count from 1: sector 3 of 1024 bytes starts at byte 2048 of its side.
std::vector<std::uint8_t> SimulatedFloppy::sector(int cylinder, int head, int sector) const {
  const TrackSide& s = side(cylinder, head);
  if (sector < 1 || sector > s.sectors) throw std::out_of_range("no such sector");
  const auto from = s.data.begin() + static_cast<std::ptrdiff_t>(sector - 1) * s.sectorBytes;
  return {from, from + s.sectorBytes};
}

std::vector<unsigned long> SimulatedFloppy::ioctls() const {
  std::vector<unsigned long> requests;
  for (const DeviceCall& c : calls_) {
    if (c.kind == DeviceCall::Ioctl) requests.push_back(c.request);
  }
  return requests;
}

std::vector<DeviceCall> SimulatedFloppy::transfers(DeviceCall::Kind kind) const {
  std::vector<DeviceCall> found;
  std::copy_if(calls_.begin(), calls_.end(), std::back_inserter(found),
               [kind](const DeviceCall& c) { return c.kind == kind; });
  return found;
}

// False for an unknown descriptor as well as for one opened for reading only; pwrite answers EBADF
// to both.
bool SimulatedFloppy::writableFd(int fd) const {
  const auto file = std::find_if(files_.begin(), files_.end(), [fd](const OpenFile& f) { return f.fd == fd; });
  return file != files_.end() && file->writable;
}

int SimulatedFloppy::open(const std::string& path, int flags) {
  openedPath = path;
  const DeviceCall call{DeviceCall::Open, 0, flags};
  // O_RDONLY is 0 on Linux and cannot be tested as a bit, so the access mode is masked out;
  // O_WRONLY and O_RDWR both count as writing.
  const bool forWriting = (flags & O_ACCMODE) != O_RDONLY;
  // The scripted error comes before any look at the disk, and may be limited to opens for writing.
  if (openError_ != 0 && (!openErrorWriteOnly_ || forWriting)) return static_cast<int>(record(call, -openError_));
  // Without O_NDELAY the kernel looks at the disk first.
  if ((flags & O_NDELAY) == 0) {
    if (!present_) return static_cast<int>(record(call, -ENXIO));
    if (forWriting && writeProtected_) return static_cast<int>(record(call, -EROFS));
  }
  // Closing does not give a number back, so a descriptor used after its close finds no file and
  // gets EBADF.
  files_.push_back({nextFd_, forWriting});
  return static_cast<int>(record(call, nextFd_++));
}

int SimulatedFloppy::close(int fd) {
  const DeviceCall call{DeviceCall::Close};
  const auto file = std::find_if(files_.begin(), files_.end(), [fd](const OpenFile& f) { return f.fd == fd; });
  if (file == files_.end()) return static_cast<int>(record(call, -EBADF));
  files_.erase(file);
  return static_cast<int>(record(call, 0));
}

int SimulatedFloppy::ioctl(int fd, unsigned long request, void* argument) {
  DeviceCall call{DeviceCall::Ioctl, request};
  const auto file = std::find_if(files_.begin(), files_.end(), [fd](const OpenFile& f) { return f.fd == fd; });
  if (file == files_.end()) return static_cast<int>(record(call, -EBADF));
  // Checked before the scripted failure, so a call refused here does not use up one of its times.
  if (changesDrive(request) && !file->writable) return static_cast<int>(record(call, -EPERM));
  if (ioctlFailure_.times > 0 && ioctlFailure_.request == request) {
    --ioctlFailure_.times;
    return static_cast<int>(record(call, -ioctlFailure_.error));
  }
  switch (request) {
    case FDSETPRM: {
      floppy_struct g{};
      std::memcpy(&g, argument, sizeof g);
      const int ssize = sectorBytesOf(g);
      // The kernel's sect counts units of 512 bytes, which must make whole sectors: 20 units are
      // 10 sectors of 1024, while 5 units (2560 bytes) are refused. The disk is not looked at; a
      // geometry that does not suit it fails at the transfer.
      if (static_cast<int>(g.sect) <= 0 || g.head < 1 || g.head > kHeads || g.track < 1 || g.track > kCylinders ||
          (g.sect * 512) % static_cast<unsigned>(ssize) != 0) {
        return static_cast<int>(record(call, -EINVAL));
      }
      geometry_ = g;
      geometriesSet_.push_back(g);
      return static_cast<int>(record(call, 0));
    }
    case FDCLRPRM:
      // From here on locate has to find the format from the disk again.
      geometry_.reset();
      return static_cast<int>(record(call, 0));
    case FDPOLLDRVSTAT: {
      floppy_drive_struct state{};
      if (changeLine_) state.flags |= FD_DISK_CHANGED | FD_DISK_NEWCHANGE;
      if (present_ && !writeProtected_) state.flags |= FD_DISK_WRITABLE;
      state.generation = generation_;
      std::memcpy(argument, &state, sizeof state);
      return static_cast<int>(record(call, 0));
    }
    case FDFMTTRK: {
      format_descr track{};
      std::memcpy(&track, argument, sizeof track);
      // A format needs a geometry set before it, and a track within that geometry; this is settled
      // before the disk is looked at.
      if (!geometry_ || track.track >= geometry_->track || track.head >= geometry_->head) {
        return static_cast<int>(record(call, -EINVAL));
      }
      call.at = {static_cast<int>(track.track), static_cast<int>(track.head), 1};
      if (!present_) return static_cast<int>(record(call, -noDiskError_));
      // Falls as soon as a disk is there, even when the write protection or the rate then stops
      // the format.
      changeLine_ = false;
      if (writeProtected_) return static_cast<int>(record(call, -EROFS));
      // The low two bits of the rate field select the data rate; a disk of the other density
      // cannot be formatted with it.
      if ((geometry_->rate & 3u) != rate_) return static_cast<int>(record(call, -EIO));
      TrackSide& s = side(call.at.cylinder, call.at.head);
      // Only this side takes the new layout, so a disk formatted in part holds sides of different
      // sector sizes. With sect 20 and 1024-byte sectors it gets 20 * 512 / 1024 = 10 sectors, and
      // its old data is gone.
      s.sectorBytes = sectorBytesOf(*geometry_);
      s.sectors = static_cast<int>(geometry_->sect * 512) / s.sectorBytes;
      s.data.assign(static_cast<std::size_t>(s.sectors * s.sectorBytes), kKernelFill);
      s.unreadable.clear();
      call.count = s.sectors;
      return static_cast<int>(record(call, 0));
    }
    // Accepted with no effect: writes land in the track sides at once, so there is no buffer to
    // flush, and a format needs no begin or end here.
    case BLKFLSBUF:
    case FDFMTBEG:
    case FDFMTEND:
    case FDFLUSH:
      return static_cast<int>(record(call, 0));
    default:
      return static_cast<int>(record(call, -ENOTTY));
  }
}

// Numbers run through the sectors of a side, then the heads, then the cylinders. With 10 a track
// and 2 heads, index 25 is track 2: cylinder 1, head 0, sector 6.
SectorAddress SimulatedFloppy::addressOf(const Span& span, long index) const {
  const long track = index / span.perTrack;
  return {static_cast<int>(track / span.heads), static_cast<int>(track % span.heads),
          static_cast<int>(index % span.perTrack) + 1};
}

// Fills the span and returns 0, or a negative errno. With a geometry set it does not ask whether a
// disk is there; reach finds that out.
int SimulatedFloppy::locate(off_t offset, std::size_t bytes, Span& span) const {
  long sectors = 0;
  if (geometry_) {
    span.sectorBytes = sectorBytesOf(*geometry_);
    span.perTrack = static_cast<int>(geometry_->sect * 512) / span.sectorBytes;
    span.heads = static_cast<int>(geometry_->head);
    // The size counts 512-byte units too: 3200 of them are 1600 sectors of 1024 bytes.
    sectors = static_cast<long>(geometry_->size) * 512 / span.sectorBytes;
  } else if (!present_) {
    return -noDiskError_;
  } else if (side(0, 0).sectorBytes == 512) {
    // No geometry given: the kernel finds the PC format of the disk for itself.
    span.sectorBytes = 512;
    span.perTrack = side(0, 0).sectors;
    span.heads = kHeads;
    sectors = static_cast<long>(kCylinders) * kHeads * span.perTrack;
  } else {
    // A disk without 512-byte sectors on its first side, Akai or blank, cannot be used before a
    // geometry is set.
    return -EIO;
  }
  // Offset and length must be whole sectors: 1536 bytes are refused where sectors have 1024.
  if (offset < 0 || offset % span.sectorBytes != 0 || bytes % static_cast<std::size_t>(span.sectorBytes) != 0) {
    return -EINVAL;
  }
  span.first = static_cast<long>(offset / span.sectorBytes);
  // A transfer over the end is cut short: of 1600 sectors, 4 asked for from 1598 leave 2. A start
  // past the end gives a count of 0, not a negative one.
  span.count = std::max(0L, std::min(static_cast<long>(bytes) / span.sectorBytes, sectors - span.first));
  return 0;
}

// Checks the whole span before the caller copies anything, so a transfer that fails here moves no
// data. Getting to a disk clears the change line even if the check then fails.
int SimulatedFloppy::reach(const Span& span) {
  if (!present_) return -noDiskError_;
  changeLine_ = false;
  for (long i = span.first; i < span.first + span.count; ++i) {
    const SectorAddress at = addressOf(span, i);
    // FDSETPRM does not hold the size of a geometry against its tracks, so an address may lie
    // beyond the last cylinder.
    if (at.cylinder >= kCylinders || at.head >= kHeads) return -EIO;
    const TrackSide& s = side(at.cylinder, at.head);
    // The rate matters only with a geometry set; without one the format came from the disk itself.
    // The size is compared for each side, since a format may have changed some sides only.
    if ((geometry_ && (geometry_->rate & 3u) != rate_) || s.sectorBytes != span.sectorBytes ||
        at.sector > s.sectors) {
      return -EIO;  // no address mark the controller can read at this rate and size
    }
  }
  return 0;
}

ssize_t SimulatedFloppy::pread(int fd, void* data, size_t bytes, off_t offset) {
  DeviceCall call{DeviceCall::Pread, 0, 0, offset, bytes};
  if (std::none_of(files_.begin(), files_.end(), [fd](const OpenFile& f) { return f.fd == fd; })) {
    return record(call, -EBADF);
  }
  Span span;
  if (const int error = locate(offset, bytes, span); error != 0) return record(call, error);
  if (span.count == 0) return record(call, 0);  // the end of the device
  // Noted before the checks that follow, so a recorded failure also tells which sectors were asked
  // for.
  call.at = addressOf(span, span.first);
  call.count = static_cast<int>(span.count);
  if (const int error = reach(span); error != 0) return record(call, error);
  // Looks for unreadable sectors ahead of the copying: one of them fails the whole read and leaves
  // the caller's buffer untouched.
  for (long i = span.first; i < span.first + span.count; ++i) {
    const SectorAddress at = addressOf(span, i);
    const TrackSide& s = side(at.cylinder, at.head);
    if (!s.unreadable.empty() && s.unreadable[static_cast<std::size_t>(at.sector - 1)]) return record(call, -EIO);
  }
  auto* out = static_cast<std::uint8_t*>(data);
  for (long i = span.first; i < span.first + span.count; ++i) {
    const SectorAddress at = addressOf(span, i);
    const TrackSide& s = side(at.cylinder, at.head);
    std::copy_n(s.data.begin() + static_cast<std::ptrdiff_t>(at.sector - 1) * s.sectorBytes, s.sectorBytes, out);
    out += s.sectorBytes;
  }
  return record(call, span.count * span.sectorBytes);
}

ssize_t SimulatedFloppy::pwrite(int fd, const void* data, size_t bytes, off_t offset) {
  DeviceCall call{DeviceCall::Pwrite, 0, 0, offset, bytes};
  if (!writableFd(fd)) return record(call, -EBADF);
  Span span;
  if (const int error = locate(offset, bytes, span); error != 0) return record(call, error);
  // Past the end a write has no room, where a read just answers 0; a write of no bytes succeeds.
  if (span.count == 0) return record(call, bytes == 0 ? 0 : -ENOSPC);
  call.at = addressOf(span, span.first);
  call.count = static_cast<int>(span.count);
  // Comes before reach, so a protected disk answers EROFS even when the geometry does not suit it.
  // An empty drive falls through to the error for a missing disk.
  if (present_ && writeProtected_) {
    changeLine_ = false;
    return record(call, -EROFS);
  }
  if (const int error = reach(span); error != 0) return record(call, error);
  const auto* in = static_cast<const std::uint8_t*>(data);
  for (long i = span.first; i < span.first + span.count; ++i) {
    const SectorAddress at = addressOf(span, i);
    TrackSide& s = side(at.cylinder, at.head);
    std::copy_n(in, s.sectorBytes, s.data.begin() + static_cast<std::ptrdiff_t>(at.sector - 1) * s.sectorBytes);
    // Writing a sector afresh makes it readable again.
    if (!s.unreadable.empty()) s.unreadable[static_cast<std::size_t>(at.sector - 1)] = false;
    in += s.sectorBytes;
  }
  // May be less than was asked for, when the span was cut at the end of the device.
  return record(call, span.count * span.sectorBytes);
}

// Only the descriptor is checked; the data is already in the track sides.
int SimulatedFloppy::fsync(int fd) {
  const DeviceCall call{DeviceCall::Fsync};
  if (std::none_of(files_.begin(), files_.end(), [fd](const OpenFile& f) { return f.fd == fd; })) {
    return static_cast<int>(record(call, -EBADF));
  }
  return static_cast<int>(record(call, 0));
}

}  // namespace tovix::testing
