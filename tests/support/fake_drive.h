// A drive for the tests: an in-memory disk of 1024-byte sectors at one density, that answers
// chosen statuses to chosen calls and records every call it gets.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "floppy/drive.h"

namespace tovix::testing {

enum class Op { Reset, Read, Write, Format, Flush };

struct DriveCall {
  Op op;
  SectorAddress at{0, 0, 0};
  int count = 0;
  MediaParams media{};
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
  explicit FakeDrive(int dens = 10) : dens_(dens), bytes_(static_cast<std::size_t>(160 * dens) * 1024, 0) {}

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
  std::vector<std::uint8_t>& bytes() { return bytes_; }
  std::uint8_t* block(int b) { return bytes_.data() + static_cast<std::size_t>(b) * 1024; }
  int flushes() const { return flushes_; }

  Status reset(const MediaParams& media) override { return record({Op::Reset, {0, 0, 0}, 0, media}); }
  Status read(SectorAddress at, int count, const MediaParams& media,
              std::span<std::uint8_t> data) override;
  Status write(SectorAddress at, int count, const MediaParams& media,
               std::span<const std::uint8_t> data) override;
  Status formatTrack(int cylinder, int head, std::span<const FormatTable> fields,
                     const MediaParams& media) override;
  Status flush() override;

 private:
  Status record(DriveCall call);
  std::optional<std::size_t> offsetOf(SectorAddress at, int count, const MediaParams& media) const;

  int dens_;
  std::vector<std::uint8_t> bytes_;
  std::vector<ScriptedAnswer> script_;
  std::vector<DriveCall> calls_;
  int flushes_ = 0;
};

}  // namespace tovix::testing
