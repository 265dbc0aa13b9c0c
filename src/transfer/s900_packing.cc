/*
 * Converts 16-bit samples to and from a form of three bytes per two samples, where sample k shares
 * a cell with the one half the sound later. Packing builds the whole result in memory before the
 * writer gets any of it. Unpacking streams through two readers and counts the words delivered, so
 * a broken chain still reports how far it got.
 */
#include "transfer/s900_packing.h"

#include <array>
#include <vector>

namespace tovix {

std::vector<std::uint8_t> packS900(std::span<const std::int16_t> samples) {
  const long n = static_cast<long>(samples.size());
  const long cells = s900Cells(n);
  auto sample = [&](long i) -> std::uint16_t {
    // Only index n can lie past the end, when n is odd: 3 samples make 2 cells, and the second
    // pairs sample 1 with silence.
    return i < n ? static_cast<std::uint16_t>(samples[static_cast<std::size_t>(i)]) : 0;
  };
  std::vector<std::uint8_t> packed(static_cast<std::size_t>(3 * cells));
  for (long k = 0; k < cells; ++k) {
    const std::uint16_t low = sample(k);
    const std::uint16_t high = sample(cells + k);
    // Samples 0x1234 and 0x5678 give the cell 0x37 0x12 and the byte 0x56.
    packed[static_cast<std::size_t>(2 * k)] = static_cast<std::uint8_t>((low & 0xF0) | (high >> 4 & 0x0F));
    packed[static_cast<std::size_t>(2 * k + 1)] = static_cast<std::uint8_t>(low >> 8);
    packed[static_cast<std::size_t>(2 * cells + k)] = static_cast<std::uint8_t>(high >> 8);
  }
  return packed;
}

// Two read positions walk the file, one of them the word area a second time for the low nibbles.
WordsRead unpackS900(const Volume& volume, const FileEntry& entry, long from, long cells, ByteOut& out) {
  std::vector<std::uint8_t> mainBlock = volume.blockBuffer();
  std::vector<std::uint8_t> nibbleBlock = volume.blockBuffer();
  FileReader main = volume.reader(mainBlock);
  FileReader nibbles = volume.reader(nibbleBlock);
  std::uint8_t first = 0;
  std::uint8_t second = 0;
  WordsRead read;
  if (main.open(entry.start, from)) {
    for (long k = 0; k < cells && main.next(first) && main.next(second); ++k, ++read.words) {
      out.word(first & 0xF0, second);
    }
  }
  // `main` goes on from the byte area: testing `k < cells` before each read kept the first loop
  // from taking a byte beyond the word area.
  if (main.fault() == ChainFault::None && nibbles.open(entry.start, from)) {
    std::uint8_t high = 0;
    for (long k = 0; k < cells && main.next(high) && nibbles.next(first) && nibbles.next(second); ++k, ++read.words) {
      out.word(static_cast<std::uint8_t>((first & 0x0F) << 4), high);
    }
  }
  out.flush();
  const FileReader& failed = main.fault() != ChainFault::None ? main : nibbles;
  read.fault = failed.fault();
  read.status = main.readStatus() != status::kOk ? main.readStatus() : nibbles.readStatus();
  return read;
}


bool writeS900Packed(FileWriter& writer, std::span<const std::int16_t> samples, long words, const Progress& progress) {
  const std::vector<std::uint8_t> data = packS900(samples);
  const long cells = s900Cells(words);
  const long total = static_cast<long>(data.size());
  const std::span<const std::uint8_t> bytes(data);
  // Each pass shows the samples of the file first, an empty file too.
  const long passEnds[] = {2 * cells, total};
  long at = 0;
  for (int pass = 0; pass < 2; ++pass) {
    progress({Step::PassBegins, words});
    while (at < passEnds[pass]) {
      const long taken =
          writer.put(bytes.subspan(static_cast<std::size_t>(at), static_cast<std::size_t>(passEnds[pass] - at)));
      if (taken < 0) return false;
      at += taken;
      if (writer.blockFull()) {
        // A cell counts as two samples in either pass: of 1000 words, 400 bytes into the first
        // pass or 200 into the second leave 600.
        const long done = pass == 0 ? at / 2 : at - 2 * cells;
        progress({Step::SamplesLeft, words - 2 * done});
      }
    }
  }
  return true;
}

}  // namespace tovix
