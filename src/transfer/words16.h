// The S1000 and S3000 sample data: 16-bit words, low byte first, as a WAV holds them. Both ways:
// written a block's worth at a time from the samples, read out as the bytes they are.
#pragma once

#include <cstdint>
#include <span>

#include "transfer/byte_out.h"
#include "transfer/sound_file.h"
#include "volume/file_writer.h"
#include "volume/volume.h"

namespace tovix {

// `samples` behind the header, with no copy of the whole sample. False once a write has failed.
bool writeWords16(FileWriter& writer, std::span<const std::int16_t> samples);
// The same from one channel of a sound file, taken a block's worth at a time. Also false when
// its temporary file cannot be read.
bool writeWords16(FileWriter& writer, const ChannelSamples& samples);

// The words of `entry` behind its `header` bytes: its bytes as they are, an odd last one too.
WordsRead readWords16(const Volume& volume, const FileEntry& entry, long header, ByteOut& out);

}  // namespace tovix
