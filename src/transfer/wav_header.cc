/*
 * Builds in memory the bytes that frame sample data in a WAV: a fixed header to go before the data
 * and an optional chunk to go behind it. Neither function writes to a file, so the header learns
 * of a chunk only through the trailingBytes passed in.
 */
#include "transfer/wav_header.h"

#include <algorithm>
#include <cstring>
#include <span>

#include "base/little_endian.h"
#include "transfer/sample_header.h"

namespace tovix {

std::array<std::uint8_t, kWavHeaderBytes> wavHeader(std::int32_t fs, std::int32_t dataSize, int channels,
                                                     std::int32_t trailingBytes) {
  std::array<std::uint8_t, kWavHeaderBytes> header{};
  const std::span<std::uint8_t> h(header);
  std::memcpy(&header[0], "RIFF", 4);
  // The RIFF size leaves out the id and this field, hence 44 - 8 = 36: 1000 data bytes with a
  // 158-byte chunk behind them give 1194.
  putLe(h, 4, dataSize + 36 + trailingBytes, 4);
  std::memcpy(&header[8], "WAVEfmt ", 8);
  putLe(h, 16, 16, 4);  // format chunk size
  putLe(h, 20, 1, 2);   // PCM
  putLe(h, 22, channels, 2);
  putLe(h, 24, fs, 4);
  putLe(h, 28, fs * 2 * channels, 4);  // byte rate
  putLe(h, 32, 2 * channels, 2);       // bytes a frame
  putLe(h, 34, 16, 2);                 // bits a sample
  std::memcpy(&header[36], "data", 4);
  putLe(h, 40, dataSize, 4);
  return header;
}

std::vector<std::uint8_t> sampleHeaderChunk(std::span<const std::uint8_t> header) {
  const char* id = header.size() == kS900HeaderBytes    ? "S9H "
                   : header.size() == kS1000HeaderBytes ? "S1H "
                   : header.size() == kS3000HeaderBytes ? "S3H "
                                                        : nullptr;
  if (id == nullptr) return {};
  // Eight bytes of id and size precede the copy: a 150-byte header makes a 158-byte chunk whose
  // size field holds 150.
  std::vector<std::uint8_t> chunk(8 + header.size());
  std::memcpy(chunk.data(), id, 4);
  putLe(chunk, 4, static_cast<std::int32_t>(header.size()), 4);  // even: no pad byte follows
  std::copy(header.begin(), header.end(), chunk.begin() + 8);
  return chunk;
}

}  // namespace tovix
