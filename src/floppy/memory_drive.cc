/*
 * Keeps a whole disk as one flat run of bytes, track side after track side, and turns sector
 * addresses into offsets in it. Reads, writes and formats find their place through locate(), which
 * accepts only the sector size and track length of the current shape_. The statuses run parallel
 * to the sectors, or are empty when all of them read. A write or a format marks its sectors good
 * again and sets changed_.
 */
#include "floppy/memory_drive.h"

#include <algorithm>
#include <cerrno>

namespace tovix {
namespace {

constexpr MediumShape kHighDensityShape{10, kBlockSize};
constexpr int kDoubleDensitySectors = 5;

}  // namespace

SectorSource sectorsIn(std::span<const std::uint8_t> sectors) {
  return [sectors](std::size_t at, std::span<std::uint8_t> out) {
    // Comparing at first keeps the subtraction from wrapping; an empty piece exactly at the end
    // still succeeds.
    if (at > sectors.size() || out.size() > sectors.size() - at) {
      errno = EINVAL;
      return false;
    }
    std::copy_n(sectors.begin() + static_cast<std::ptrdiff_t>(at), out.size(), out.begin());
    return true;
  };
}

MemoryDrive::MemoryDrive(MediumShape shape, std::vector<std::uint8_t> bytes, std::vector<Status> statuses)
    : shape_(shape), bytes_(std::move(bytes)), statuses_(std::move(statuses)) {
  // assign, not resize, for a blank disk: GCC 12 warns of a bogus bound in resize's move.
  if (bytes_.empty()) {
    bytes_.assign(shape_.bytes(), 0);
  } else {
    // Bytes of another length are cut or filled with zeros to fit the shape, so offsets from
    // locate() stay inside the vector.
    bytes_.resize(shape_.bytes(), 0);
  }
  // A short list is filled up with good statuses, one a sector. An empty one stays empty, which
  // the other methods take as every sector reading.
  if (!statuses_.empty()) statuses_.resize(shape_.bytes() / static_cast<std::size_t>(shape_.sectorBytes), status::kOk);
}

MemoryDrive::MemoryDrive() : MemoryDrive(kHighDensityShape, {}) {}

bool MemoryDrive::locate(SectorAddress at, int count, const DiskParams& params, std::size_t& offset) const {
  if (params.sectorBytes() != shape_.sectorBytes || !onOneTrackSide(at, count, shape_.sectorsPerTrack)) return false;
  const std::size_t track = static_cast<std::size_t>(at.cylinder) * kHeads + at.head;
  // Sectors count from 1. With 10 sectors of 1024 bytes, cylinder 0, head 1, sector 3 is on track
  // 1, so its offset is (10 + 2) * 1024 = 12288.
  offset = (track * shape_.sectorsPerTrack + (at.sector - 1)) * shape_.sectorBytes;
  return true;
}

Status MemoryDrive::read(SectorAddress at, int count, const DiskParams& params, std::span<std::uint8_t> data) {
  std::size_t offset = 0;
  if (!locate(at, count, params, offset)) return status::kSectorNotFound;
  const std::size_t bytes = static_cast<std::size_t>(count) * shape_.sectorBytes;
  if (data.size() < bytes) return status::kInvalidCommand;
  // The sectors before one that does not read come through; the read stops at it.
  const std::size_t first = offset / static_cast<std::size_t>(shape_.sectorBytes);
  std::size_t good = static_cast<std::size_t>(count);
  // Lowering good to i also ends the loop. If the third of 5 sectors is bad, good becomes 2: two
  // sectors are copied and the third's status is returned.
  for (std::size_t i = 0; i < good && !statuses_.empty(); ++i) {
    if (statuses_[first + i] != status::kOk) good = i;
  }
  std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(offset), good * shape_.sectorBytes, data.begin());
  return good < static_cast<std::size_t>(count) ? statuses_[first + good] : status::kOk;
}

void MemoryDrive::layDown(std::size_t offset, int count) {
  if (statuses_.empty()) return;
  std::fill_n(statuses_.begin() + static_cast<std::ptrdiff_t>(offset / shape_.sectorBytes), count, status::kOk);
}

Status MemoryDrive::write(SectorAddress at, int count, const DiskParams& params,
                          std::span<const std::uint8_t> data) {
  std::size_t offset = 0;
  if (!locate(at, count, params, offset)) return status::kSectorNotFound;
  const std::size_t bytes = static_cast<std::size_t>(count) * shape_.sectorBytes;
  // Both checks come before any change, so a refused write leaves bytes, statuses and changed_ as
  // they were. Data beyond count sectors is ignored.
  if (data.size() < bytes) return status::kInvalidCommand;
  std::copy_n(data.begin(), bytes, bytes_.begin() + static_cast<std::ptrdiff_t>(offset));
  layDown(offset, count);
  changed_ = true;
  return status::kOk;
}

Status MemoryDrive::formatTrack(int cylinder, int head, const DiskParams& params) {
  // A track side of 1024-byte sectors at either density: 10 of them or 5.
  const MediumShape wanted{params.sectorsPerTrack, params.sectorBytes()};
  if (cylinder < 0 || cylinder >= kCylinders || head < 0 || head >= kHeads || params.sizeCode != kSizeCode1024 ||
      (params.sectorsPerTrack != kHighDensityShape.sectorsPerTrack && params.sectorsPerTrack != kDoubleDensitySectors)) {
    return status::kSectorNotFound;
  }
  // A disk of another shape becomes one of the sectors formatted.
  if (shape_.sectorsPerTrack != wanted.sectorsPerTrack || shape_.sectorBytes != wanted.sectorBytes) {
    // The new shape moves every sector's offset, so the whole disk is refilled, not just this
    // track side, and no old status is kept. This must come before locate(), which would refuse
    // params that differ from shape_.
    shape_ = wanted;
    bytes_.assign(shape_.bytes(), params.fillByte);
    statuses_.clear();
  }
  std::size_t offset = 0;
  // The answer is not looked at: cylinder and head were checked above, shape_ now matches params,
  // and the run from sector 1 is exactly one track side.
  locate({cylinder, head, 1}, params.sectorsPerTrack, params, offset);
  std::fill_n(bytes_.begin() + static_cast<std::ptrdiff_t>(offset),
              static_cast<std::size_t>(params.sectorsPerTrack) * kBlockSize, params.fillByte);
  layDown(offset, params.sectorsPerTrack);
  changed_ = true;
  return status::kOk;
}

}  // namespace tovix
