/*
 * Every call passes through record(), which logs it and looks for a scripted answer; only a status
 * of 0 lets it go on to the memory disk.
 */
#include "support/fake_drive.h"

#include <algorithm>

namespace tovix::testing {

Status FakeDrive::record(DriveCall call) {
  for (ScriptedAnswer& a : script_) {
    // The first matching answer wins. One that is used up is skipped, so a later one can take
    // over.
    if (a.times != 0 && a.matches(call)) {
      if (a.times > 0) --a.times;
      call.answer = a.status;
      break;
    }
  }
  calls_.push_back(call);
  return call.answer;
}

Status FakeDrive::read(SectorAddress at, int count, const DiskParams& params, std::span<std::uint8_t> data) {
  const Status st = record({Op::Read, at, count, params});
  if (st != 0) return st;
  // The logged call then takes the disk's own status.
  return calls_.back().answer = disk_.read(at, count, params, data);
}

Status FakeDrive::write(SectorAddress at, int count, const DiskParams& params,
                        std::span<const std::uint8_t> data) {
  const Status st = record({Op::Write, at, count, params});
  if (st != 0) return st;
  return calls_.back().answer = disk_.write(at, count, params, data);
}

Status FakeDrive::formatTrack(int cylinder, int head, const DiskParams& params) {
  const Status st = record({Op::Format, {cylinder, head, 1}, params.sectorsPerTrack, params});
  if (st != 0) return st;
  // Only the sectors this disk has: a double-density disk keeps its five.
  DiskParams own = params;
  own.sectorsPerTrack = std::min(params.sectorsPerTrack, dens_);
  // A format outside the disk or with another sector size changes nothing, yet still answers 0.
  if (cylinder >= 0 && cylinder < kCylinders && head >= 0 && head < kHeads && params.sizeCode == kSizeCode1024) {
    const std::vector<std::uint8_t> fill(static_cast<std::size_t>(own.sectorsPerTrack) * 1024, params.fillByte);
    disk_.write({cylinder, head, 1}, own.sectorsPerTrack, own, fill);
  }
  return 0;
}

Status FakeDrive::flush() {
  // Flushes count even when the script fails them.
  ++flushes_;
  return record({Op::Flush});
}

}  // namespace tovix::testing
