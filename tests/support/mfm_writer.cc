/*
 * Lays a track side down as a row of single cells and packs them into bytes at the end. The last
 * data bit is carried from call to call, because the next clock cell depends on it, so the order
 * of calls shapes the cells.
 */
#include "support/mfm_writer.h"

#include <string_view>

namespace tovix::testing {

std::uint16_t ccittCrc(const std::vector<std::uint8_t>& bytes) {
  unsigned crc = 0xFFFF;
  for (const std::uint8_t byte : bytes) {
    for (int b = 7; b >= 0; --b) {
      const bool top = ((crc >> 15) & 1) != ((byte >> b) & 1);
      crc = (crc << 1) & 0xFFFF;
      if (top) crc ^= 0x1021;
    }
  }
  return static_cast<std::uint16_t>(crc);
}

// After a zero bit, 0x4E (01001110) becomes 10 01 00 10 01 01 01 00, clock first in each pair.
MfmWriter& MfmWriter::bytes(std::uint8_t value, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    for (int b = 7; b >= 0; --b) {
      const bool bit = ((value >> b) & 1) != 0;
      cell(!last_ && !bit);
      cell(bit);
      last_ = bit;
    }
  }
  return *this;
}

MfmWriter& MfmWriter::bytes(const std::vector<std::uint8_t>& values) {
  for (const std::uint8_t v : values) bytes(v);
  return *this;
}

MfmWriter& MfmWriter::syncA1() {
  for (const char c : std::string_view("0100010010001001")) cell(c == '1');
  // A1 ends in a one bit, so a zero that follows gets no clock.
  last_ = true;
  return *this;
}

// Pads a copy, so the writer can go on afterwards. Cells beyond `count` are dropped, and cell 0
// lands in the top bit of byte 0.
TrackCells MfmWriter::track(std::size_t count, std::size_t rotate) const {
  MfmWriter filled = *this;
  while (filled.cells() < count) filled.bytes(0x4E);
  TrackCells t;
  t.count = count;
  t.bytes.assign((count + 7) / 8, 0);
  for (std::size_t i = 0; i < count; ++i) {
    if (filled.cells_[(i + rotate) % count]) t.bytes[i / 8] |= static_cast<std::uint8_t>(0x80 >> (i % 8));
  }
  return t;
}

void writeSector(MfmWriter& w, const SectorFields& s, std::size_t gap3) {
  std::vector<std::uint8_t> id(static_cast<std::size_t>(s.syncs), 0xA1);
  id.push_back(0xFE);
  for (const int v : {s.cylinder, s.head, s.sector, s.sizeCode}) id.push_back(static_cast<std::uint8_t>(v));
  std::vector<std::uint8_t> idCrc(3, 0xA1);  // the CRC counts three syncs, however many there are
  // The last five bytes are FE and the four ID values, whatever the number of syncs.
  idCrc.insert(idCrc.end(), id.end() - 5, id.end());
  std::uint16_t crc = ccittCrc(idCrc);
  if (s.badIdCrc) crc ^= 0x0100;

  if (s.noId) {
    // id.size() already counts the syncs and the mark; 12 stands for the zeros and 2 for the CRC.
    w.bytes(0x4E, 12 + id.size() + 2);
  } else {
    w.bytes(0x00, 12);
    for (int i = 0; i < s.syncs; ++i) w.syncA1();
    w.bytes(std::vector<std::uint8_t>(id.begin() + s.syncs, id.end()));
    w.bytes(static_cast<std::uint8_t>(crc >> 8)).bytes(static_cast<std::uint8_t>(crc));
  }
  w.bytes(0x4E, 22);

  std::vector<std::uint8_t> field = {0xA1, 0xA1, 0xA1, 0xFB};
  field.insert(field.end(), s.data.begin(), s.data.end());
  crc = ccittCrc(field);
  if (s.badDataCrc) crc ^= 0x8000;
  if (s.noDataField) {
    w.bytes(0x4E, 12 + static_cast<std::size_t>(s.syncs) + 1 + s.data.size() + 2);
  } else {
    w.bytes(0x00, 12);
    for (int i = 0; i < s.syncs; ++i) w.syncA1();
    w.bytes(0xFB).bytes(s.data);
    w.bytes(static_cast<std::uint8_t>(crc >> 8)).bytes(static_cast<std::uint8_t>(crc));
  }
  w.bytes(0x4E, gap3);
}

}  // namespace tovix::testing
