/*
 * Moves 16-bit samples into a volume's file and back out. The channel overload reads a piece at a
 * time and hands it to the span overload, which turns it into bytes and feeds the writer; reading
 * is a plain copy of the bytes behind the header.
 */
#include "transfer/words16.h"

#include <algorithm>
#include <array>

namespace tovix {

bool writeWords16(FileWriter& writer, std::span<const std::int16_t> samples) {
  std::array<std::uint8_t, kBlockSize> bytes{};
  for (std::size_t at = 0; at < samples.size();) {
    const std::size_t count = std::min<std::size_t>(samples.size() - at, kBlockSize / 2);
    for (std::size_t i = 0; i < count; ++i) {
      const auto word = static_cast<std::uint16_t>(samples[at + i]);
      bytes[2 * i] = static_cast<std::uint8_t>(word & 0xFF);  // low byte first
      bytes[2 * i + 1] = static_cast<std::uint8_t>(word >> 8);
    }
    // The writer may take fewer bytes than offered, so the remainder is offered again from `done`
    // until this buffer is used up.
    for (std::size_t done = 0; done < 2 * count;) {
      const long taken = writer.put(std::span(bytes).subspan(done, 2 * count - done));
      if (taken < 0) return false;
      done += static_cast<std::size_t>(taken);
    }
    at += count;
  }
  return true;
}

bool writeWords16(FileWriter& writer, const ChannelSamples& samples) {
  // Sixteen buffers' worth, so every piece but the last fills whole buffers in the call below.
  std::array<std::int16_t, kBlockSize / 2 * 16> piece{};
  for (std::size_t at = 0; at < samples.size();) {
    const std::size_t count = std::min(samples.size() - at, piece.size());
    if (!samples.read(at, std::span(piece).first(count))) return false;
    if (!writeWords16(writer, std::span<const std::int16_t>(piece).first(count))) return false;
    at += count;
  }
  return true;
}

WordsRead readWords16(const Volume& volume, const FileEntry& entry, long header, ByteOut& out) {
  return copyFileBytes(volume, entry, header, out);
}

}  // namespace tovix
