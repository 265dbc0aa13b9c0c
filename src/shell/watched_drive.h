// The session's drive: the selected drive passed through, but that a flush can be held back
// (a format made before an import in the same run then reaches an image with the import, in
// one flush, or not at all), and that the blocks a job moves can be counted for its progress
// line.
#pragma once

#include <functional>
#include <vector>

#include "floppy/drive.h"

namespace tovix {

class WatchedDrive : public Drive {
 public:
  explicit WatchedDrive(Drive& inner) : inner_(inner) {}

  // While held, a flush answers success and leaves the changes where they are.
  void holdFlush(bool held) { held_ = held; }
  // From now on, `moved` is told how many blocks the reads and writes have touched, each
  // counted once however often it is read.
  void countBlocks(std::function<void(long)> moved) {
    moved_ = std::move(moved);
    touched_.assign(kCylinders * kHeads * kMostSectors, false);
    count_ = 0;
  }

  Status reset(const DiskParams& params) override { return inner_.reset(params); }
  Status read(SectorAddress at, int count, const DiskParams& params, std::span<std::uint8_t> data) override {
    const Status st = inner_.read(at, count, params, data);
    touch(at, count);
    return st;
  }
  Status write(SectorAddress at, int count, const DiskParams& params, std::span<const std::uint8_t> data) override {
    const Status st = inner_.write(at, count, params, data);
    touch(at, count);
    return st;
  }
  Status formatTrack(int cylinder, int head, const DiskParams& params) override {
    return inner_.formatTrack(cylinder, head, params);
  }
  Status flush() override { return held_ ? status::kOk : inner_.flush(); }

 private:
  static constexpr int kMostSectors = 32;

  void touch(SectorAddress at, int count) {
    if (!moved_) return;
    for (int k = 0; k < count; ++k) {
      const int sector = at.sector + k;
      if (at.cylinder < 0 || at.cylinder >= kCylinders || at.head < 0 || at.head >= kHeads || sector < 1 ||
          sector > kMostSectors) {
        continue;
      }
      const auto index = static_cast<std::size_t>((at.cylinder * kHeads + at.head) * kMostSectors + sector - 1);
      if (!touched_[index]) {
        touched_[index] = true;
        ++count_;
      }
    }
    moved_(count_);
  }

  Drive& inner_;
  bool held_ = false;
  std::function<void(long)> moved_;
  std::vector<bool> touched_;
  long count_ = 0;
};

}  // namespace tovix
