// The PC file of an import: any mono or stereo sound file that libsndfile reads (WAV of every
// layout, AIFF, FLAC, ...; a WAV file of the plainest layout, 16-bit PCM and nothing but its
// format and its data, is read without it, to the same samples), its samples made 16-bit, and what it tells of how a sampler is to
// play it: the loops and the base note of a WAV `smpl` chunk or an AIFF INST chunk, or the copy
// of a sample header that other tools' exports carry in an `S1H `, `S3H ` or `S9H ` chunk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/spool_file.h"
#include "transfer/instrument.h"

namespace tovix {

struct SoundFile {
  long fs = 0;       // sample rate in Hz
  int bits = 0;      // bits per sample as stored: 8, 16, 24, 32; 32 or 64 for float
  long len = 0;      // bytes of one channel's samples once 16-bit: 2 per frame actually in the file
  int channels = 1;  // 2 for a stereo file read as a pair
  std::vector<std::int16_t> samples;  // the one channel, or the left one of a pair
  std::vector<std::int16_t> right;    // the right channel of a pair
  std::optional<Instrument> instrument;  // when the file tells any of it
  // The frames the file's header claims, when the file holds fewer (it was cut short); else 0.
  long claimed = 0;
  // Where the samples are instead of `samples` and `right`, when they were read to be kept out of
  // memory: `spooledWords` words of each channel, the one (or the left) and the right one of a
  // pair, each in a temporary file of no name (of its own, or one that others share), from
  // byte `spooledAt` and `spooledRightAt` on.
  std::shared_ptr<const SpoolFile> spooled;
  std::shared_ptr<const SpoolFile> spooledRight;
  std::size_t spooledWords = 0;
  std::uint64_t spooledAt = 0;
  std::uint64_t spooledRightAt = 0;
};

// One channel's samples as a job writes them: in memory, or in the sound's temporary file.
struct ChannelSamples {
  std::span<const std::int16_t> held;
  const SpoolFile* spool = nullptr;  // or there, `count` words from byte `from` on
  std::size_t count = 0;
  std::uint64_t from = 0;

  std::size_t size() const { return spool != nullptr ? count : held.size(); }
  // Words `at` on into `out`, all of them there; false when the temporary file cannot be read.
  bool read(std::size_t at, std::span<std::int16_t> out) const;
};
// The left (or only) channel of `sound`, or the right one of a pair.
ChannelSamples channelSamples(const SoundFile& sound, bool right);

// How a reader keeps the samples: in memory, or in temporary files of no name, read in pieces
// (in memory all the same where no such file can be made or written), as many as a floppy
// takes, or with SpooledLong as many as a hard disk's file takes. A job that writes one sound
// keeps it out of memory: it is read whole before the disk is locked.
enum class SampleKeeping { InMemory, Spooled, SpooledLong };

// Which channel of a stereo file makes the sample: both (a pair), one of them, or their mean.
// A mono file has only the one.
enum class ChannelChoice { Both, Left, Right, Mix };

struct SoundRead {
  // OpenFailed: also a path that is no regular file (a folder, a FIFO, a device), refused
  // before anything waits on it. NotSound: a file the library cannot read as sound (not a sound
  // file, or a damaged one: also one whose chunks do not fit it, refused before the library
  // reads it).
  enum class Outcome { Read, OpenFailed, NoLibrary, NotSound, NotMono, RateTooHigh };
  Outcome outcome = Outcome::Read;
  // Why the file cannot be used: the system's words for a failed open, what the path is
  // instead of a file, why the library cannot be loaded, the chunk that does not fit the file or
  // the library's words for a file it cannot read, the channels or the rate.
  std::string reason{};

  bool read() const { return outcome == Outcome::Read; }
};

// Samples beyond this many cannot fit a floppy; a file holding more is counted, not read.
constexpr long kMostSamplesRead = 1'200'000;
// Samples beyond this many cannot fit the largest file a directory record counts (24 bits of
// bytes, a header of up to 192 bytes in front): read for a hard disk, a file holding more is
// counted, not read.
constexpr long kMostSamplesSpooled = (0xFFFFFF - 192) / 2;

// Opens and reads `path`, up to kMostSamplesRead frames (kMostSamplesSpooled in temporary files
// of SpooledLong). With RateTooHigh, `sound` holds what was read. A file of more than two
// channels is NotMono.
SoundRead readSoundFile(const std::string& path, SoundFile& sound, ChannelChoice choice = ChannelChoice::Both,
                        SampleKeeping keeping = SampleKeeping::InMemory);

}  // namespace tovix
