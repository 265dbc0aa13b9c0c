// Sample words as a volume keeps them: 16-bit words low byte first on S1000 and S3000 volumes,
// the S900's 12-bit packed form on S900 volumes.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "transfer/sound_file.h"
#include "volume/volume_kind.h"

namespace tovix {

std::vector<std::uint8_t> sampleData(std::span<const std::int16_t> samples, VolumeKind kind);
// The S1000 and S3000 form of `samples` into `bytes`, two for each: what an import writes a
// block at a time, with no copy of the whole sample.
void putSampleWords(std::span<const std::int16_t> samples, std::span<std::uint8_t> bytes);
inline std::vector<std::uint8_t> sampleData(const SoundFile& sound, VolumeKind kind) {
  return sampleData(sound.samples, kind);
}

// The bytes those data take, for the words the file counts (which may be more than were read).
long sampleDataBytes(const SoundFile& sound, VolumeKind kind);

}  // namespace tovix
