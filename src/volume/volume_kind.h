// The three kinds of volume, and the names they give files: what the sample formats need to
// know of a volume.
#pragma once

#include <cstdint>

namespace tovix {

// Volume kinds, as byte 23 of a directory record carries them.
enum class VolumeKind : std::uint8_t { S900 = 0, S1000 = 3, S3000 = 12 };

const char* kindName(VolumeKind kind);  // "S900", "S1000" or "S3000"

constexpr int kNameChars = 12;
constexpr int kS900NameChars = 10;  // what an S900 record and sample header keep of a name

}  // namespace tovix
