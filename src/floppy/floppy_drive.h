// A floppy drive of the PC (/dev/fd0 or /dev/fd1) as a drive. The kernel's floppy driver is
// told the geometry of the parameters in force (1024-byte sectors), and the density of each
// disk is found as the BIOS finds it: high density first, and after a failed read both
// densities in turn; the one that reads is kept until the disk changes. A format lays a track
// side down at the density its sectors say: ten at 500 kbit/s, five at 250 kbit/s.
#pragma once

#include <linux/fd.h>

#include <functional>
#include <optional>
#include <string>

#include "floppy/drive.h"
#include "floppy/floppy_device.h"

namespace tovix {

// The geometry the kernel is given for a density and the table in force.
floppy_struct floppyGeometry(Density density, const DiskParams& params);

// What the drive turns a failed system call into, in one place.
enum class DeviceStep { Open, Read, Write, Format, Flush };
Status statusOfError(DeviceStep step, int error);

class FloppyDrive : public Drive {
 public:
  // What the drive has to tell the user beside a status: that the device refused access (with
  // errno, once), and that another run holds the drive (once, before waiting for it).
  struct Notices {
    std::function<void(const std::string& path, int error)> refused;
    std::function<void(const std::string& path)> waiting;
  };
  FloppyDrive(FloppyDevice& device, std::string path, Notices notices = {});
  ~FloppyDrive() override;
  FloppyDrive(const FloppyDrive&) = delete;
  FloppyDrive& operator=(const FloppyDrive&) = delete;

  Status reset(const DiskParams& params) override;
  Status read(SectorAddress at, int count, const DiskParams& params,
              std::span<std::uint8_t> data) override;
  Status write(SectorAddress at, int count, const DiskParams& params,
               std::span<const std::uint8_t> data) override;
  Status formatTrack(int cylinder, int head, const DiskParams& params) override;
  Status flush() override;

 private:
  Status openDevice();
  void closeDevice();
  // Holds the drive against other runs for as long as this drive lives. Every run has the drive
  // to itself, a reading one too: the geometry and the cache the kernel keeps are the drive's.
  void lockDevice();
  // 06h once for a disk change (the caller repeats), then the transfer goes ahead.
  Status checkChange();
  bool changeLine(bool& writable);
  // 03h for a disk known to be protected, or a device opened for reading only.
  Status checkWritable();
  void forgetDisk();
  Status useGeometry(Density density, const DiskParams& params);
  Status readAt(Density density, SectorAddress at, int count, const DiskParams& params,
                std::span<std::uint8_t> data);
  Status failed(DeviceStep step, int error);
  off_t offsetOf(Density density, SectorAddress at, const DiskParams& params) const;

  FloppyDevice& device_;
  std::string path_;
  Notices notices_;
  int fd_ = -1;
  int lockFd_ = -1;
  bool readOnly_ = false;
  bool refusalShown_ = false;
  bool changeReported_ = false;
  std::optional<Density> density_;
  std::optional<floppy_struct> geometry_;
};

}  // namespace tovix
