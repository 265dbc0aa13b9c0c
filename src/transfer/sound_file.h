// The PC file of an import: any mono sound file that libsndfile reads (WAV of every layout,
// AIFF, FLAC, ...), its samples made 16-bit.
#pragma once

#include <cstdint>
#include <string>
#include <vector>


namespace tovix {

struct SoundFile {
  long fs = 0;       // sample rate in Hz
  int bits = 0;      // bits per sample as stored: 8, 16, 24, 32; 32 or 64 for float
  long len = 0;      // bytes of the samples once 16-bit: 2 per frame actually in the file
  std::vector<std::int16_t> samples;
};

struct SoundRead {
  // NotSound: a file the library cannot read as sound (not a sound file, or a damaged one).
  enum class Outcome { Read, OpenFailed, NoLibrary, NotSound, NotMono, RateTooHigh };
  Outcome outcome = Outcome::Read;
  // Why the file cannot be used: the system's words for a failed open, why the library cannot
  // be loaded, the library's words for a file it cannot read, the channels or the rate.
  std::string reason{};

  bool read() const { return outcome == Outcome::Read; }
};

// Samples beyond this many cannot fit any volume; a file holding more is counted, not read.
constexpr long kMostSamplesRead = 1'200'000;

// Opens and reads `path`. With RateTooHigh, `sound` holds what was read.
SoundRead readSoundFile(const std::string& path, SoundFile& sound);

}  // namespace tovix
