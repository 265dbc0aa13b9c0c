// A floppy drive of the PC (/dev/fd0 or /dev/fd1) as a drive of the diskette service. The
// kernel's floppy driver is told the geometry of the table in force (1024-byte sectors), and
// the density of each disk is found as the BIOS finds it: high density first, and after a
// failed read both densities in turn; the one that reads is kept until the disk changes.
#pragma once

#include <linux/fd.h>

#include <cstdio>
#include <optional>
#include <string>

#include "floppy/drive.h"
#include "floppy/floppy_device.h"

namespace tovix {

enum class Density { High, Double };

// The geometry the kernel is given for a density and the table in force.
floppy_struct floppyGeometry(Density density, const MediaParams& media);

// What the drive turns a failed system call into, in one place.
enum class DeviceStep { Open, Read, Write, Format, Flush };
Status statusOfError(DeviceStep step, int error);

class FloppyDrive : public Drive {
 public:
  // `diagnostics` gets the one line that names the device when access is refused.
  FloppyDrive(FloppyDevice& device, std::string path, std::FILE* diagnostics);
  ~FloppyDrive() override;
  FloppyDrive(const FloppyDrive&) = delete;
  FloppyDrive& operator=(const FloppyDrive&) = delete;

  Status reset(const MediaParams& media) override;
  Status read(SectorAddress at, int count, const MediaParams& media,
              std::span<std::uint8_t> data) override;
  Status write(SectorAddress at, int count, const MediaParams& media,
               std::span<const std::uint8_t> data) override;
  Status formatTrack(int cylinder, int head, std::span<const FormatTable> fields,
                     const MediaParams& media) override;
  Status flush() override;

 private:
  Status openDevice();
  void closeDevice();
  // 06h once for a disk change (the caller repeats), then the transfer goes ahead.
  Status checkChange();
  bool changeLine(bool& writable);
  // 03h for a disk known to be protected, or a device opened for reading only.
  Status checkWritable();
  void forgetDisk();
  Status useGeometry(Density density, const MediaParams& media);
  Status readAt(Density density, SectorAddress at, int count, const MediaParams& media,
                std::span<std::uint8_t> data);
  Status failed(DeviceStep step, int error);
  off_t offsetOf(Density density, SectorAddress at, const MediaParams& media) const;

  FloppyDevice& device_;
  std::string path_;
  std::FILE* diagnostics_;
  int fd_ = -1;
  bool readOnly_ = false;
  bool refusalShown_ = false;
  bool changeReported_ = false;
  std::optional<Density> density_;
  std::optional<floppy_struct> geometry_;
};

}  // namespace tovix
