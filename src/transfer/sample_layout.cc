/*
 * Works out from a file's entry and the volume's size where its sample data begin and how many
 * words they can hold, and judges a header's count against that.
 */
#include "transfer/sample_layout.h"

#include <algorithm>

#include "transfer/s900_compressed.h"
#include "transfer/sample_header.h"

namespace tovix {

SampleLayout sampleLayout(const FileEntry& entry, VolumeKind kind, long volumeBlocks) {
  SampleLayout layout;
  if (kind == VolumeKind::S900) {
    layout.coding = entry.compressed() ? SampleCoding::S900Compressed : SampleCoding::S900Packed;
    layout.header = kS900HeaderBytes;
  } else {
    layout.header = sampleDataOffset(entry.typeByte, kind);
  }
  const long length = std::min<long>(entry.length, std::max(volumeBlocks, 0L) * kBlockSize);
  layout.wholeHeader = length >= layout.header;
  // For a cut-off header held stays 0, and the subtraction below cannot go negative.
  if (!layout.wholeHeader) return layout;
  const long data = length - layout.header;
  switch (layout.coding) {
    case SampleCoding::S900Packed: layout.held = 2 * (data / 3); break;
    case SampleCoding::S900Compressed:
      layout.held = std::min(s900CompressedMostWords(data), s900WordsInBlocks(entry.s900Compressed));
      break;
    case SampleCoding::Words16: layout.held = data / 2; break;
  }
  return layout;
}

bool promisesMoreThanHeld(long counted, long held, SampleCoding coding) {
  // With 1000 words held, a count of 1001 passes for 16-bit data but not for S900 data.
  const long slack = coding == SampleCoding::Words16 ? 1 : 0;
  return counted > held + slack;
}

}  // namespace tovix
