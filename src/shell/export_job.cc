#include <array>
#include <cstring>

#include "base/replaced_file.h"
#include "shell/jobs.h"
#include "transfer/s900_compressed.h"
#include "transfer/sample_header.h"
#include "transfer/sample_layout.h"
#include "transfer/wav_header.h"
#include "volume/find_file.h"

namespace tovix {
namespace {

using Block = std::array<std::uint8_t, kBlockSize>;

std::string why(const std::string& file, int error) { return file + ": " + std::strerror(error); }

struct Copy {
  const Volume& volume;
  const FileEntry& entry;
  ReplacedFile& out;
  const Progress& progress;
};

struct Read {
  ChainFault fault = ChainFault::None;
  Status status = status::kOk;
};

Read resultOf(const FileReader& reader) { return {reader.fault(), reader.readStatus()}; }

Read firstFault(const FileReader& a, const FileReader& b) {
  const FileReader& first = a.fault() != ChainFault::None ? a : b;
  return {first.fault(), a.readStatus() != status::kOk ? a.readStatus() : b.readStatus()};
}

// File bytes `from` to the end, along the chain.
Read straightCopy(Copy& copy, Block& block, long from) {
  FileReader reader = copy.volume.reader(block);
  if (!reader.open(copy.entry.start, from)) return resultOf(reader);
  for (long left = copy.entry.length - from; left > 0;) {
    const std::span<const std::uint8_t> bytes = reader.take(left);
    if (bytes.empty()) break;
    copy.out.put(bytes);
    left -= static_cast<long>(bytes.size());
  }
  return resultOf(reader);
}

// The S900 packs 12-bit samples: a word area of K cells (high nibble: bits 4-7 of sample k, low
// nibble: bits 4-7 of sample K + k; second byte: bits 8-15 of sample k), then a byte area of K
// bytes (bits 8-15 of sample K + k). Two read positions walk the file, one of them the word
// area a second time for the low nibbles.
Read unpackS900(Copy& copy, long cells) {
  Block mainBlock{};
  Block nibbleBlock{};
  FileReader main = copy.volume.reader(mainBlock);
  FileReader nibbles = copy.volume.reader(nibbleBlock);
  std::uint8_t first = 0;
  std::uint8_t second = 0;
  if (main.open(copy.entry.start, kS900HeaderBytes)) {
    for (long k = 0; k < cells && main.next(first) && main.next(second); ++k) {
      copy.out.put(first & 0xF0);
      copy.out.put(second);
    }
  }
  if (main.fault() == ChainFault::None && nibbles.open(copy.entry.start, kS900HeaderBytes)) {
    std::uint8_t high = 0;
    for (long k = 0; k < cells && main.next(high) && nibbles.next(first) && nibbles.next(second); ++k) {
      copy.out.put(static_cast<std::uint8_t>((first & 0x0F) << 4));
      copy.out.put(high);
    }
  }
  return firstFault(main, nibbles);
}

// A compressed S900 stream, file byte 60 on, decoded into `words` samples. A stream that ends
// before the last of them has lost bits that coded samples: it does not hold what its header
// counts, and padding it would make up the rest.
Read expandS900(Copy& copy, long words) {
  Block block{};
  FileReader reader = copy.volume.reader(block);
  if (!reader.open(copy.entry.start, kS900HeaderBytes)) return resultOf(reader);
  long left = copy.entry.length - kS900HeaderBytes;
  S900Expander expander([&](std::uint8_t& byte) { return left-- > 0 && reader.next(byte); });
  for (long i = 0; i < words; ++i) {
    const auto sample = static_cast<std::uint16_t>(expander.next());
    if (expander.ranOut()) break;
    copy.out.put(static_cast<std::uint8_t>(sample & 0xFF));
    copy.out.put(static_cast<std::uint8_t>(sample >> 8));
  }
  if (reader.fault() != ChainFault::None) return resultOf(reader);
  return {expander.ranOut() ? ChainFault::Damaged : ChainFault::None};
}

// The first block gives the sample rate and the words the header counts; a header that counts
// more than the file holds makes the file damaged before any of the WAV is written.
Read copySample(Copy& copy) {
  const FileEntry& entry = copy.entry;
  const VolumeKind kind = copy.volume.kind();
  const SampleLayout layout = sampleLayout(entry.length, kind, entry.typeByte, entry.compressed());
  if (!layout.wholeHeader) return {ChainFault::Damaged};
  Block block{};
  FileReader first = copy.volume.reader(block);
  if (!first.open(entry.start, 0)) return resultOf(first);
  const long counted = decodeSampleWords(first.block(), kind);
  if (promisesMoreThanHeld(counted, layout.held, layout.coding)) return {ChainFault::Damaged};
  const long rate = decodeSampleRate(first.block(), kind);
  copy.progress({Step::SampleRate, rate});
  const long dataSize = layout.coding == SampleCoding::S900Packed       ? 2 * layout.held
                        : layout.coding == SampleCoding::S900Compressed ? 2 * counted
                                                                        : entry.length - layout.header;
  copy.out.put(wavHeader(static_cast<std::int32_t>(rate), static_cast<std::int32_t>(dataSize)));
  switch (layout.coding) {
    case SampleCoding::S900Packed: return unpackS900(copy, layout.held / 2);
    case SampleCoding::S900Compressed: return expandS900(copy, counted);
    case SampleCoding::Words16: break;
  }
  return straightCopy(copy, block, layout.header);
}

}  // namespace

Outcome exportFile(const Volume& volume, const ExportRequest& request, const Progress& progress) {
  const std::optional<int> found = findToRead(volume, request.name, request.wanted);
  if (!found) return {OutcomeCode::FileNotFound};
  return exportSlot(volume, *found, request, progress);
}

Outcome exportSlot(const Volume& volume, int slot, const ExportRequest& request, const Progress& progress) {
  const FileEntry& entry = volume.entry(slot);
  ReplacedFile out(request.file, ".tovix-export-", ReplacedFile::Fallback::InPlace);
  if (!out.created()) return {OutcomeCode::CannotCreate, status::kOk, request.file, 0, why(request.file, out.error())};
  progress({Step::ExportBegins, 0, 0, entry.text(), request.file});
  if (request.raw) progress({Step::RawType, request.wanted});

  Copy copy{volume, entry, out, progress};
  Block block{};
  const Read read = request.raw ? straightCopy(copy, block, 0) : copySample(copy);
  // The partial file goes with `out`.
  if (read.fault == ChainFault::ReadFailed) return {OutcomeCode::FileReadFailed, read.status};
  if (read.fault == ChainFault::Damaged) return {OutcomeCode::FileDamaged};
  if (!out.commit(false)) {
    return {OutcomeCode::CannotWrite, status::kOk, request.file, 0, why(request.file, out.error())};
  }
  return {OutcomeCode::FileCopied};
}

}  // namespace tovix
