#include "transfer/export_file.h"

#include <cstdio>
#include <string>
#include <vector>

#include "base/little_endian.h"
#include "base/text_format.h"
#include "floppy/block_transfer.h"
#include "floppy/status.h"
#include "transfer/chain_reader.h"
#include "transfer/pc_file.h"
#include "transfer/sample_header.h"
#include "transfer/slot_names.h"
#include "transfer/wav_header.h"
#include "volume/layout.h"

namespace tovix {
namespace {

struct Copy {
  BiosPort& port;
  int drv;
  const Volume& volume;
  const DirTable& slot;
  std::span<std::uint8_t, kWorkBufferBytes> buffer;
  PcFile& out;

  std::span<std::uint8_t, 1024> block(int n) const {
    return std::span<std::uint8_t, 1024>(buffer.data() + n * kBlockSize, 1024);
  }
};

// File bytes `from` to the end, along the chain.
ChainReader straightCopy(Copy& copy, long from) {
  ChainReader reader(copy.port, copy.drv, copy.volume, copy.block(0));
  if (!reader.open(copy.slot.start, from)) return reader;
  for (long left = copy.slot.length - from; left > 0;) {
    const std::span<const std::uint8_t> bytes = reader.take(left);
    if (bytes.empty()) break;
    copy.out.put(bytes);
    left -= static_cast<long>(bytes.size());
  }
  return reader;
}

ChainFault firstFault(const ChainReader& a, const ChainReader& b) {
  return a.fault() != ChainFault::None ? a.fault() : b.fault();
}

// The S900 packs 12-bit samples: a word area of K cells (high nibble: bits 4-7 of sample k, low
// nibble: bits 4-7 of sample K + k; second byte: bits 8-15 of sample k), then a byte area of K
// bytes (bits 8-15 of sample K + k). Two read positions walk the file, one of them the word
// area a second time for the low nibbles.
ChainFault unpackS900(Copy& copy, long cells, int& status) {
  ChainReader main(copy.port, copy.drv, copy.volume, copy.block(0));
  ChainReader nibbles(copy.port, copy.drv, copy.volume, copy.block(1));
  std::uint8_t first = 0;
  std::uint8_t second = 0;
  if (main.open(copy.slot.start, kS900HeaderBytes)) {
    for (long k = 0; k < cells && main.next(first) && main.next(second); ++k) {
      copy.out.put(first & 0xF0);
      copy.out.put(second);
    }
  }
  if (main.fault() == ChainFault::None && nibbles.open(copy.slot.start, kS900HeaderBytes)) {
    std::uint8_t high = 0;
    for (long k = 0; k < cells && main.next(high) && nibbles.next(first) && nibbles.next(second); ++k) {
      copy.out.put(static_cast<std::uint8_t>((first & 0x0F) << 4));
      copy.out.put(high);
    }
  }
  status = main.readStatus() != 0 ? main.readStatus() : nibbles.readStatus();
  return firstFault(main, nibbles);
}

// Reads the first block for the sample rate; the WAV header follows.
bool writeWavHeader(Copy& copy, int rateOffset, long dataSize, Report& report, ChainReader& first) {
  if (!first.open(copy.slot.start, 0)) return false;
  const long fs = getLe16(first.block(), rateOffset);
  report.always(format("\nFs=%ld\n", fs));
  copy.out.put(wavhead(static_cast<std::int32_t>(fs), static_cast<std::int32_t>(dataSize)));
  return true;
}

void reportFault(ChainFault fault, int status, Report& report) {
  report.outcome("** Couldn't Read Disk **\n",
                 fault == ChainFault::ReadFailed ? statusMessage(status) : "\nFile is damaged!\n");
}

}  // namespace

bool exportFile(BiosPort& port, int drv, const Volume& volume, const ExportRequest& request,
                Report& report, std::span<std::uint8_t, kWorkBufferBytes> buffer) {
  std::optional<int> found =
      findByPrefix(volume, storedCharacters(request.name, volume.type), request.wanted);
  // A name another tool wrote may hold characters outside the Akai set (small letters, codes
  // above 40): asked for as the listing shows it, it is found as it is.
  if (!found) found = findByPrefix(volume, request.name, request.wanted);
  if (!found) {
    report.outcome("** File Not Found **\n", "File not found!\n");
    return false;
  }
  const DirTable& slot = volume.entry[*found];
  PcFile out(request.file);
  if (!out.created()) {
    report.always(format("\nError creating %s\n", request.file.c_str()));
    return false;
  }
  report.screen(format("\n Copying \"%s\" to %s", reinterpret_cast<const char*>(slot.name.data()),
                       request.file.c_str()));
  if (request.raw) report.always(format(" (as type %c)\n", request.wanted));

  Copy copy{port, drv, volume, slot, buffer, out};
  ChainFault fault = ChainFault::None;
  int status = 0;
  if (request.raw) {
    const ChainReader reader = straightCopy(copy, 0);
    fault = reader.fault();
    status = reader.readStatus();
  } else if (volume.type == kS900) {
    const long cells = (slot.length - kS900HeaderBytes) / 3;  // whole cells only
    ChainReader first(port, drv, volume, copy.block(0));
    if (slot.length < kS900HeaderBytes) {
      fault = ChainFault::Damaged;
    } else if (!writeWavHeader(copy, kS900RateOffset, 4 * cells, report, first)) {
      fault = first.fault();
      status = first.readStatus();
    } else {
      fault = unpackS900(copy, cells, status);
    }
  } else {
    const int head = sampleDataOffset(slot.orig, volume.type);
    ChainReader first(port, drv, volume, copy.block(0));
    if (slot.length < head) {
      fault = ChainFault::Damaged;
    } else if (!writeWavHeader(copy, kAkaiRateOffset, slot.length - head, report, first)) {
      fault = first.fault();
      status = first.readStatus();
    } else {
      const ChainReader reader = straightCopy(copy, head);
      fault = reader.fault();
      status = reader.readStatus();
    }
  }

  if (fault != ChainFault::None) {
    reportFault(fault, status, report);
    return false;  // the partial file goes with `out`
  }
  if (!out.finish()) {
    report.always(format("\nError writing %s\n", request.file.c_str()));
    return false;
  }
  report.outcome("** File Copied **\n", "Finished!\n");
  return true;
}

}  // namespace tovix
