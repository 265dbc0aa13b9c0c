#include <array>

#include "base/replaced_file.h"
#include "shell/jobs.h"
#include "transfer/sample_header.h"
#include "transfer/wav_header.h"
#include "volume/find_file.h"

namespace tovix {
namespace {

using Block = std::array<std::uint8_t, kBlockSize>;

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

// Reads the first block for the sample rate; the WAV header follows.
bool writeWavHeader(Copy& copy, long dataSize, Read& read) {
  Block block{};
  FileReader first = copy.volume.reader(block);
  if (!first.open(copy.entry.start, 0)) {
    read = resultOf(first);
    return false;
  }
  const long rate = decodeSampleRate(first.block(), copy.volume.kind());
  copy.progress({Step::SampleRate, rate});
  copy.out.put(wavHeader(static_cast<std::int32_t>(rate), static_cast<std::int32_t>(dataSize)));
  return true;
}

Read copySample(Copy& copy) {
  const FileEntry& entry = copy.entry;
  Read read;
  if (copy.volume.kind() == VolumeKind::S900) {
    const long cells = (entry.length - kS900HeaderBytes) / 3;  // whole cells only
    if (entry.length < kS900HeaderBytes) return {ChainFault::Damaged};
    if (!writeWavHeader(copy, 4 * cells, read)) return read;
    return unpackS900(copy, cells);
  }
  const int head = sampleDataOffset(entry.typeByte, copy.volume.kind());
  if (entry.length < head) return {ChainFault::Damaged};
  if (!writeWavHeader(copy, entry.length - head, read)) return read;
  Block block{};
  return straightCopy(copy, block, head);
}

}  // namespace

Outcome exportFile(const Volume& volume, const ExportRequest& request, const Progress& progress) {
  std::optional<int> found = findByPrefix(volume, storedCharacters(request.name, volume.kind()), request.wanted);
  // A name another tool wrote may hold characters outside the Akai set (small letters, codes
  // above 40): asked for as the listing shows it, it is found as it is.
  if (!found) found = findByPrefix(volume, request.name, request.wanted);
  if (!found) return {OutcomeCode::FileNotFound};
  return exportSlot(volume, *found, request, progress);
}

Outcome exportSlot(const Volume& volume, int slot, const ExportRequest& request, const Progress& progress) {
  const FileEntry& entry = volume.entry(slot);
  ReplacedFile out(request.file, ".tovix-export-", ReplacedFile::Fallback::InPlace);
  if (!out.created()) return {OutcomeCode::CannotCreate, status::kOk, request.file};
  progress({Step::ExportBegins, 0, 0, entry.text(), request.file});
  if (request.raw) progress({Step::RawType, request.wanted});

  Copy copy{volume, entry, out, progress};
  Block block{};
  const Read read = request.raw ? straightCopy(copy, block, 0) : copySample(copy);
  // The partial file goes with `out`.
  if (read.fault == ChainFault::ReadFailed) return {OutcomeCode::FileReadFailed, read.status};
  if (read.fault == ChainFault::Damaged) return {OutcomeCode::FileDamaged};
  if (!out.commit(false)) return {OutcomeCode::CannotWrite, status::kOk, request.file};
  return {OutcomeCode::FileCopied};
}

}  // namespace tovix
