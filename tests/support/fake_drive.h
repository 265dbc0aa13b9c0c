// A drive for the tests: a memory drive of 1024-byte sectors at one density, that answers
// chosen statuses to chosen calls and records every call it gets.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "floppy/memory_drive.h"

namespace tovix::testing {

enum class Op { Reset, Read, Write, Format, Flush };

struct DriveCall {
  Op op;
  SectorAddress at{0, 0, 0};
  int count = 0;
  DiskParams params{};
  Status answer = 0;
};

// Answers `status` to the calls that `matches` picks, `times` times (-1: always).
struct ScriptedAnswer {
  std::function<bool(const DriveCall&)> matches;
  Status status;
  int times = -1;
};

class FakeDrive : public Drive {
 public:
  // dens 10: 1600 blocks; dens 5: 800 blocks. Starts as zeros.
  explicit FakeDrive(int dens = 10) : dens_(dens), disk_({dens, 1024}, {}) {}

  void answer(ScriptedAnswer a) { script_.push_back(std::move(a)); }
  // Shortcuts for the usual scripts.
  void answerReads(Status st, int times = -1) {
    answer({[](const DriveCall& c) { return c.op == Op::Read; }, st, times});
  }
  void answerWrites(Status st, int times = -1) {
    answer({[](const DriveCall& c) { return c.op == Op::Write; }, st, times});
  }
  // Answers `st` to a read or write whose transfer covers `block`.
  void answerBlock(Op op, int block, Status st, int times = -1) {
    const int dens = dens_;
    answer({[=](const DriveCall& c) {
              if (c.op != op) return false;
              const int first = (c.at.cylinder * 2 + c.at.head) * dens + c.at.sector - 1;
              return block >= first && block < first + c.count;
            },
            st, times});
  }

  const std::vector<DriveCall>& calls() const { return calls_; }
  std::vector<std::uint8_t>& bytes() { return disk_.bytes(); }
  std::uint8_t* block(int b) { return disk_.bytes().data() + static_cast<std::size_t>(b) * 1024; }
  int flushes() const { return flushes_; }

  Status reset(const DiskParams& params) override { return record({Op::Reset, {0, 0, 0}, 0, params}); }
  Status read(SectorAddress at, int count, const DiskParams& params,
              std::span<std::uint8_t> data) override;
  Status write(SectorAddress at, int count, const DiskParams& params,
               std::span<const std::uint8_t> data) override;
  Status formatTrack(int cylinder, int head, const DiskParams& params) override;
  Status flush() override;

 private:
  Status record(DriveCall call);

  int dens_;
  // The disk keeps its density: a format lays its sectors down in place.
  MemoryDrive disk_;
  std::vector<ScriptedAnswer> script_;
  std::vector<DriveCall> calls_;
  int flushes_ = 0;
};

}  // namespace tovix::testing
