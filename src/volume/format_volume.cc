#include "volume/format_volume.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "base/little_endian.h"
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

void writeS900(NumberedBlocks& device, const std::string& label, WorkArea& area, FirstFailure& failure) {
  for (int i = 0; i < kLabelChars; ++i) {
    area[kLabelInBlock4 + i] = static_cast<std::uint8_t>(akaiToAscii(asciiToAkai(labelChar(label, i))));
  }
  failure.note(device.write(4, std::span(area).first(kBlockSize)));
}

void writeS1000(NumberedBlocks& device, const std::string& label, WorkArea& area, FirstFailure& failure) {
  for (int r = 0; r < kSlots; ++r) area[r * kRecordBytes + kRecKind] = static_cast<std::uint8_t>(VolumeKind::S1000);
  markSystemBlocks(area, floppyLayout(VolumeKind::S1000, Density::High).markedSystemBlocks);
  failure.note(device.write(0, area));
  area.fill(0);
  putAkaiLabel(area, label, VolumeKind::S1000);
  failure.note(device.write(4, area));
}

void writeS3000(NumberedBlocks& device, const std::string& label, WorkArea& area, FirstFailure& failure) {
  for (int r = 0; r < kSlots; ++r) {
    std::uint8_t* record = area.data() + r * kRecordBytes;
    std::fill_n(record + kRecName, kNameChars, 0x20);
    record[kRecS3000Mark] = kS3000MarkerRecord;
    record[kRecKind] = static_cast<std::uint8_t>(VolumeKind::S3000);
  }
  area[kRecType] = kS3000Marker;
  markSystemBlocks(area, floppyLayout(VolumeKind::S3000, Density::High).markedSystemBlocks);
  failure.note(device.write(0, area));
  area.fill(0);
  putAkaiLabel(area, label, VolumeKind::S3000);
  // Block 5, all zero, is the first block of the empty S3000 directory; blocks 6-16 keep the
  // zeros every track was laid down with (a track that fails fails the job), so no record of
  // the 510 holds a type byte.
  failure.note(device.write(4, area));
}

// A double-density volume as the samplers leave one. S1000 and S3000 records are blank names
// with the OS version (4.40, 17.00), S1000 ones with blank tags too, and record 0 of an S3000
// volume carries its mark; the volume record after the map holds the label, the OS version and
// the parameters. An S900 keeps only the label there, as on a high-density disk. The system
// area, blocks 0-3, goes down in one transfer (sectors 1-4 of the first track side); the S3000
// directory behind it keeps the zeros its tracks were laid down with.
constexpr std::uint16_t kS1000Os = 0x0428;
constexpr std::uint16_t kS3000Os = 0x1100;
constexpr int kDoubleSystemBlocks = systemAreaBlocks(Density::Double);
constexpr int kDoubleVolumeRecord = labelOffset(floppyBlocks(Density::Double));  // 3136
constexpr std::uint8_t kBlank = 0x20;  // in a record's name and tags: nothing

void writeDoubleDensity(NumberedBlocks& device, VolumeKind kind, const std::string& label, FirstFailure& failure) {
  std::array<std::uint8_t, kDoubleSystemBlocks * kBlockSize> area{};
  std::uint8_t* const volumeRecord = area.data() + kDoubleVolumeRecord;
  if (kind == VolumeKind::S900) {
    for (int i = 0; i < kLabelChars; ++i) {
      volumeRecord[i] = static_cast<std::uint8_t>(akaiToAscii(asciiToAkai(labelChar(label, i))));
    }
  } else {
    const std::uint16_t os = kind == VolumeKind::S1000 ? kS1000Os : kS3000Os;
    for (int r = 0; r < kSlots; ++r) {
      std::uint8_t* const record = area.data() + r * kRecordBytes;
      std::fill_n(record + kRecName, kNameChars, kBlank);
      if (kind == VolumeKind::S1000) std::fill_n(record + kRecTags, 4, kBlank);
      putLe(area, r * kRecordBytes + kRecOsVersion, os, 2);
    }
    if (kind == VolumeKind::S3000) area[kRecType] = kS3000Marker;
    for (int b = 0; b < floppyLayout(kind, Density::Double).markedSystemBlocks; ++b) putLe(area, kMapOffset + 2 * b, kMapSystem, 2);
    for (int i = 0; i < kLabelChars; ++i) volumeRecord[i] = static_cast<std::uint8_t>(asciiToAkai(labelChar(label, i)));
    // After the label: two unused bytes, the OS version, then program select on channel 1,
    // omni, enabled; the S3000 adds four bytes of its own.
    putLe(area, kDoubleVolumeRecord + 14, os, 2);
    volumeRecord[17] = 1;
    volumeRecord[18] = 1;
    if (kind == VolumeKind::S3000) {
      const std::uint8_t own[] = {0x32, 0x09, 0x0C, 0xFF};
      std::copy(std::begin(own), std::end(own), volumeRecord + 22);
    }
  }
  failure.note(device.write(0, area));
}

}  // namespace

Status writeEmptyVolume(NumberedBlocks& blocks, VolumeKind kind, const std::string& label) {
  FirstFailure failure;
  WorkArea area{};
  if (floppyDensity(static_cast<int>(blocks.blockCount())) == Density::Double) {
    writeDoubleDensity(blocks, kind, label, failure);
  } else if (kind == VolumeKind::S900) {
    writeS900(blocks, label, area, failure);
  } else if (kind == VolumeKind::S1000) {
    writeS1000(blocks, label, area, failure);
  } else {
    writeS3000(blocks, label, area, failure);
  }
  return failure.status;
}

}  // namespace tovix
