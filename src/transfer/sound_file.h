// The PC file of an import: any mono sound file that libsndfile reads (WAV of every layout,
// AIFF, FLAC, ...), its samples made 16-bit.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/report.h"

namespace tovix {

struct SoundFile {
  long fs = 0;       // sample rate in Hz
  int bits = 0;      // bits per sample as stored: 8, 16, 24, 32; 32 or 64 for float
  long len = 0;      // bytes of the samples once 16-bit: 2 per frame actually in the file
  std::vector<std::int16_t> samples;
};

enum class SoundCheck { Accepted, OpenFailed, Rejected };

// Samples beyond this many cannot fit any volume; a file holding more is counted, not read.
constexpr long kMostSamplesRead = 1'200'000;

// Opens and reads `path`, prints the import's first lines ("Copying", rate, bits, bytes) and
// reports a failure itself. `slotName` is the directory name the sample will bear.
SoundCheck wavcheck(const std::string& path, const std::string& slotName, Report& report,
                    SoundFile& sound);

}  // namespace tovix
