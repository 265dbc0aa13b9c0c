// Blocks to sectors: whole 1024-byte blocks in and out by block number at the density of the
// disk, and track sides laid down whole. The numbered-block face splits a transfer at the end
// of each track side; the calls that take a count are one request each, for a caller that keeps
// every transfer on one track side. Every request returns the drive's status unchanged: no
// retry, no cache, no check.
#pragma once

#include <cstdint>
#include <span>

#include "floppy/drive.h"
#include "floppy/numbered_blocks.h"

namespace tovix {

class BlockDevice final : public NumberedBlocks {
 public:
  explicit BlockDevice(Drive& drive) : drive_(drive) {}

  Density density() const { return density_; }
  void setDensity(Density density) { density_ = density; }
  int blocks() const { return blocksOf(density_); }

  // The drive takes the tool's sectors until the restore, which gives it back the PC's.
  Status setUp() { return drive_.reset(DiskParams::akai()); }
  Status restore() { return drive_.reset(DiskParams::pc()); }

  // The density probe: the disk's blocks are those of the density it reads at.
  BlocksFound find() override;
  int blockBytes() const override { return kBlockSize; }
  std::uint32_t blockCount() const override { return static_cast<std::uint32_t>(blocks()); }
  // One request for each track side the blocks lie on.
  Status read(std::uint32_t n, std::span<std::uint8_t> data) override;
  Status write(std::uint32_t n, std::span<const std::uint8_t> data) override;
  Status flush() override { return drive_.flush(); }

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

 private:
  // The blocks from `from` up to the end of its track side, at most `most` of them.
  int blocksOnSide(int from, int most) const;

  Drive& drive_;
  DiskParams params_ = DiskParams::akai();
  Density density_ = Density::High;
};

}  // namespace tovix
