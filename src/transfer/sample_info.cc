/*
 * Gathers what is known of a sample before its data are touched: coding, header length, words
 * held, and the fields decoded from the header. For a stored file the layout comes first, from the
 * directory entry alone, and the header is decoded only if the entry is long enough to hold it. A
 * sample about to be written gets the same structure, filled from its parameters, so the two can
 * be compared.
 */
#include "transfer/sample_info.h"

#include <algorithm>
#include <array>
#include <vector>

#include "transfer/s900_compressed.h"
#include "transfer/sample_header.h"

namespace tovix {
namespace {

// What the volume holds: its blocks, whole.
long volumeBytes(const Volume& volume) { return static_cast<long>(volume.blocks()) * volume.layout().blockBytes; }

}  // namespace

SampleLayout sampleLayout(const FileEntry& entry, VolumeKind kind, long volumeBytes) {
  SampleLayout layout;
  if (kind == VolumeKind::S900) {
    layout.coding = entry.compressed() ? SampleCoding::S900Compressed : SampleCoding::S900Packed;
    layout.header = kS900HeaderBytes;
  } else {
    layout.header = sampleDataOffset(entry.typeByte, kind);
  }
  // A directory length beyond the volume's own size is cut to it, so a damaged entry cannot claim
  // more words than the volume could store.
  const long length = std::min<long>(entry.length, std::max(volumeBytes, 0L));
  layout.wholeHeader = length >= layout.header;
  if (!layout.wholeHeader) return layout;
  const long data = length - layout.header;
  switch (layout.coding) {
    // Only whole cells count: 3001 data bytes are 1000 cells and hold 2000 words, the odd byte
    // being dropped.
    case SampleCoding::S900Packed: layout.held = 2 * (data / 3); break;
    case SampleCoding::S900Compressed:
      layout.held = std::min(s900CompressedMostWords(data), s900WordsInBlocks(entry.s900Compressed));
      break;
    case SampleCoding::Words16: layout.held = data / 2; break;
  }
  return layout;
}

bool promisesMoreThanHeld(long counted, long held, SampleCoding coding) {
  // A 16-bit header may count one word too many: 1001 against 1000 held passes, 1002 does not. The
  // S900 codings get no such allowance.
  const long slack = coding == SampleCoding::Words16 ? 1 : 0;
  return counted > held + slack;
}

SampleInfo sampleInfo(const FileEntry& entry, VolumeKind kind, long volumeBytes, std::span<const std::uint8_t> first) {
  SampleInfo info;
  info.layout = sampleLayout(entry, kind, volumeBytes);
  const SampleLayout& layout = info.layout;
  // Without the full header in `first` only the layout is filled in, and the empty `header` tells
  // callers that nothing was decoded.
  if (!layout.wholeHeader || first.size() < static_cast<std::size_t>(layout.header)) return info;
  info.header.assign(first.begin(), first.begin() + layout.header);
  info.counted = decodeSampleWords(info.header, kind);
  info.rate = decodeSampleRate(info.header, kind);
  info.instrument = decodeInstrument(info.header, layout.coding != SampleCoding::Words16);
  switch (layout.coding) {
    // For S900 samples this is the size once unpacked to 16-bit words, not the size on the volume:
    // 3000 packed bytes give 4000.
    case SampleCoding::S900Packed: info.dataBytes = 2 * layout.held; break;
    case SampleCoding::S900Compressed: info.dataBytes = 2 * info.counted; break;
    case SampleCoding::Words16: info.dataBytes = entry.length - layout.header; break;
  }
  return info;
}

SampleInfoRead readSampleInfo(const Volume& volume, const FileEntry& entry) {
  SampleInfoRead read;
  read.info.layout = sampleLayout(entry, volume.kind(), volumeBytes(volume));
  if (!read.info.layout.wholeHeader) return read;
  std::vector<std::uint8_t> block = volume.blockBuffer();
  FileReader reader = volume.reader(block);
  if (!reader.open(entry.start, 0)) {
    read.fault = reader.fault();
    read.status = reader.readStatus();
    return read;
  }
  // This replaces the layout set above, which was needed first to skip the read for a short file
  // and to survive a failed one.
  read.info = sampleInfo(entry, volume.kind(), volumeBytes(volume), reader.block());
  return read;
}

SampleInfo newSampleInfo(VolumeKind kind, std::span<const std::uint8_t> name, long words, long rate,
                         const Instrument* instrument) {
  SampleInfo info;
  info.layout.coding = writtenCoding(kind);
  info.layout.header = headerBytes(kind);
  info.layout.wholeHeader = true;
  info.layout.held = words;
  info.counted = words;
  info.rate = rate;
  if (instrument != nullptr) info.instrument = *instrument;
  // The buffer must have its full length before encoding, since the encoder writes nothing into a
  // shorter one.
  info.header.resize(static_cast<std::size_t>(info.layout.header));
  encodeSampleHeader(kind, name, static_cast<std::int32_t>(words), static_cast<std::int32_t>(rate), info.header,
                     instrument);
  info.dataBytes = 2 * words;
  return info;
}

bool alikeButName(const SampleInfo& a, const SampleInfo& b) {
  // Two samples whose headers were never decoded are not alike, and equal headers with different
  // codings are not either. The sample data are not compared.
  if (a.header.empty() || a.header.size() != b.header.size() || a.layout.coding != b.layout.coding) return false;
  const bool s900 = a.layout.coding != SampleCoding::Words16;
  const auto name = static_cast<std::ptrdiff_t>(s900 ? s900::kName : akai::kName);
  const auto end = name + (s900 ? kS900NameChars : kNameChars);
  return std::equal(a.header.begin(), a.header.begin() + name, b.header.begin()) &&
         std::equal(a.header.begin() + end, a.header.end(), b.header.begin() + end);
}

}  // namespace tovix
