#include "support/fake_drive.h"

#include <algorithm>

namespace tovix::testing {

Status FakeDrive::record(DriveCall call) {
  for (ScriptedAnswer& a : script_) {
    if (a.times != 0 && a.matches(call)) {
      if (a.times > 0) --a.times;
      call.answer = a.status;
      break;
    }
  }
  calls_.push_back(call);
  return call.answer;
}

std::optional<std::size_t> FakeDrive::offsetOf(SectorAddress at, int count,
                                               const MediaParams& media) const {
  if (media.sectorBytes() != 1024 || !onOneTrackSide(at, count, dens_)) return std::nullopt;
  return ((static_cast<std::size_t>(at.cylinder) * 2 + at.head) * dens_ + at.sector - 1) * 1024;
}

Status FakeDrive::read(SectorAddress at, int count, const MediaParams& media,
                       std::span<std::uint8_t> data) {
  Status st = record({Op::Read, at, count, media});
  if (st != 0) return st;
  const auto offset = offsetOf(at, count, media);
  if (!offset) return calls_.back().answer = status::kSectorNotFound;
  std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(*offset), count * 1024, data.begin());
  return 0;
}

Status FakeDrive::write(SectorAddress at, int count, const MediaParams& media,
                        std::span<const std::uint8_t> data) {
  Status st = record({Op::Write, at, count, media});
  if (st != 0) return st;
  const auto offset = offsetOf(at, count, media);
  if (!offset) return calls_.back().answer = status::kSectorNotFound;
  std::copy_n(data.begin(), count * 1024, bytes_.begin() + static_cast<std::ptrdiff_t>(*offset));
  return 0;
}

Status FakeDrive::formatTrack(int cylinder, int head, std::span<const FormatTable> fields,
                              const MediaParams& media) {
  Status st = record({Op::Format, {cylinder, head, 1}, static_cast<int>(fields.size()), media});
  if (st != 0) return st;
  for (const FormatTable& f : fields) {
    const auto offset = offsetOf({cylinder, head, f.sec}, 1, media);
    if (offset) std::fill_n(bytes_.begin() + static_cast<std::ptrdiff_t>(*offset), 1024, media.fillByte);
  }
  return 0;
}

Status FakeDrive::flush() {
  ++flushes_;
  return record({Op::Flush});
}

}  // namespace tovix::testing
