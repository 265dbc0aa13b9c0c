#include "volume/format_volume.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "volume/akai_chars.h"

namespace tovix {
namespace {

constexpr int kWorkArea = 2 * kBlockSize;
using WorkArea = std::array<std::uint8_t, kWorkArea>;
// The label of a high-density volume sits in block 4, and block 4 is written from byte 0.
constexpr int kLabelInBlock4 = labelOffset(kMaxBlocks) - 4 * kBlockSize;  // 640

// The first failing status of the job decides its outcome.
struct FirstFailure {
  Status status = status::kOk;
  void note(Status st) {
    if (status == status::kOk) status = st;
  }
};

// Character i of the label, a blank once the label has ended; at most 12 are used.
int labelChar(const std::string& label, int i) {
  const std::size_t length = std::strlen(label.c_str());  // a NUL ends the label
  return static_cast<std::size_t>(i) < length ? static_cast<unsigned char>(label[i]) : ' ';
}

void putAkaiLabel(WorkArea& area, const std::string& label, VolumeKind kind) {
  for (int i = 0; i < kLabelChars; ++i) {
    area[kLabelInBlock4 + i] = static_cast<std::uint8_t>(asciiToAkai(labelChar(label, i)));
  }
  const auto tail = labelTail(kind);
  std::copy(tail.begin(), tail.end(), area.begin() + kLabelInBlock4 + kLabelChars);
}

void markSystemBlocks(WorkArea& area, int count) {
  for (int b = 0; b < count; ++b) area[kMapOffset + 2 * b + 1] = kMapSystem >> 8;
}

void writeS900(BlockDevice& device, const std::string& label, WorkArea& area, FirstFailure& failure) {
  for (int i = 0; i < kLabelChars; ++i) {
    area[kLabelInBlock4 + i] = static_cast<std::uint8_t>(akaiToAscii(asciiToAkai(labelChar(label, i))));
  }
  failure.note(device.write(4, 1, std::span(area).first(kBlockSize)));
}

void writeS1000(BlockDevice& device, const std::string& label, WorkArea& area, FirstFailure& failure) {
  for (int r = 0; r < kSlots; ++r) area[r * kRecordBytes + kRecKind] = static_cast<std::uint8_t>(VolumeKind::S1000);
  markSystemBlocks(area, kS1000SystemBlocks);
  failure.note(device.write(0, 2, area));
  area.fill(0);
  putAkaiLabel(area, label, VolumeKind::S1000);
  failure.note(device.write(4, 2, area));
}

void writeS3000(BlockDevice& device, const std::string& label, WorkArea& area, FirstFailure& failure) {
  for (int r = 0; r < kSlots; ++r) {
    std::uint8_t* record = area.data() + r * kRecordBytes;
    std::fill_n(record + kRecName, kNameChars, 0x20);
    record[kRecS3000Mark] = kS3000MarkerRecord;
    record[kRecKind] = static_cast<std::uint8_t>(VolumeKind::S3000);
  }
  area[kRecType] = kS3000Marker;
  markSystemBlocks(area, kS3000SystemBlocks);
  failure.note(device.write(0, 2, area));
  area.fill(0);
  putAkaiLabel(area, label, VolumeKind::S3000);
  // Block 5, all zero, is the first block of the empty S3000 directory; blocks 6-16 keep the
  // zeros every track was laid down with (a track that fails fails the job), so no record of
  // the 510 holds a type byte.
  failure.note(device.write(4, 2, area));
}

}  // namespace

FormatResult formatVolume(BlockDevice& device, VolumeKind kind, const std::string& label, const Progress& progress) {
  device.setDensity(Density::High);
  // A disk just put in reports the change on the first access.
  const Status test = device.formatTrack(0, 0);
  if (test != status::kOk && test != status::kDiskChanged) return {FormatResult::Outcome::NoDisk, test};

  progress({Step::FormatRuler});
  FirstFailure failure;
  for (int t = 0; t < kCylinders; ++t) {
    const Status side0 = device.formatTrack(t, 0);
    const Status side1 = device.formatTrack(t, 1);
    failure.note(side0);
    failure.note(side1);
    progress({Step::TrackFormatted, side0 + side1 == 0 ? 1 : 0});
  }

  WorkArea area{};
  switch (kind) {
    case VolumeKind::S900: writeS900(device, label, area, failure); break;
    case VolumeKind::S1000: writeS1000(device, label, area, failure); break;
    default: writeS3000(device, label, area, failure); break;
  }
  // An image takes the new volume whole, or keeps the old one.
  if (failure.status == status::kOk) failure.note(device.flush());
  if (failure.status != status::kOk) return {FormatResult::Outcome::Failed, failure.status};
  return {};
}

}  // namespace tovix
