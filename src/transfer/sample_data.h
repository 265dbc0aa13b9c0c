// Sample words as a volume keeps them, written behind a new sample's header: 16-bit words low
// byte first on S1000 and S3000 volumes, the S900's 12-bit packed form on S900 volumes.
#pragma once

#include <cstdint>
#include <span>

#include "base/progress.h"
#include "transfer/sample_info.h"
#include "transfer/sound_file.h"
#include "volume/file_writer.h"
#include "volume/volume_kind.h"

namespace tovix {

// The S1000 and S3000 form of `samples` into `bytes`, two for each: what an import writes a
// block at a time, with no copy of the whole sample.
void putSampleWords(std::span<const std::int16_t> samples, std::span<std::uint8_t> bytes);

// The bytes of `words` words in this coding: two each, or three for every two cells begun.
long storedDataBytes(SampleCoding coding, long words);
// The bytes the data of `sound` take on a volume of this kind, for the words the file counts
// (which may be more than were read).
long sampleDataBytes(const SoundFile& sound, VolumeKind kind);

// The data of the new sample `info` behind its header, from `samples`: 16-bit words a block's
// worth at a time, or the S900's packed form in its two passes. False once a write has failed.
bool writeSampleData(FileWriter& writer, const SampleInfo& info, std::span<const std::int16_t> samples,
                     const Progress& progress);

}  // namespace tovix
