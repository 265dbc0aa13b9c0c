/*
 * Picks the decoder by the layout's coding; 16-bit data need none and go out as the bytes they
 * are, piece by piece along the chain.
 */
#include "transfer/sample_words.h"

#include <array>

#include "transfer/s900_compressed.h"
#include "transfer/s900_packing.h"

namespace tovix {

WordsRead copyFileBytes(const Volume& volume, const FileEntry& entry, long from, ByteOut& out) {
  std::array<std::uint8_t, kBlockSize> block{};
  FileReader reader = volume.reader(block);
  WordsRead read;
  if (reader.open(entry.start, from)) {
    for (long left = entry.length - from; left > 0;) {
      const std::span<const std::uint8_t> bytes = reader.take(left);
      // The chain gave no more bytes; what the reader says of it is passed on below.
      if (bytes.empty()) break;
      out.bytes(bytes);
      left -= static_cast<long>(bytes.size());
      read.words += static_cast<long>(bytes.size());
    }
  }
  // The loop counted bytes. An odd last byte is written out but not counted: 5 bytes make 2 words.
  read.words /= 2;
  read.fault = reader.fault();
  read.status = reader.readStatus();
  return read;
}

WordsRead readSampleWords(const Volume& volume, const FileEntry& entry, const SampleInfo& info, ByteOut& out) {
  const SampleLayout& layout = info.layout;
  switch (layout.coding) {
    case SampleCoding::S900Packed: return unpackS900(volume, entry, layout.header, layout.held / 2, out);
    case SampleCoding::S900Compressed: return expandS900(volume, entry, layout.header, info.counted, out);
    case SampleCoding::Words16: break;
  }
  return copyFileBytes(volume, entry, layout.header, out);
}

}  // namespace tovix
