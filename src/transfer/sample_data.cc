#include "transfer/sample_data.h"

#include <vector>

#include "transfer/s900_compressed.h"
#include "transfer/s900_packing.h"
#include "transfer/words16.h"

namespace tovix {

long storedDataBytes(SampleCoding coding, long words) {
  return coding == SampleCoding::Words16 ? 2 * words : 3 * s900Cells(words);
}

// A sound's bytes are two for each of its frames.
long sampleDataBytes(const SoundFile& sound, VolumeKind kind) { return storedDataBytes(writtenCoding(kind), sound.len / 2); }

// The tool writes no compressed sample: its coding is never a new sample's.
bool writeSampleData(FileWriter& writer, const SampleInfo& info, std::span<const std::int16_t> samples,
                     const Progress& progress) {
  if (info.layout.coding == SampleCoding::Words16) return writeWords16(writer, samples);
  return writeS900Packed(writer, samples, info.counted, progress);
}

bool writeSampleData(FileWriter& writer, const SampleInfo& info, const ChannelSamples& samples,
                     const Progress& progress) {
  if (samples.spool == nullptr) return writeSampleData(writer, info, samples.held, progress);
  if (info.layout.coding == SampleCoding::Words16) return writeWords16(writer, samples);
  // The S900's packed form is made in two passes over the whole sample.
  std::vector<std::int16_t> whole(samples.size());
  if (!samples.read(0, whole)) return false;
  return writeS900Packed(writer, whole, info.counted, progress);
}

WordsRead readSampleWords(const Volume& volume, const FileEntry& entry, const SampleInfo& info, ByteOut& out) {
  const SampleLayout& layout = info.layout;
  switch (layout.coding) {
    case SampleCoding::S900Packed: return unpackS900(volume, entry, layout.header, layout.held / 2, out);
    case SampleCoding::S900Compressed: return expandS900(volume, entry, layout.header, info.counted, out);
    case SampleCoding::Words16: break;
  }
  return readWords16(volume, entry, layout.header, out);
}

}  // namespace tovix
