// The PC boot sector that tells a PC's FAT floppy of an Akai size from an Akai disk: each of its
// parts is needed, and block 0 of no Akai volume has them.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "floppy/pc_boot_sector.h"
#include "support/akai_disk.h"
#include "support/temp_dir.h"

namespace tovix {
namespace {

using testing::readFile;
using testing::testImage;

TEST(PcBootSector, EachPartIsNeeded) {
  const std::vector<std::uint8_t> fat = readFile(testImage("pc_fat_1600k"));
  // Each case copies this many bytes from the image, so a shorter file must end the test here
  // before the copy runs past its end.
  ASSERT_GE(fat.size(), kPcBootSectorBytes);
  using Sector = std::vector<std::uint8_t>;
  struct Case {
    const char* what;
    std::function<void(Sector&)> change;
    bool pc;
  };
  // Each change breaks one part of a sector that is otherwise accepted, so a false answer is due
  // to that part alone. Two-byte fields have the low byte first: 3000 is 0x0BB8, stored as B8 at
  // 11 and 0B at 12. The sector cut to 511 bytes has lost the last byte of its 55 AA mark.
  const Case cases[] = {
      {"as mkfs.fat wrote it", [](Sector&) {}, true},
      {"a near jump", [](Sector& s) { s[0] = 0xE9; }, true},
      {"no jump", [](Sector& s) { s[0] = 0x00; }, false},
      {"a short jump without its NOP", [](Sector& s) { s[2] = 0x00; }, false},
      {"no 55 AA", [](Sector& s) { s[511] = 0x00; }, false},
      {"sectors of 3000 bytes", [](Sector& s) { s[11] = 3000 & 0xFF; s[12] = 3000 >> 8; }, false},
      {"3 sectors a cluster", [](Sector& s) { s[13] = 3; }, false},
      {"no reserved sector", [](Sector& s) { s[14] = s[15] = 0; }, false},
      {"no FAT", [](Sector& s) { s[16] = 0; }, false},
      {"media byte 00", [](Sector& s) { s[21] = 0; }, false},
      {"cut short", [](Sector& s) { s.resize(511); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh copy for every case, or the changes would add up.
    Sector sector(fat.begin(), fat.begin() + static_cast<std::ptrdiff_t>(kPcBootSectorBytes));
    c.change(sector);
    EXPECT_EQ(isPcBootSector(sector), c.pc);
  }
}

TEST(PcBootSector, NoAkaiVolumeHasOne) {
  for (const char* name : {"s900_dd_compressed", "s900_dd_empty", "s1000_dd_empty", "s1000_hd_3samples",
                           "s3000_dd_70samples", "s3000_hd_3samples", "s3000_hd_stereo"}) {
    SCOPED_TRACE(name);
    // The whole image is passed, not just its first sector, so more bytes than a boot sector must
    // be accepted as input.
    EXPECT_FALSE(isPcBootSector(readFile(testImage(name))));
  }
  // Disks as the helper builds them, with no file added, cover each kind beside the stored images.
  for (const int kind : {testing::kS900, testing::kS1000, testing::kS3000}) {
    EXPECT_FALSE(isPcBootSector(testing::AkaiDisk(kind).image())) << testing::kindName(kind);
  }
}

}  // namespace
}  // namespace tovix
