// The syncs before a mark are found wherever they lie among the cells: at each of the 16 cells
// of a sync's turn, over the index, and in a turn whose cells end partway through a byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "floppy/mfm_track.h"
#include "support/mfm_writer.h"

namespace tovix {
namespace {

using testing::MfmWriter;
using testing::SectorFields;

constexpr std::size_t kSector = 1024;

std::vector<std::uint8_t> dataOf(int sector) {
  std::vector<std::uint8_t> d(kSector);
  for (std::size_t i = 0; i < d.size(); ++i) d[i] = static_cast<std::uint8_t>(i * 13 + sector * 7);
  return d;
}

// Sector 3's ID begins 1 to 16 cells before the end of the turn, so that its syncs, its ID and
// their CRC read on over the index, with the syncs at every cell of their 16.
TEST(MfmSync, AnIdOverTheIndexReadsFromEveryCellOfItsSync) {
  MfmWriter w;
  w.bytes(0x4E, 146);
  for (int s = 1; s <= 10; ++s) writeSector(w, SectorFields{5, 0, s, 3, dataOf(s)});
  constexpr std::size_t kThirdSyncs = (146 + 2 * 1202 + 12) * 16;  // after two sectors and 12 zeros
  // One turn at 500 kbit/s, and one 181 cells longer, which ends 5 cells into a byte.
  for (const std::size_t cells : {std::size_t{200000}, std::size_t{200181}}) {
    for (std::size_t before = 1; before <= 16; ++before) {
      SCOPED_TRACE(std::to_string(cells) + " cells, the syncs " + std::to_string(before) + " before the end");
      std::vector<std::uint8_t> sectors(10 * kSector);
      std::vector<Status> statuses(10);
      decodeMfmTrack(w.track(cells, kThirdSyncs + before), 5, 0, 3, sectors, statuses);
      for (int s = 1; s <= 10; ++s) {
        const std::size_t i = static_cast<std::size_t>(s - 1);
        EXPECT_EQ(statuses[i], status::kOk) << "sector " << s;
        EXPECT_TRUE(std::equal(sectors.begin() + static_cast<std::ptrdiff_t>(i * kSector),
                               sectors.begin() + static_cast<std::ptrdiff_t>((i + 1) * kSector), dataOf(s).begin()))
            << "sector " << s;
      }
    }
  }
}

}  // namespace
}  // namespace tovix
