// Blocks to sectors: whole 1024-byte blocks in and out by block number at the density of the
// disk, and track sides laid down whole. Each call is one request to the drive and returns its
// status unchanged: no retry, no cache, no check. The caller keeps every transfer on one
// track side.
#pragma once

#include <cstdint>
#include <span>

#include "floppy/drive.h"

namespace tovix {

class BlockDevice {
 public:
  explicit BlockDevice(Drive& drive) : drive_(drive) {}

  Density density() const { return density_; }
  void setDensity(Density density) { density_ = density; }
  int blocks() const { return blocksOf(density_); }

  // The drive takes the tool's sectors until the restore, which gives it back the PC's.
  Status setUp() { return drive_.reset(DiskParams::akai()); }
  Status restore() { return drive_.reset(DiskParams::pc()); }

  // `data` holds count * 1024 bytes.
  Status read(int block, int count, std::span<std::uint8_t> data) {
    return drive_.read(blockAddress(block, density_), count, params_, data);
  }
  Status write(int block, int count, std::span<const std::uint8_t> data) {
    return drive_.write(blockAddress(block, density_), count, params_, data);
  }
  // The sectors of a track side at the density of the disk: they tell the drive the density
  // the format lays down, as the media type set for a format does.
  Status formatTrack(int cylinder, int head) {
    DiskParams format = params_;
    format.sectorsPerTrack = sectorsPerTrack(density_);
    return drive_.formatTrack(cylinder, head, format);
  }
  Status flush() { return drive_.flush(); }

 private:
  Drive& drive_;
  DiskParams params_ = DiskParams::akai();
  Density density_ = Density::High;
};

}  // namespace tovix
