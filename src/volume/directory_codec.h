// Directory records and the label, decoded and encoded. The decoder reads every record as the
// samplers and other tools write it; the encoder writes the records of the files this tool
// adds, replaces or removes, and nothing else.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "volume/file_entry.h"

namespace tovix {

using Record = std::span<std::uint8_t, kRecordBytes>;
using ConstRecord = std::span<const std::uint8_t, kRecordBytes>;

FileEntry decodeRecord(ConstRecord record, VolumeKind kind);

// The whole record of a file this tool writes: on S900 and S1000 volumes the record of the
// main directory, on an S3000 volume the record of the S3000 directory. An entry that holds no
// file gives an empty record of that kind.
void encodeRecord(const FileEntry& entry, VolumeKind kind, Record record);

// The label as text, 12 characters and a NUL: Akai codes on S1000 and S3000 volumes, ASCII on
// S900 ones, whose control bytes (the zeros of a label never written among them) are blanks.
// The name bytes alone of a record: the 10 ASCII bytes of an S900 record, the 12 Akai codes of
// the others. `name` holds 12 characters, blanks behind the name.
void encodeName(std::span<const std::uint8_t> name, VolumeKind kind, Record record);

// The 12 label bytes of `label` (a NUL ends it, blanks follow): Akai codes on S1000 and S3000
// volumes, on S900 ones the ASCII capitals of the same set.
void encodeLabel(std::string_view label, VolumeKind kind, std::span<std::uint8_t, kLabelChars> codes);

std::array<std::uint8_t, kLabelChars + 1> decodeLabel(std::span<const std::uint8_t> codes, VolumeKind kind);

}  // namespace tovix
