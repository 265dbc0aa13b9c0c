// The tests' own MFM writer: track sides laid down byte by byte, with the faults that the tool's
// encoder never makes (a CRC that fails, a missing mark, a wrong size code, an ID of another
// track), written from the definition of the recording and not from the tool's code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "floppy/mfm_track.h"

namespace tovix::testing {

// CRC-16/CCITT from FFFF, bit by bit.
std::uint16_t ccittCrc(const std::vector<std::uint8_t>& bytes);

class MfmWriter {
 public:
  // `n` data bytes of `value`: a clock cell before each bit, set between two zero bits only.
  MfmWriter& bytes(std::uint8_t value, std::size_t n = 1);
  MfmWriter& bytes(const std::vector<std::uint8_t>& values);
  // An A1 with the clock between its bits 4 and 5 left out: 0100 0100 1000 1001.
  MfmWriter& syncA1();

  std::size_t cells() const { return cells_.size(); }
  // The cells so far, and 4E bytes after them up to `count` cells; `rotate` cells of the
  // start go to the end, as if the index were that far on.
  TrackCells track(std::size_t count, std::size_t rotate = 0) const;

 private:
  void cell(bool on) { cells_.push_back(on); }

  std::vector<bool> cells_;
  bool last_ = false;
};

// What a sector's fields hold and what is wrong with them.
struct SectorFields {
  int cylinder;
  int head;
  int sector;
  int sizeCode = 3;
  std::vector<std::uint8_t> data;
  bool badIdCrc = false;
  bool badDataCrc = false;
  bool noId = false;
  bool noDataField = false;
  int syncs = 3;  // A1 bytes before each mark
};

// One sector as a controller formats it: 12 zeros, the syncs, FE, the ID and its CRC, 22 gap
// bytes, 12 zeros, the syncs, FB, the data and its CRC, then `gap3` gap bytes. A field left out
// is gap bytes of the same length.
void writeSector(MfmWriter& w, const SectorFields& s, std::size_t gap3 = 116);

}  // namespace tovix::testing
