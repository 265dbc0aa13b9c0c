// The directory listing of a loaded volume, whole, in the screen form and the log form.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "shell/texts.h"
#include "support/akai_disk.h"
#include "support/captured_report.h"
#include "support/fake_drive.h"
#include "support/volume_bench.h"
#include "volume/volume.h"

namespace tovix {
namespace {

using testing::akaiCodes;
using testing::CapturedReport;
using testing::FakeDrive;
using testing::kS1000;
using testing::kS3000;
using testing::kS900;
using testing::putMap;
using testing::putRecord;
using testing::VolumeBench;

struct File {
  int slot;
  std::string name;  // as the listing shows it: 12 characters on S1000 and S3000
  std::uint8_t letter;  // 0: a used slot without a type letter
  std::int32_t length;
};

// The type byte a volume of this kind stores for a type letter; on S1000 letter 0 is 20h, a
// used slot the listing leaves out.
std::uint8_t typeByteOf(std::uint8_t letter, int kind) {
  if (kind == kS1000) return static_cast<std::uint8_t>(letter + 0x20);
  if (kind == kS3000) return static_cast<std::uint8_t>(letter + 0xA0);
  return letter;
}

// The label's bytes: the characters of the Akai set as their codes, every other one as it is
// (loading leaves a byte past code 40 as it is).
std::array<std::uint8_t, 12> labelBytes(std::string_view label) {
  constexpr std::string_view kSet = "0123456789 ABCDEFGHIJKLMNOPQRSTUVWXYZ#+-.";
  std::array<std::uint8_t, 12> bytes{};
  for (std::size_t i = 0; i < bytes.size() && i < label.size(); ++i) {
    const std::size_t code = kSet.find(label[i]);
    bytes[i] = static_cast<std::uint8_t>(code == std::string_view::npos ? label[i] : code);
  }
  return bytes;
}

// A disk in a fake drive, loaded.
struct LoadedVolume {
  FakeDrive drive{10};
  VolumeBench bench{drive};
  const Volume& volume() const { return bench.volume; }
};

// A high-density volume with these files and `free` bytes free, laid down byte by byte and
// loaded as a run loads it.
std::unique_ptr<LoadedVolume> volumeOf(int kind, const std::string& label, std::int32_t free,
                                       const std::vector<File>& files) {
  auto loaded = std::make_unique<LoadedVolume>();
  std::uint8_t* area = loaded->drive.block(0);
  std::uint8_t* records = area;
  if (kind == kS1000) {
    for (int r = 0; r < 64; ++r) area[24 * r + 23] = 3;
  }
  if (kind == kS3000) {
    for (int r = 0; r < 64; ++r) {
      std::fill_n(area + 24 * r, 12, 0x20);
      area[24 * r + 15] = 1;
      area[24 * r + 23] = 12;
    }
    area[16] = 0xFF;
    records = loaded->drive.block(5);
  }
  for (const File& f : files) {
    std::array<std::uint8_t, 12> name{};
    if (kind == kS900) {
      std::copy_n(f.name.begin(), std::min<std::size_t>(f.name.size(), 12), name.begin());
    } else {
      name = akaiCodes(f.name);
    }
    putRecord(records + 24 * f.slot, name, typeByteOf(f.letter, kind), static_cast<std::uint32_t>(f.length),
              17, static_cast<std::uint8_t>(kind));
  }
  for (int b = 0; b < 1600 - free / 1024; ++b) putMap(area, b, 0x4000);
  // An S900 label is ASCII, a label of the others Akai codes.
  std::array<std::uint8_t, 12> labelCodes{};
  if (kind == kS900) {
    std::copy_n(label.begin(), std::min<std::size_t>(label.size(), 12), labelCodes.begin());
  } else {
    labelCodes = labelBytes(label);
  }
  std::copy(labelCodes.begin(), labelCodes.end(), area + 0x600 + 2 * 1600);

  CapturedReport report;
  EXPECT_TRUE(loaded->bench.load(report));
  EXPECT_EQ(report.out, "");
  const Volume& v = loaded->volume();
  EXPECT_EQ(v.freeBytes(), free);
  EXPECT_EQ(v.usedSlots(), static_cast<int>(files.size()));
  for (const File& f : files) EXPECT_EQ(v.entry(f.slot).typeLetter, f.letter) << "slot " << f.slot;
  return loaded;
}

// Seventeen files in every third slot; the fifth is a program, the eighth has length 0.
std::vector<File> seventeenFiles() {
  const std::int32_t lengths[] = {1,  22, 333, 4444, 55555, 666666, 7777777, 0, 16777215,
                                  10, 20, 30,  40,   50,    60,     70,      80};
  std::vector<File> files;
  for (int i = 0; i < 17; ++i) {
    std::string name = "SMP" + std::string(i < 9 ? "0" : "") + std::to_string(i + 1);
    name.resize(12, ' ');
    files.push_back({3 * i, name, static_cast<std::uint8_t>(i == 4 ? 'P' : 'S'), lengths[i]});
  }
  return files;
}

struct Listed {
  std::string screen;
  std::string log;
};

Listed listBoth(const std::unique_ptr<LoadedVolume>& loaded, int drv) {
  const Volume& v = loaded->volume();
  CapturedReport screen(false);
  showListing(v, drv, screen);
  CapturedReport log(true);
  showListing(v, drv, log);
  // Each form keeps to its own place.
  EXPECT_EQ(screen.logText, "");
  EXPECT_EQ(log.out, "");
  return {screen.out, log.logText};
}

TEST(Listing, EmptyVolume) {
  const Listed listed = listBoth(volumeOf(kS3000, "EMPTY       ", 1620992, {}), 0);
  EXPECT_EQ(listed.screen,
            "\n"
            " Volume in drive A is EMPTY       \n"
            " Disk format is Akai S3000\n"
            " Directory of A: \n"
            "\n"
            "No files found\n");
  EXPECT_EQ(listed.log,
            "[Disk]\n"
            "type=S3000\n"
            "label=EMPTY       \n"
            "free=1620992\n"
            "\n"
            "[Contents]\n");
}

TEST(Listing, SixteenFilesOneALine) {
  std::vector<File> files = seventeenFiles();
  files.pop_back();
  const Listed listed = listBoth(volumeOf(kS1000, "DRUMS       ", 1234 * 1024, files), 0);
  EXPECT_EQ(listed.screen,
            "\n"
            " Volume in drive A is DRUMS       \n"
            " Disk format is Akai S1000\n"
            " Directory of A: \n"
            "\n"
            "SMP01         S      1    \n"
            "SMP02         S     22    \n"
            "SMP03         S    333    \n"
            "SMP04         S   4444    \n"
            "SMP05         P  55555    \n"
            "SMP06         S 666666    \n"
            "SMP07         S7777777    \n"
            "SMP08         S           \n"
            "SMP09         S16777215    \n"
            "SMP10         S     10    \n"
            "SMP11         S     20    \n"
            "SMP12         S     30    \n"
            "SMP13         S     40    \n"
            "SMP14         S     50    \n"
            "SMP15         S     60    \n"
            "SMP16         S     70    \n"
            "       16 file(s)   25282293 bytes\n"
            "                     1263616 bytes free\n");
  EXPECT_EQ(listed.log,
            "[Disk]\n"
            "type=S1000\n"
            "label=DRUMS       \n"
            "free=1263616\n"
            "\n"
            "[Contents]\n"
            "S       1 SMP01       \n"
            "S      22 SMP02       \n"
            "S     333 SMP03       \n"
            "S    4444 SMP04       \n"
            "P   55555 SMP05       \n"
            "S  666666 SMP06       \n"
            "S 7777777 SMP07       \n"
            "S         SMP08       \n"
            "S 16777215 SMP09       \n"
            "S      10 SMP10       \n"
            "S      20 SMP11       \n"
            "S      30 SMP12       \n"
            "S      40 SMP13       \n"
            "S      50 SMP14       \n"
            "S      60 SMP15       \n"
            "S      70 SMP16       \n");
}

// Seventeen used slots, one of them without a type letter: sixteen files listed, three a line.
TEST(Listing, AnUnlistedSlotStillCountsForThreeALine) {
  std::vector<File> files = seventeenFiles();
  files.back() = {63, "OLD         ", 0, 999};
  const Listed listed = listBoth(volumeOf(kS1000, "DRUMS       ", 1234 * 1024, files), 0);
  EXPECT_EQ(listed.screen,
            "\n"
            " Volume in drive A is DRUMS       \n"
            " Disk format is Akai S1000\n"
            " Directory of A: \n"
            "\n"
            "SMP01         S      1    SMP02         S     22    SMP03         S    333    \n"
            "SMP04         S   4444    SMP05         P  55555    SMP06         S 666666    \n"
            "SMP07         S7777777    SMP08         S           SMP09         S16777215    \n"
            "SMP10         S     10    SMP11         S     20    SMP12         S     30    \n"
            "SMP13         S     40    SMP14         S     50    SMP15         S     60    \n"
            "SMP16         S     70    \n"
            "       16 file(s)   25282293 bytes\n"
            "                     1263616 bytes free\n");
  EXPECT_EQ(listed.log.find("OLD"), std::string::npos);
}

TEST(Listing, SeventeenFilesOnDriveBWithNoFreeBlock) {
  const Listed listed = listBoth(volumeOf(kS1000, "DRUMS       ", 0, seventeenFiles()), 1);
  EXPECT_EQ(listed.screen,
            "\n"
            " Volume in drive B is DRUMS       \n"
            " Disk format is Akai S1000\n"
            " Directory of B: \n"
            "\n"
            "SMP01         S      1    SMP02         S     22    SMP03         S    333    \n"
            "SMP04         S   4444    SMP05         P  55555    SMP06         S 666666    \n"
            "SMP07         S7777777    SMP08         S           SMP09         S16777215    \n"
            "SMP10         S     10    SMP11         S     20    SMP12         S     30    \n"
            "SMP13         S     40    SMP14         S     50    SMP15         S     60    \n"
            "SMP16         S     70    SMP17         S     80    \n"
            "       17 file(s)   25282373 bytes\n"
            "                             bytes free\n");
  EXPECT_EQ(listed.log,
            "[Disk]\n"
            "type=S1000\n"
            "label=DRUMS       \n"
            "free=0\n"
            "\n"
            "[Contents]\n"
            "S       1 SMP01       \n"
            "S      22 SMP02       \n"
            "S     333 SMP03       \n"
            "S    4444 SMP04       \n"
            "P   55555 SMP05       \n"
            "S  666666 SMP06       \n"
            "S 7777777 SMP07       \n"
            "S         SMP08       \n"
            "S 16777215 SMP09       \n"
            "S      10 SMP10       \n"
            "S      20 SMP11       \n"
            "S      30 SMP12       \n"
            "S      40 SMP13       \n"
            "S      50 SMP14       \n"
            "S      60 SMP15       \n"
            "S      70 SMP16       \n"
            "S      80 SMP17       \n");
}

// An S900 name keeps its ten columns when NULs fill it out, as they show as blanks; a longer one
// is as long as it was stored. Blocks 2-4 are free in the map, but no file goes below block 5:
// the free bytes leave them out. The label is ASCII, its zeros blanks.
TEST(Listing, S900NamesAndFilesOfLengthZero) {
  const Listed listed = listBoth(
      volumeOf(kS900, "AB CD", 1638400 - 2048,
               {{2, "KICK", 'S', 0}, {9, "HI HAT LONG1", 'S', 0}, {10, "X", 'P', 0}}),
      0);
  EXPECT_EQ(listed.screen,
            "\n"
            " Volume in drive A is AB CD       \n"
            " Disk format is Akai S900\n"
            " Directory of A: \n"
            "\n"
            "KICK        S           \n"
            "HI HAT LONG1  S           \n"
            "X           P           \n"
            "        3 file(s)            bytes\n"
            "                     1633280 bytes free\n");
  EXPECT_EQ(listed.log,
            "[Disk]\n"
            "type=S900\n"
            "label=AB CD       \n"
            "free=1633280\n"
            "\n"
            "[Contents]\n"
            "S         KICK      \n"
            "S         HI HAT LONG1\n"
            "P         X         \n");
}

}  // namespace
}  // namespace tovix

namespace tovix {
namespace {

// An S900 name or type byte may hold any byte; a line end among them would make a line of its
// own in the log, where a front end would read it as a line of the tool's.
TEST(Listing, LineEndsFromTheDiskStayInTheirLogLine) {
  // A loaded label is always twelve characters: this one is "LABEL" and its blanks.
  const Listed listed =
      listBoth(volumeOf(kS900, "LABEL       ", 0, {{0, "A\n** TOC", 'S', 5}, {1, "B\rC", '\n', 6}}), 0);
  EXPECT_EQ(listed.log,
            "[Disk]\n"
            "type=S900\n"
            "label=LABEL       \n"
            "free=0\n"
            "\n"
            "[Contents]\n"
            "S       5 A?** TOC  \n"
            "?       6 B?C       \n");
}

}  // namespace
}  // namespace tovix
