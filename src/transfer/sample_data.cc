#include "transfer/sample_data.h"

#include <algorithm>
#include <array>

#include "transfer/s900_packing.h"

namespace tovix {

void putSampleWords(std::span<const std::int16_t> samples, std::span<std::uint8_t> bytes) {
  const std::size_t count = std::min(samples.size(), bytes.size() / 2);
  for (std::size_t i = 0; i < count; ++i) {
    const auto word = static_cast<std::uint16_t>(samples[i]);
    bytes[2 * i] = static_cast<std::uint8_t>(word & 0xFF);  // low byte first
    bytes[2 * i + 1] = static_cast<std::uint8_t>(word >> 8);
  }
}

long storedDataBytes(SampleCoding coding, long words) {
  return coding == SampleCoding::Words16 ? 2 * words : 3 * s900Cells(words);
}

// A sound's bytes are two for each of its frames.
long sampleDataBytes(const SoundFile& sound, VolumeKind kind) { return storedDataBytes(writtenCoding(kind), sound.len / 2); }

namespace {

bool writeWords16(FileWriter& writer, std::span<const std::int16_t> samples) {
  std::array<std::uint8_t, kBlockSize> bytes{};
  for (std::size_t at = 0; at < samples.size();) {
    const std::size_t count = std::min<std::size_t>(samples.size() - at, kBlockSize / 2);
    putSampleWords(samples.subspan(at, count), bytes);
    for (std::size_t done = 0; done < 2 * count;) {
      const long taken = writer.put(std::span(bytes).subspan(done, 2 * count - done));
      if (taken < 0) return false;
      done += static_cast<std::size_t>(taken);
    }
    at += count;
  }
  return true;
}

}  // namespace

bool writeSampleData(FileWriter& writer, const SampleInfo& info, std::span<const std::int16_t> samples,
                     const Progress& progress) {
  if (info.layout.coding == SampleCoding::Words16) return writeWords16(writer, samples);
  return writeS900Packed(writer, samples, info.counted, progress);
}

}  // namespace tovix
