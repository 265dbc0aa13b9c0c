// Volumes that another tool wrote: they load and list as their files were put on them.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "floppy/image_drive.h"
#include "shell/texts.h"
#include "support/akai_disk.h"
#include "support/captured_report.h"
#include "support/volume_bench.h"

namespace tovix {
namespace {

using testing::CapturedReport;
using testing::kindOf;
using testing::kS1000;
using testing::kS3000;
using testing::VolumeBench;

// Loads two ready-made disk images, one S1000 and one S3000, and compares each resulting volume
// with a row of expected values. The images come from a directory named at compile time and are
// opened for reading. Each row drives one pass of the test: load through a bench, check the volume
// and its slots, then list it once in the screen form and once in the log form. Both listings come
// from the same loaded volume, so a wrong entry shows in the slot checks as well as in the text.
std::string imagePath(const char* name) { return std::string(TOVIX_TEST_IMAGES) + "/" + name; }

// The name is the full 12 characters with trailing blanks, and start is the first block: 4560
// bytes from block 5 take five blocks of 1024, so the next file starts at 10.
struct File {
  const char* name;
  std::int32_t length;
  std::uint16_t start;
};

struct ForeignVolume {
  const char* image;
  int kind;
  std::uint8_t typeByte;
  // For the S1000 image, 1600 blocks less 5 system blocks and 52 file blocks leave 1543, and 1543
  // * 1024 is 1580032.
  std::int32_t free;
  // Entries stand in slot order. The test has the count 3 built into its loops, so a row with
  // another number of files needs those changed too.
  File files[3];
  const char* screen;
  const char* log;
};

const ForeignVolume kVolumes[] = {
    {"s1000_hd_3samples.img", kS1000, 0x73, 1580032,
     {{"SINE440     ", 4560, 5}, {"NOISE       ", 44250, 10}, {"RAMP        ", 2150, 54}},
     "\n"
     " Volume in drive A is ORACLE S1000\n"
     " Disk format is Akai S1000\n"
     " Directory of A: \n"
     "\n"
     "SINE440       S   4560    \n"
     "NOISE         S  44250    \n"
     "RAMP          S   2150    \n"
     "        3 file(s)      50960 bytes\n"
     "                     1580032 bytes free\n",
     "[Disk]\n"
     "type=S1000\n"
     "label=ORACLE S1000\n"
     "free=1580032\n"
     "\n"
     "[Contents]\n"
     "S    4560 SINE440     \n"
     "S   44250 NOISE       \n"
     "S    2150 RAMP        \n"},
    {"s3000_hd_3samples.img", kS3000, 0xF3, 1610752,
     {{"SINE440     ", 4602, 17}, {"RAMP        ", 2192, 22}, {"SQ8BIT      ", 1294, 25}},
     "\n"
     " Volume in drive A is ORACLE S3000\n"
     " Disk format is Akai S3000\n"
     " Directory of A: \n"
     "\n"
     "SINE440       S   4602    \n"
     "RAMP          S   2192    \n"
     "SQ8BIT        S   1294    \n"
     "        3 file(s)       8088 bytes\n"
     "                     1610752 bytes free\n",
     "[Disk]\n"
     "type=S3000\n"
     "label=ORACLE S3000\n"
     "free=1610752\n"
     "\n"
     "[Contents]\n"
     "S    4602 SINE440     \n"
     "S    2192 RAMP        \n"
     "S    1294 SQ8BIT      \n"},
};

TEST(ForeignVolumes, LoadAndList) {
  for (const ForeignVolume& f : kVolumes) {
    SCOPED_TRACE(f.image);
    ImageDrive drive(imagePath(f.image), DriveAccess::Read);
    VolumeBench bench(drive);
    CapturedReport loading;
    ASSERT_TRUE(bench.load(loading));
    EXPECT_EQ(loading.out, "");

    const Volume& v = bench.volume;
    EXPECT_EQ(v.kind(), kindOf(f.kind));
    EXPECT_EQ(v.density(), Density::High);
    EXPECT_TRUE(v.readWhole());
    EXPECT_EQ(v.usedSlots(), 3);
    EXPECT_EQ(v.freeBytes(), f.free);
    for (int i = 0; i < 3; ++i) {
      const FileEntry& slot = v.entry(i);
      EXPECT_EQ(std::string(slot.text()), f.files[i].name);
      EXPECT_EQ(slot.typeLetter, 'S');
      EXPECT_EQ(slot.typeByte, f.typeByte);
      EXPECT_EQ(slot.length, f.files[i].length);
      EXPECT_EQ(slot.start, f.files[i].start);
    }
    for (int i = 3; i < 64; ++i) EXPECT_EQ(v.entry(i).typeLetter, 0) << "slot " << i;

    CapturedReport screen(false);
    showListing(v, 0, screen);
    EXPECT_EQ(screen.out, f.screen);
    CapturedReport log(true);
    showListing(v, 0, log);
    EXPECT_EQ(log.logText, f.log);
  }
}

}  // namespace
}  // namespace tovix
