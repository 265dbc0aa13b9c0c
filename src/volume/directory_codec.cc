#include "volume/directory_codec.h"

#include <algorithm>
#include <array>

#include "base/little_endian.h"
#include "volume/akai_chars.h"

namespace tovix {
namespace {

constexpr std::uint8_t kS1000Tag = 0x20;  // bytes 12-15 of an S1000 record: no tag

}  // namespace

// From a copy of the record, at fixed places: a load decodes up to 510 of them, and in the
// fuzzing build every index into the record or the table would be checked on its own.
FileEntry decodeRecord(ConstRecord record, VolumeKind kind) {
  std::array<std::uint8_t, kRecordBytes> r;
  std::copy(record.begin(), record.end(), r.begin());
  FileEntry entry;
  std::copy_n(r.begin() + kRecName, kNameChars, entry.name.begin());
  if (kind != VolumeKind::S900) {
    for (int c = 0; c < kNameChars; ++c) entry.name[c] = kAkaiToAscii[entry.name[c]];
  }
  entry.name[kNameChars] = 0;
  entry.typeByte = r[kRecType];
  entry.typeLetter = typeLetter(r[kRecType], kind);
  entry.length = static_cast<std::int32_t>(r[kRecLength] | r[kRecLength + 1] << 8 | r[kRecLength + 2] << 16);
  entry.start = static_cast<std::uint16_t>(r[kRecStart] | r[kRecStart + 1] << 8);
  if (kind == VolumeKind::S900) entry.s900Compressed = static_cast<std::uint16_t>(r[kRecS900Compressed] | r[kRecS900Compressed + 1] << 8);
  return entry;
}

void encodeRecord(const FileEntry& entry, VolumeKind kind, Record r) {
  std::fill(r.begin(), r.end(), 0);
  if (!entry.holdsFile()) {
    if (kind == VolumeKind::S1000) r[kRecKind] = static_cast<std::uint8_t>(kind);
    return;
  }
  encodeName(std::span(entry.name).first<kNameChars>(), kind, r);
  if (kind == VolumeKind::S1000) std::fill_n(r.begin() + kRecTags, 4, kS1000Tag);
  if (kind == VolumeKind::S3000) r[kRecS3000Mark] = kS3000FileRecord;
  r[kRecType] = entry.typeByte;
  putLe(r, kRecLength, entry.length, 3);
  putLe(r, kRecStart, entry.start, 3);
  if (kind != VolumeKind::S900) r[kRecKind] = static_cast<std::uint8_t>(kind);
  // A compressed S900 sample laid out anew keeps its mark; a file this tool writes holds none.
  if (kind == VolumeKind::S900 && entry.compressed()) putLe(r, kRecS900Compressed, entry.s900Compressed, 2);
}

void encodeName(std::span<const std::uint8_t> name, VolumeKind kind, Record r) {
  if (kind == VolumeKind::S900) {
    std::copy_n(name.begin(), std::min<std::size_t>(name.size(), kS900NameChars), r.begin() + kRecName);
  } else {
    for (std::size_t c = 0; c < kNameChars && c < name.size(); ++c) {
      r[kRecName + c] = static_cast<std::uint8_t>(asciiToAkai(name[c]));
    }
  }
}

void encodeLabel(std::string_view label, VolumeKind kind, std::span<std::uint8_t, kLabelChars> codes) {
  const std::size_t length = std::min(label.find('\0'), label.size());
  for (std::size_t i = 0; i < kLabelChars; ++i) {
    const int code = asciiToAkai(i < length ? static_cast<unsigned char>(label[i]) : ' ');
    codes[i] = static_cast<std::uint8_t>(kind == VolumeKind::S900 ? akaiToAscii(code) : code);
  }
}

std::array<std::uint8_t, kLabelChars + 1> decodeLabel(std::span<const std::uint8_t> codes, VolumeKind kind) {
  std::array<std::uint8_t, kLabelChars + 1> label{};
  for (int i = 0; i < kLabelChars && static_cast<std::size_t>(i) < codes.size(); ++i) {
    const std::uint8_t c = codes[static_cast<std::size_t>(i)];
    if (kind != VolumeKind::S900) {
      label[i] = kAkaiToAscii[c];
    } else {
      label[i] = c < 0x20 ? ' ' : c;
    }
  }
  return label;
}

}  // namespace tovix
