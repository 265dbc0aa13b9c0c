/*
 * Turns samples into a volume's bytes, through packS900 for an S900 and word by word otherwise,
 * and works out their size without converting them.
 */
#include "transfer/sample_data.h"

#include <algorithm>

#include "transfer/s900_packing.h"

namespace tovix {

std::vector<std::uint8_t> sampleData(std::span<const std::int16_t> samples, VolumeKind kind) {
  if (kind == VolumeKind::S900) return packS900(samples);
  std::vector<std::uint8_t> data(samples.size() * 2);
  putSampleWords(samples, data);
  return data;
}

void putSampleWords(std::span<const std::int16_t> samples, std::span<std::uint8_t> bytes) {
  // The shorter span sets the count, and an odd last byte of `bytes` is not written.
  const std::size_t count = std::min(samples.size(), bytes.size() / 2);
  for (std::size_t i = 0; i < count; ++i) {
    const auto word = static_cast<std::uint16_t>(samples[i]);
    bytes[2 * i] = static_cast<std::uint8_t>(word & 0xFF);  // low byte first
    bytes[2 * i + 1] = static_cast<std::uint8_t>(word >> 8);
  }
}

long sampleDataBytes(const SoundFile& sound, VolumeKind kind) {
  const long words = sound.len / 2;
  // A len of 10 is 5 words: 3 cells, so 9 bytes, on an S900.
  return kind == VolumeKind::S900 ? 3 * s900Cells(words) : sound.len;
}

}  // namespace tovix
