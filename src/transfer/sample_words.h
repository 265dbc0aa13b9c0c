// The data of a sample file read along its chain as 16-bit words, low byte first, whatever its
// coding: what an export writes into a WAV and the volume check decodes to count.
#pragma once

#include "transfer/byte_out.h"
#include "transfer/sample_info.h"
#include "volume/volume.h"

namespace tovix {

// The words of the sample `entry` of `volume`, laid out as `info` tells, into `out` (flushed
// when this returns): every whole word of a 16-bit sample, the cells an S900 packed sample
// holds, and up to the words its header counts of a compressed one, fewer when the stream ends
// first.
WordsRead readSampleWords(const Volume& volume, const FileEntry& entry, const SampleInfo& info, ByteOut& out);

// The bytes of `entry` from `from` to its end along the chain: a 16-bit sample's words, or a
// file copied as it is.
WordsRead copyFileBytes(const Volume& volume, const FileEntry& entry, long from, ByteOut& out);

}  // namespace tovix
