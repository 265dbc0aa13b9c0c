// A medium that holds sectors: a disk image in memory, a real floppy drive, or a fake in the
// tests. Every operation answers a diskette status code.
#pragma once

#include <cstdint>
#include <span>

#include "floppy/geometry.h"
#include "floppy/status.h"

namespace tovix {

// What a run does with a drive, for the lock it holds: a run that only reads shares the drive
// with other readers, one that writes has it to itself.
enum class DriveAccess { Read, Write };

class Drive {
 public:
  virtual ~Drive() = default;
  // `params` say which sectors the transfers until the next reset use: the tool's own after the
  // set-up, the PC's after the restore.
  virtual Status reset(const DiskParams& params) = 0;
  // `data` holds count * params.sectorBytes() bytes.
  virtual Status read(SectorAddress at, int count, const DiskParams& params,
                      std::span<std::uint8_t> data) = 0;
  virtual Status write(SectorAddress at, int count, const DiskParams& params,
                       std::span<const std::uint8_t> data) = 0;
  // Lays down sectors 1 to params.sectorsPerTrack of one track side, filled with the fill byte.
  virtual Status formatTrack(int cylinder, int head, const DiskParams& params) = 0;
  // Makes every write reach the medium; a failure here is a failed write.
  virtual Status flush() = 0;
};

}  // namespace tovix
