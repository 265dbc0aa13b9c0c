// The chunks of a WAV (RIFF, RIFX, RF64, BW64) or AIFF/AIFC file measured against the file, before
// the sound library parses it. The library trusts the sizes it reads: a sub-chunk of a LIST that
// claims some 4 GB makes its walk of the list wrap around and never end. A file whose chunks do
// not fit it is refused, naming the chunk; one cut short in its last chunk, or with bytes after
// its end, is left to the library as before, and so is every other kind of file (FLAC has no
// chunks).
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace tovix {

struct ChunkTree {
  std::string problem;  // empty when the chunks fit the file
  // The frames the header gives the sound: a WAV's data size over its block size (PCM, float or
  // A-law/mu-law), an AIFF's frame count. -1 when it gives none: another kind of file or coding,
  // or the "unknown" size of a WAV written as a stream.
  long long claimedFrames = -1;
};

ChunkTree checkChunkTree(std::span<const std::uint8_t> file);
// The same, of the `size` bytes of the open file `fd`, read where they lie (the file's offset
// stays where it is).
ChunkTree checkChunkTree(int fd, std::uint64_t size);

}  // namespace tovix
