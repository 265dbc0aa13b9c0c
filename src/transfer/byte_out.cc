#include "transfer/byte_out.h"

#include <vector>

namespace tovix {

WordsRead copyFileBytes(const Volume& volume, const FileEntry& entry, long from, ByteOut& out) {
  std::vector<std::uint8_t> block = volume.blockBuffer();
  FileReader reader = volume.reader(block);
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
