// Sectors in memory: the disk of an image between its load and its publication, and the disk
// under the tests' recording fake and the fuzzers.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "floppy/drive.h"

namespace tovix {

struct MediumShape {
  int sectorsPerTrack;
  int sectorBytes;

  std::size_t bytes() const { return static_cast<std::size_t>(kCylinders) * kHeads * sectorsPerTrack * sectorBytes; }
};

// The sectors of a whole disk, in order, handed out a piece at a time: the bytes from `at` on
// into `out`. False when they cannot be had (errno set).
using SectorSource = std::function<bool(std::size_t at, std::span<std::uint8_t> out)>;
// Such a source over sectors in memory, which outlive it.
SectorSource sectorsIn(std::span<const std::uint8_t> sectors);

class MemoryDrive : public Drive {
 public:
  // `statuses` is empty, or holds what each sector (in the order of `bytes`) answers when read:
  // a sector that does not read stops a read there with its status until a write or a format
  // lays it down anew.
  MemoryDrive(MediumShape shape, std::vector<std::uint8_t> bytes, std::vector<Status> statuses = {});
  // An unformatted high-density disk of zeros.
  MemoryDrive();

  Status reset(const DiskParams&) override { return status::kOk; }
  Status read(SectorAddress at, int count, const DiskParams& params,
              std::span<std::uint8_t> data) override;
  Status write(SectorAddress at, int count, const DiskParams& params,
               std::span<const std::uint8_t> data) override;
  // A disk of another shape becomes a high-density one of 1024-byte sectors when formatted.
  Status formatTrack(int cylinder, int head, const DiskParams& params) override;
  Status flush() override { return status::kOk; }

  const std::vector<std::uint8_t>& bytes() const { return bytes_; }
  std::vector<std::uint8_t>& bytes() { return bytes_; }
  const std::vector<Status>& statuses() const { return statuses_; }
  MediumShape shape() const { return shape_; }
  bool changed() const { return changed_; }
  void setChanged(bool changed) { changed_ = changed; }

 private:
  // The byte offset of a transfer, or none when the medium has no such sectors.
  bool locate(SectorAddress at, int count, const DiskParams& params, std::size_t& offset) const;

  // Marks `count` sectors from the one at `offset` as read well.
  void layDown(std::size_t offset, int count);

  MediumShape shape_;
  std::vector<std::uint8_t> bytes_;
  std::vector<Status> statuses_;
  bool changed_ = false;
};

}  // namespace tovix
