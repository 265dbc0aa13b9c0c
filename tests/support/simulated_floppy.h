// A floppy drive of the PC as the kernel's floppy driver shows it, simulated in memory for the
// tests: a disk (or none) with its own recording rate and sectors on every track side, a
// write-protect tab, a disk-change line, the geometry the caller gave with FDSETPRM, and the
// errors a real drive gives when the geometry does not fit the disk. Every call is recorded.
#pragma once

#include <linux/fd.h>
#include <sys/types.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "floppy/geometry.h"
#include "floppy/floppy_device.h"

namespace tovix::testing {

// What a disk holds when it is put in the drive.
enum class DiskKind {
  AkaiHigh,    // high density (500 kbit/s), 10 sectors of 1024 bytes a track side
  AkaiDouble,  // double density (250 kbit/s), 5 sectors of 1024 bytes
  PcHigh,      // a PC disk of 1440 KB: 18 sectors of 512 bytes at 500 kbit/s
  PcDouble,    // a PC disk of 720 KB: 9 sectors of 512 bytes at 250 kbit/s
  BlankHigh,   // a high-density disk that was never formatted: no sector on it
  BlankDouble, // a double-density disk that was never formatted
};

// The kernel's data rate codes (bits 0-1 of floppy_struct.rate).
constexpr unsigned kRate500k = 0;
constexpr unsigned kRate250k = 2;

struct DeviceCall {
  enum Kind { Open, Close, Ioctl, Pread, Pwrite, Fsync };
  Kind kind;
  unsigned long request = 0;  // Ioctl
  int flags = 0;              // Open
  off_t offset = 0;           // Pread, Pwrite
  std::size_t bytes = 0;
  // Pread and Pwrite: the first sector the offset gives under the geometry in force and the
  // number of sectors; FDFMTTRK: the track side, sector 1, and the sectors laid down.
  SectorAddress at{0, 0, 0};
  int count = 0;
  long result = 0;
};

class SimulatedFloppy : public FloppyDevice {
 public:
  // The byte the kernel fills newly formatted sectors with.
  static constexpr std::uint8_t kKernelFill = 0xF6;

  // A drive with no disk in it.
  SimulatedFloppy() = default;
  // A drive with a disk just put in: its change line is active.
  explicit SimulatedFloppy(DiskKind kind, bool writeProtected = false) { insert(kind, writeProtected); }

  // Puts a disk in (taking out the one there was). Its sectors are zero, or `contents`: every
  // sector, track side after track side (cylinder 0 head 0, cylinder 0 head 1, ...), which for
  // an Akai disk is its blocks in order. The change line goes active.
  void insert(DiskKind kind, bool writeProtected = false);
  void insert(DiskKind kind, const std::vector<std::uint8_t>& contents, bool writeProtected = false);
  void remove();
  void setWriteProtected(bool on) { writeProtected_ = on; }
  // A sector of the disk whose data do not read (a CRC error): a read over it fails with EIO,
  // as the kernel's does, until a write or a format lays it down anew.
  void setUnreadable(int cylinder, int head, int sector);

  // Opens fail with `error`: every open, or only those that ask for writing.
  void refuseOpen(int error, bool writeOnly = false) {
    openError_ = error;
    openErrorWriteOnly_ = writeOnly;
  }
  // The error of a transfer with no disk in the drive (ENXIO unless set).
  void setNoDiskError(int error) { noDiskError_ = error; }
  // The next `times` ioctls of `request` fail with `error`.
  void failIoctl(unsigned long request, int error, int times = 1) {
    ioctlFailure_ = {request, error, times};
  }

  bool hasDisk() const { return present_; }
  bool changeLineActive() const { return changeLine_; }
  // The geometry in force: the last FDSETPRM, none after FDCLRPRM.
  const std::optional<floppy_struct>& geometry() const { return geometry_; }

  // The disk's sectors as insert() takes them.
  std::vector<std::uint8_t> contents() const;
  std::vector<std::uint8_t> sector(int cylinder, int head, int sector) const;
  int sectorsOn(int cylinder, int head) const { return side(cylinder, head).sectors; }
  int sectorBytesOn(int cylinder, int head) const { return side(cylinder, head).sectorBytes; }

  const std::vector<DeviceCall>& calls() const { return calls_; }
  void clearCalls() { calls_.clear(); }
  // The requests of the ioctls, in order.
  std::vector<unsigned long> ioctls() const;
  // The reads or writes (kind Pread or Pwrite) as sector addresses, in order.
  std::vector<DeviceCall> transfers(DeviceCall::Kind kind) const;
  // Every geometry given with FDSETPRM, in order.
  const std::vector<floppy_struct>& geometriesSet() const { return geometriesSet_; }

  int open(const std::string& path, int flags) override;
  int close(int fd) override;
  int ioctl(int fd, unsigned long request, void* argument) override;
  ssize_t pread(int fd, void* data, size_t bytes, off_t offset) override;
  ssize_t pwrite(int fd, const void* data, size_t bytes, off_t offset) override;
  int fsync(int fd) override;
  // The drive is this test's alone: every lock is granted.
  int flock(int, int) override { return 0; }

  std::string openedPath;  // the path of the last open

 private:
  struct TrackSide {
    int sectorBytes = 0;
    int sectors = 0;
    std::vector<std::uint8_t> data;
    std::vector<bool> unreadable;  // of each sector; empty while all read
  };
  struct IoctlFailure {
    unsigned long request = 0;
    int error = 0;
    int times = 0;
  };
  // The sectors of a transfer under the geometry in force.
  struct Span {
    int sectorBytes = 0;
    int perTrack = 0;
    int heads = 0;
    long first = 0;
    long count = 0;
  };

  const TrackSide& side(int cylinder, int head) const { return sides_.at(static_cast<std::size_t>(cylinder * 2 + head)); }
  TrackSide& side(int cylinder, int head) { return sides_.at(static_cast<std::size_t>(cylinder * 2 + head)); }
  SectorAddress addressOf(const Span& span, long index) const;
  // -errno when the transfer cannot be placed, else 0; `span.count` is 0 at the device's end.
  int locate(off_t offset, std::size_t bytes, Span& span) const;
  // -errno when the disk cannot give or take the sectors of `span`, else 0. A drive with a
  // disk steps its head, which clears the change line, whether or not the sectors then fit.
  int reach(const Span& span);
  bool writableFd(int fd) const;
  long record(DeviceCall call, long result) {
    call.result = result;
    calls_.push_back(call);
    return result;
  }

  bool present_ = false;
  bool writeProtected_ = false;
  bool changeLine_ = true;  // a drive without a disk never sees its change line cleared
  int generation_ = 0;
  unsigned rate_ = kRate500k;
  std::array<TrackSide, kCylinders * kHeads> sides_{};
  std::optional<floppy_struct> geometry_;
  std::vector<floppy_struct> geometriesSet_;

  int openError_ = 0;
  bool openErrorWriteOnly_ = false;
  int noDiskError_ = ENXIO;
  IoctlFailure ioctlFailure_;
  struct OpenFile {
    int fd;
    bool writable;
  };
  std::vector<OpenFile> files_;
  int nextFd_ = 3;
  std::vector<DeviceCall> calls_;
};

}  // namespace tovix::testing
