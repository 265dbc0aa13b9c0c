/*
 * Gathers a program's bytes from its chain into one buffer and hands them to the decoder, unless
 * the chain reports a fault.
 */
#include "transfer/program_file.h"

#include <algorithm>
#include <vector>

namespace tovix {

ProgramRead readProgram(const Volume& volume, const FileEntry& entry) {
  ProgramRead read;
  const ProgramKind kind = programKind(entry.typeByte, volume.kind());
  const long volumeBytes = static_cast<long>(volume.blocks()) * volume.layout().blockBytes;
  // The stated length sizes the reservation below, so it is cut first; a negative one becomes 0
  // and nothing is read.
  const long length = std::clamp<long>(entry.length, 0, std::min(volumeBytes, kLongestProgram));
  std::vector<std::uint8_t> bytes;
  bytes.reserve(static_cast<std::size_t>(length));
  std::vector<std::uint8_t> block = volume.blockBuffer();
  FileReader reader = volume.reader(block);
  if (length > 0 && reader.open(entry.start, 0)) {
    while (static_cast<long>(bytes.size()) < length) {
      const std::span<const std::uint8_t> part = reader.take(length - static_cast<long>(bytes.size()));
      // Without this a chain shorter than the stated length would keep the loop going forever.
      if (part.empty()) break;
      bytes.insert(bytes.end(), part.begin(), part.end());
    }
  }
  if (reader.fault() != ChainFault::None) {
    read.fault = reader.fault();
    read.status = reader.readStatus();
    return read;
  }
  read.decoded = decodeProgram(bytes, kind);
  return read;
}

}  // namespace tovix
