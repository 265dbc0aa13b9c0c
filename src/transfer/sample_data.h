// The data of a sample file, both ways, picked by its coding: each coding's own unit reads and
// writes them (words16.*, s900_packing.*, s900_compressed.*); this is where the jobs ask.
#pragma once

#include <cstdint>
#include <span>

#include "base/progress.h"
#include "transfer/byte_out.h"
#include "transfer/sample_info.h"
#include "transfer/sound_file.h"
#include "volume/file_writer.h"
#include "volume/volume.h"
#include "volume/volume_kind.h"

namespace tovix {

// The bytes of `words` words in this coding: two each, or three for every two cells begun.
long storedDataBytes(SampleCoding coding, long words);
// The bytes the data of `sound` take on a volume of this kind, for the words the file counts
// (which may be more than were read).
long sampleDataBytes(const SoundFile& sound, VolumeKind kind);

// The data of the new sample `info` behind its header, from `samples`: 16-bit words a block's
// worth at a time, or the S900's packed form in its two passes. False once a write has failed.
bool writeSampleData(FileWriter& writer, const SampleInfo& info, std::span<const std::int16_t> samples,
                     const Progress& progress);
// The same from one channel of a sound file, which may be kept out of memory: 16-bit words are
// taken from it a block's worth at a time. Also false when its temporary file cannot be read.
bool writeSampleData(FileWriter& writer, const SampleInfo& info, const ChannelSamples& samples,
                     const Progress& progress);

// The words of the sample `entry` of `volume`, laid out as `info` tells, into `out` (flushed
// when this returns), as 16-bit words low byte first: every whole word of a 16-bit sample, the
// cells an S900 packed sample holds, and up to the words its header counts of a compressed
// one, fewer when the stream ends first.
WordsRead readSampleWords(const Volume& volume, const FileEntry& entry, const SampleInfo& info, ByteOut& out);

}  // namespace tovix
