// IBM MFM track sides as bit cells: the sectors of a track side laid down as a PC's floppy
// controller formats them, and found again in the cells of any writer. A sector is a sync of
// three A1 bytes with a missing clock, an ID mark FE (cylinder, head, sector, size code, CRC),
// then another sync and a data mark FB with the data and its CRC; both CRCs are CRC-16/CCITT
// from FFFF over the sync and mark bytes too.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "floppy/memory_drive.h"
#include "floppy/status.h"

namespace tovix {

// One track side: the first cell is the top bit of the first byte. The track is a circle:
// after the last cell comes the first again.
struct TrackCells {
  std::vector<std::uint8_t> bytes;
  std::size_t count = 0;
};

// How the sectors of one shape lie on a track side.
struct MfmLayout {
  int sectorsPerTrack;
  int sizeCode;       // the sector holds 128 << sizeCode bytes
  int gap3;           // 4E bytes after each data field
  int skew;           // sector 1 lies this many places later on each next cylinder
  int trackBytes;     // the MFM bytes of a track side, 16 cells each (one turn at 300 rpm)
  int kbitsPerSecond;

  int sectorBytes() const { return 128 << sizeCode; }
};

// The layout of a track side of that shape: 10 sectors of 1024 bytes at 500 kbit/s, or 5 at
// 250 kbit/s; none for another shape.
std::optional<MfmLayout> mfmLayoutOf(MediumShape shape);

// Track side (cylinder, head) holding `sectors` (sector 1 first). `statuses` is empty or has one
// status a sector: a sector that reads with 10h gets a data field whose CRC fails, one with any
// other error is left out (its place stays gap).
TrackCells encodeMfmTrack(const MfmLayout& layout, int cylinder, int head, std::span<const std::uint8_t> sectors,
                          std::span<const Status> statuses = {});

// The IDs of a track side, whose CRC holds, of sectors of another size than the one looked for:
// a disk of another shape (a PC's 512-byte sectors), counted by size code, with the highest
// sector number of each.
struct OtherSizeIds {
  std::array<int, 8> count{};
  std::array<int, 8> highest{};

  bool any() const;
};

// Finds sectors 1 to statuses.size() of (cylinder, head) with size code `sizeCode` in `track`:
// each one's data goes to its place in `sectors` (zeros when there is none) and its status is
// what a controller gives: 00h, 10h when the CRC of its ID or data fails, 04h when there is no
// ID for it, no data mark after its ID, or its ID has another size code. The IDs of another
// size are added to `others` when it is given.
void decodeMfmTrack(const TrackCells& track, int cylinder, int head, int sizeCode, std::span<std::uint8_t> sectors,
                    std::span<Status> statuses, OtherSizeIds* others = nullptr);

}  // namespace tovix
