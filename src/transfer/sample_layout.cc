/*
 * Works out a sample file's coding, header length and word capacity from its length and volume
 * kind, and compares a header's word count with that capacity.
 */
#include "transfer/sample_layout.h"

#include "transfer/s900_compressed.h"
#include "transfer/sample_header.h"

namespace tovix {

SampleLayout sampleLayout(long length, VolumeKind kind, std::uint8_t typeByte, bool compressed) {
  SampleLayout layout;
  if (kind == VolumeKind::S900) {
    layout.coding = compressed ? SampleCoding::S900Compressed : SampleCoding::S900Packed;
    layout.header = kS900HeaderBytes;
  } else {
    layout.header = sampleDataOffset(typeByte, kind);
  }
  layout.wholeHeader = length >= layout.header;
  // A file shorter than its header keeps held at 0; going on would make data negative.
  if (!layout.wholeHeader) return layout;
  const long data = length - layout.header;
  switch (layout.coding) {
    // Only whole cells count: 10 data bytes give 3 cells, so 6 words.
    case SampleCoding::S900Packed: layout.held = 2 * (data / 3); break;
    case SampleCoding::S900Compressed: layout.held = s900CompressedMostWords(data); break;
    case SampleCoding::Words16: layout.held = data / 2; break;
  }
  return layout;
}

bool promisesMoreThanHeld(long counted, long held, SampleCoding coding) {
  const long slack = coding == SampleCoding::Words16 ? 1 : 0;
  return counted > held + slack;
}

}  // namespace tovix
