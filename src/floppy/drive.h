// What the diskette service needs of a medium: a disk image, a real floppy drive, or a fake in
// the tests. Every operation answers a diskette status code.
#pragma once

#include <cstdint>
#include <span>

#include "floppy/block_transfer.h"
#include "floppy/status.h"

namespace tovix {

// What the parameter table in force says about the sectors of a transfer.
struct MediaParams {
  int sizeCode = kSizeCode1024;  // sector size is 128 << sizeCode
  int lastSector = kHighDensity;
  std::uint8_t fillByte = 0;

  int sectorBytes() const { return 128 << sizeCode; }
};

// One sector's address field of a format request.
struct FormatTable {
  std::uint8_t trk;
  std::uint8_t sid;
  std::uint8_t sec;
  std::uint8_t len;
};

// Whether `count` sectors from `at` lie on one track side of `sectorsPerTrack` sectors, on a disk
// of 80 cylinders and 2 heads: no transfer runs past the end of a track side.
inline bool onOneTrackSide(SectorAddress at, int count, int sectorsPerTrack) {
  return at.cylinder >= 0 && at.cylinder < kCylinders && at.head >= 0 && at.head < kHeads && at.sector >= 1 &&
         count >= 1 && at.sector + count - 1 <= sectorsPerTrack;
}

class Drive {
 public:
  virtual ~Drive() = default;
  // The table in force says which sectors the transfers until the next reset will use: the
  // tool's own table after the drive set-up, the table found before it after the restore.
  virtual Status reset(const MediaParams& media) = 0;
  // `data` holds count * media.sectorBytes() bytes.
  virtual Status read(SectorAddress at, int count, const MediaParams& media,
                      std::span<std::uint8_t> data) = 0;
  virtual Status write(SectorAddress at, int count, const MediaParams& media,
                       std::span<const std::uint8_t> data) = 0;
  virtual Status formatTrack(int cylinder, int head, std::span<const FormatTable> fields,
                             const MediaParams& media) = 0;
  virtual Status flush() = 0;
};

// A drive with no disk in it: every transfer times out, as a drive does that never sees an
// index pulse.
class EmptyDrive : public Drive {
 public:
  Status reset(const MediaParams&) override { return status::kOk; }
  Status read(SectorAddress, int, const MediaParams&, std::span<std::uint8_t>) override {
    return status::kTimeOut;
  }
  Status write(SectorAddress, int, const MediaParams&, std::span<const std::uint8_t>) override {
    return status::kTimeOut;
  }
  Status formatTrack(int, int, std::span<const FormatTable>, const MediaParams&) override {
    return status::kTimeOut;
  }
  Status flush() override { return status::kOk; }
};

}  // namespace tovix
