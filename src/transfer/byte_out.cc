#include "transfer/byte_out.h"

#include <algorithm>
#include <memory>

namespace tovix {

namespace {

// The bytes a copy reads in one transfer at most, where the chain's blocks follow one another:
// fifteen blocks of a hard disk. From 128 KB on, a room with its red zones is a mapping of its
// own for every file under the sanitizers' allocator, which the fuzzed copies paid for at every
// input; 120 KB still reads a CD at its pace, where 64 KB did not.
constexpr long kCopyRun = 120 * 1024;

}  // namespace

WordsRead copyFileBytes(const Volume& volume, const FileEntry& entry, long from, ByteOut& out) {
  // Room for the blocks of a run, left unfilled: every byte of it is read before it is given out.
  const long blockBytes = std::max(volume.layout().blockBytes, 1);
  const long wanted = std::clamp<long>(entry.length, 1, kCopyRun);
  const auto room = static_cast<std::size_t>((wanted + blockBytes - 1) / blockBytes * blockBytes);
  const std::unique_ptr<std::uint8_t[]> bytesRoom(new std::uint8_t[room]);
  FileReader reader = volume.reader(std::span(bytesRoom.get(), room));
  WordsRead read;
  if (reader.open(entry.start, from)) {
    for (long left = entry.length - from; left > 0;) {
      const std::span<const std::uint8_t> bytes = reader.take(left);
      if (bytes.empty()) break;
      out.bytes(bytes);
      left -= static_cast<long>(bytes.size());
      read.words += static_cast<long>(bytes.size());
    }
  }
  read.words /= 2;
  read.fault = reader.fault();
  read.status = reader.readStatus();
  return read;
}

}  // namespace tovix
