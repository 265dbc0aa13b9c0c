// CD images of raw 2352-byte sectors, with and without their cue sheet, read the same blocks as
// the plain image of 2048-byte sectors they were made from, told from their bytes; a cue sheet
// that names anything but one bin file beside it, or says something else than its bin holds,
// is refused with its reason and without waiting on what it names.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "floppy/cue_sheet.h"
#include "floppy/disk_file.h"
#include "floppy/numbered_blocks.h"
#include "floppy/open_disk.h"
#include "floppy/raw_cd_blocks.h"
#include "support/raw_cd.h"
#include "support/temp_dir.h"
#include "support/time_limit.h"
#include "volume/hard_disk.h"

namespace tovix {
namespace {

using testing::rawCdSectors;
using testing::allBlocks;
using testing::plainCd;
using testing::readFile;
using testing::TempDir;
using testing::writeFile;

// Four data parts of 2048 bytes make one block, so block n starts at raw sector 4n; the sector
// numbers in the tests below count on this.
constexpr int kBlock = 8192;

std::string cueOf(const std::string& file, const std::string& mode = "MODE1/2352") {
  return "FILE \"" + file + "\" BINARY\r\n  TRACK 01 " + mode + "\r\n    INDEX 01 00:00:00\r\n";
}

// Copies by the string's length, so a zero byte inside the text reaches the file instead of ending
// it.
void writeText(const std::string& path, const std::string& text) {
  writeFile(path, std::vector<std::uint8_t>(text.begin(), text.end()));
}

// The disk `path` opens as, in a child under a time limit: an open that waits fails the test.
struct Opened {
  // False when no exit code came back within the limit; `open` is then false too.
  bool finished = false;
  bool open = false;
  // Means something only when `open` is true, since a refusal's exit code of 1 stands for no
  // storage.
  DiskStorage storage = DiskStorage::Image;
  std::string why;
};
// The result comes back by two ways: the exit code tells whether the disk opened and as which
// storage, and a report file in `dir` carries the reason. Nothing the lambda sets in its own
// memory is counted on.
Opened openWithin(const TempDir& dir, const std::string& path) {
  const std::string report = dir.file("report.txt");
  const std::optional<int> exit = testing::finishesWithin(5, [&] {
    const OpenedDisk disk = openDiskBlocks(path, 0, kBlock);
    // The unnamed stream is destroyed at the end of this statement, which writes the reason out
    // before the exit code is returned.
    std::ofstream(report) << disk.why;
    // 1 is a refusal and 10 or more an opened disk, with the storage added to the 10. Storage
    // value 1 would give 11, which the caller turns back with 11 - 10.
    return disk.blocks ? 10 + static_cast<int>(disk.storage) : 1;
  });
  Opened opened;
  opened.finished = exit.has_value();
  // With no exit code the fallback of 0 falls below 10, so an open that ran out of time counts as
  // not open.
  opened.open = exit.value_or(0) >= 10;
  opened.storage = static_cast<DiskStorage>(exit.value_or(10) - 10);
  opened.why = testing::readText(report);
  // The next call uses the same name; a report left here could pass for the reason of an open that
  // never wrote one.
  std::remove(report.c_str());
  return opened;
}

TEST(CdImage, RawSectorsReadTheBlocksOfThePlainImage) {
  const std::vector<std::uint8_t> plain = readFile(plainCd());
  // The read of three blocks from block 1 below ends at byte 4 * 8192 = 32768, so the image must
  // reach past that.
  ASSERT_GT(plain.size(), 4u * kBlock);
  FileBlocks plainBlocks(plainCd(), kBlock);
  ASSERT_TRUE(plainBlocks.isOpen()) << plainBlocks.why();
  const std::vector<std::uint8_t> expected = allBlocks(plainBlocks);
  const HardDisk plainDisk = readHardDisk(plainBlocks);

  TempDir dir;
  for (const CdSectorForm form : {CdSectorForm::Mode1, CdSectorForm::Mode2Form1}) {
    SCOPED_TRACE(form == CdSectorForm::Mode1 ? "mode 1" : "mode 2 form 1");
    const std::vector<std::uint8_t> raw = rawCdSectors(plain, form);
    // Its name says nothing: the bytes tell it, under any name.
    for (const char* name : {"disk.bin", "disk.img"}) {
      writeFile(dir.file(name), raw);
      OpenedDisk disk = openDiskBlocks(dir.file(name), 0, kBlock);
      ASSERT_TRUE(disk.blocks) << disk.why;
      EXPECT_EQ(disk.storage, DiskStorage::RawCd);
      ASSERT_EQ(disk.blocks->blockCount(), plainBlocks.blockCount());
      EXPECT_EQ(disk.blocks->blockBytes(), kBlock);
      EXPECT_TRUE(allBlocks(*disk.blocks) == expected);
      // Several blocks at once read the same.
      std::vector<std::uint8_t> three(3 * kBlock);
      // Blocks 1 to 3 are raw sectors 4 to 15, so one call has to join the data of twelve sectors
      // and leave out what lies between.
      ASSERT_EQ(disk.blocks->read(1, three), status::kOk);
      EXPECT_TRUE(std::equal(three.begin(), three.end(), expected.begin() + kBlock));
      std::vector<std::uint8_t> block(kBlock);
      // Blocks are numbered from 0, so the count itself is the first number past the end.
      EXPECT_EQ(disk.blocks->read(disk.blocks->blockCount(), block), status::kSectorNotFound);
      // Block 0 exists and the buffer has the right size, so the refusal comes from the write
      // itself and not from a bad range.
      EXPECT_EQ(disk.blocks->write(0, block), status::kWriteProtected);
      const HardDisk rawDisk = readHardDisk(*disk.blocks);
      EXPECT_EQ(rawDisk.kind, plainDisk.kind);
      EXPECT_EQ(rawDisk.partitions.size(), plainDisk.partitions.size());
    }
    // Behind 5 sectors of 512 bytes that are no CD, reached with an offset.
    std::vector<std::uint8_t> card(5 * kOffsetSectorBytes + raw.size(), 0xA5);
    std::copy(raw.begin(), raw.end(), card.begin() + 5 * kOffsetSectorBytes);
    writeFile(dir.file("card.img"), card);
    // One sector too early, the first bytes are the 0xA5 filler and not a sync, so the raw sectors
    // behind them must not be found by searching.
    EXPECT_FALSE(openDiskBlocks(dir.file("card.img"), 4, kBlock).storage == DiskStorage::RawCd);
    OpenedDisk behind = openDiskBlocks(dir.file("card.img"), 5, kBlock);
    ASSERT_TRUE(behind.blocks) << behind.why;
    EXPECT_EQ(behind.storage, DiskStorage::RawCd);
    EXPECT_TRUE(allBlocks(*behind.blocks) == expected);
  }
}

TEST(CdImage, ShortRipAndDamagedSectorStillReadTheRest) {
  std::vector<std::uint8_t> plain = readFile(plainCd());
  std::vector<std::uint8_t> raw = rawCdSectors(plain, CdSectorForm::Mode1);
  // Cut in the data of the sixth sector of block 1: the block reads with zeros behind the cut,
  // and holds the data parts of 6 sectors.
  const std::size_t sectors = 4 + 5;
  // Nine whole sectors stay, then 16 bytes of sync and header and 100 bytes of data of the tenth:
  // 9 * 2352 + 116 = 21284 bytes.
  raw.resize(sectors * kRawCdSectorBytes + 16 + 100);
  TempDir dir;
  writeFile(dir.file("short.bin"), raw);
  RawCdBlocks cut(DiskFile::open(dir.file("short.bin"), false), kBlock);
  ASSERT_TRUE(cut.isOpen()) << cut.why();
  // The cut sector counts as one, beside the nine whole ones.
  EXPECT_EQ(cut.sectorCount(), 10u);
  // Ten sectors at four a block are two and a half blocks, rounded up to 3.
  ASSERT_EQ(cut.blockCount(), 3u);
  std::vector<std::uint8_t> expected(plain.begin(), plain.begin() + 3 * kBlock);
  // The data that is left ends at 9 * 2048 + 100 = 18532; from there to the end of block 2 at
  // 24576 the read must give zeros.
  std::fill(expected.begin() + sectors * kCdDataBytes + 100, expected.end(), 0);
  EXPECT_TRUE(allBlocks(cut) == expected);

  // A sector of block 1 whose sync is broken: that block fails, the blocks around it read.
  raw = rawCdSectors(plain, CdSectorForm::Mode1);
  // Sector 5 is the second of block 1, which spans sectors 4 to 7. Sectors 0 and 1 stay whole, so
  // the file still opens as raw.
  raw[5 * kRawCdSectorBytes + 3] = 0x00;
  writeFile(dir.file("damaged.bin"), raw);
  RawCdBlocks damaged(DiskFile::open(dir.file("damaged.bin"), false), kBlock);
  ASSERT_TRUE(damaged.isOpen()) << damaged.why();
  // The filler makes a block that the read left untouched differ from the plain image.
  std::vector<std::uint8_t> three(3 * kBlock, 0xEE);
  // One status covers the whole request, yet blocks 0 and 2 must be filled in spite of it. What
  // block 1 then holds is not checked.
  EXPECT_EQ(damaged.read(0, three), status::kUncorrectableRead);
  EXPECT_TRUE(std::equal(three.begin(), three.begin() + kBlock, plain.begin()));
  EXPECT_TRUE(std::equal(three.begin() + 2 * kBlock, three.end(), plain.begin() + 2 * kBlock));
}

TEST(CdImage, OnlyRawSectorsOfADataModeAreRaw) {
  const std::vector<std::uint8_t> plain = readFile(plainCd());
  const std::vector<std::uint8_t> mode1 = rawCdSectors(plain, CdSectorForm::Mode1);
  struct Case {
    const char* what;
    std::size_t at;  // the byte changed
    std::uint8_t value;
  };
  // Bytes 0 to 11 of a sector are its sync, 12 to 14 its address and 15 its mode. Adding
  // kRawCdSectorBytes reaches the same byte of the second sector, which must also have a sync and
  // agree on the mode.
  const Case cases[] = {
      {"a sync byte of the first sector", 11, 0xFF},
      {"a sync byte of the second sector", kRawCdSectorBytes + 1, 0x00},
      {"the mode byte: audio", 15, 0},
      {"the mode byte: 3", 15, 3},
      {"the second sector of another mode", kRawCdSectorBytes + 15, 2},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh copy each time, so that exactly one byte differs from a good image.
    std::vector<std::uint8_t> bytes = mode1;
    bytes[c.at] = c.value;
    writeFile(dir.file("disk.bin"), bytes);
    const OpenedDisk disk = openDiskBlocks(dir.file("disk.bin"), 0, kBlock);
    ASSERT_TRUE(disk.blocks) << disk.why;
    EXPECT_EQ(disk.storage, DiskStorage::Image);  // read as the bytes stand, found no Akai disk later
  }
  std::vector<std::uint8_t> form2 = rawCdSectors(plain, CdSectorForm::Mode2Form1);
  // The subheader stands twice, at bytes 16 to 19 and 20 to 23, with the submode at 18 and 22. Bit
  // 0x20 of it marks form 2; here just the first copy has it.
  form2[18] = 0x28;
  EXPECT_FALSE(rawCdSectorForm(form2));
  form2[22] = 0x28;
  EXPECT_FALSE(rawCdSectorForm(form2));  // form 2: 2324 bytes of data, no blocks of 2048
  form2[18] = form2[22] = 0x08;
  // 0x09 and 0x08 both have the form 2 bit clear, so nothing but the difference between the copies
  // can refuse this.
  form2[22] = 0x09;
  EXPECT_FALSE(rawCdSectorForm(form2));  // the subheader's copies disagree
  // 15 bytes hold the whole sync but stop just before the mode byte at index 15.
  EXPECT_FALSE(rawCdSectorForm(std::span(mode1).first(15)));
  EXPECT_FALSE(rawCdSectorForm(plain));
}

TEST(CdImage, CueSheetOpensTheBinBesideIt) {
  const std::vector<std::uint8_t> plain = readFile(plainCd());
  FileBlocks plainBlocks(plainCd(), kBlock);
  const std::vector<std::uint8_t> expected = allBlocks(plainBlocks);
  TempDir dir;
  writeFile(dir.file("mode1.bin"), rawCdSectors(plain, CdSectorForm::Mode1));
  writeFile(dir.file("mode2.bin"), rawCdSectors(plain, CdSectorForm::Mode2Form1));
  writeFile(dir.file("plain.iso"), plain);
  ASSERT_EQ(::mkdir(dir.file("other").c_str(), 0700), 0);
  struct Case {
    const char* what;
    std::string cue;
    DiskStorage storage;
  };
  const Case cases[] = {
      {"mode 1", cueOf("mode1.bin"), DiskStorage::RawCd},
      {"mode 2", cueOf("mode2.bin", "MODE2/2352"), DiskStorage::RawCd},
      {"2048-byte sectors", cueOf("plain.iso", "MODE1/2048"), DiskStorage::Image},
      {"a mark, notes, small letters and a bare name",
       "\xEF\xBB\xBFREM GENRE Samples\nTITLE \"Akai Library\"\nfile mode1.bin binary\n"
       "track 1 mode1/2352\nFLAGS DCP\nPREGAP 00:02:00\nindex 01 00:00:00\n",
       DiskStorage::RawCd},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    writeText(dir.file("disk.cue"), c.cue);
    const OpenedDisk disk = openDiskBlocks(dir.file("disk.cue"), 0, kBlock);
    ASSERT_TRUE(disk.blocks) << disk.why;
    EXPECT_EQ(disk.storage, c.storage);
    EXPECT_TRUE(allBlocks(*disk.blocks) == expected);
  }
  // The sheet is still the last case's, which opened with offset 0, so the offset alone is what
  // gets refused.
  EXPECT_EQ(openDiskBlocks(dir.file("disk.cue"), 1, kBlock).why,
            dir.file("disk.cue") + ": a cue sheet takes no offset; its track starts where its bin file does");
  // Through a link to the sheet, the bin is looked for beside the sheet itself.
  writeText(dir.file("disk.cue"), cueOf("mode1.bin"));
  // The folder `other` holds no mode1.bin, so a search beside the link would find nothing.
  ASSERT_EQ(::symlink(dir.file("disk.cue").c_str(), dir.file("other/link.cue").c_str()), 0);
  const OpenedDisk linked = openDiskBlocks(dir.file("other/link.cue"), 0, kBlock);
  ASSERT_TRUE(linked.blocks) << linked.why;
  EXPECT_TRUE(allBlocks(*linked.blocks) == expected);
}

TEST(CdImage, HostileCueSheetIsRefusedWithItsReason) {
  TempDir dir;
  const std::vector<std::uint8_t> plain = readFile(plainCd());
  writeFile(dir.file("disk.bin"), rawCdSectors(plain, CdSectorForm::Mode1));
  writeFile(dir.file("plain.iso"), plain);
  ASSERT_EQ(::mkdir(dir.file("sub").c_str(), 0700), 0);
  // A good raw image, so a sheet naming it is refused for the path and not for what the file
  // holds.
  writeFile(dir.file("sub/inner.bin"), rawCdSectors(plain, CdSectorForm::Mode1));
  ASSERT_EQ(::symlink(dir.file("disk.bin").c_str(), dir.file("link.bin").c_str()), 0);
  // Nobody writes to this FIFO, so a plain blocking open for reading would wait forever; this is
  // why the cases go through openWithin.
  ASSERT_EQ(::mkfifo(dir.file("pipe.bin").c_str(), 0600), 0);
  ASSERT_EQ(::mkdir(dir.file("folder.bin").c_str(), 0700), 0);
  struct Case {
    const char* what;
    std::string cue;
    std::string why;  // what the reason says, after the sheet's name or the bin's
  };
  const Case cases[] = {
      {"an absolute path", cueOf(dir.file("disk.bin")), "names a path (\"" + dir.file("disk.bin") + "\"), not a file beside it (line 1)"},
      {"a way up", cueOf("../disk.bin"), "names a path (\"../disk.bin\"), not a file beside it (line 1)"},
      {"a folder in it", cueOf("sub/inner.bin"), "names a path"},
      {"a folder of another world", cueOf("sub\\inner.bin"), "names a path"},
      {"the way up itself", cueOf(".."), "names a folder, not a file (line 1)"},
      {"a link", cueOf("link.bin"), "/link.bin: a link, not followed (named by "},
      {"a FIFO", cueOf("pipe.bin"), "/pipe.bin: not a regular file (named by "},
      {"a folder", cueOf("folder.bin"), "/folder.bin: not a regular file (named by "},
      {"a missing file", cueOf("gone.bin"), "/gone.bin: No such file or directory (named by "},
      {"no FILE line", "REM only notes\nTITLE \"x\"\n", "names no bin file (no FILE line)"},
      {"no TRACK line", "FILE \"disk.bin\" BINARY\n", "has no TRACK line"},
      {"no INDEX line", "FILE \"disk.bin\" BINARY\nTRACK 01 MODE1/2352\n", "has no INDEX 01 line"},
      {"a huge line", "FILE \"" + std::string(5000, 'a') + ".bin\" BINARY\n", "has a line longer than a cue sheet's (line 1)"},
      {"a huge sheet", cueOf("disk.bin") + std::string(70000, '\n'), "too long for a cue sheet"},
      {"an audio track", cueOf("disk.bin", "AUDIO"), "has a track of AUDIO; only MODE1/2352, MODE2/2352 or MODE1/2048 is read (line 2)"},
      {"a second track", cueOf("disk.bin") + "TRACK 02 AUDIO\n", "has a second track"},
      {"a second file", cueOf("disk.bin") + "FILE \"plain.iso\" BINARY\n", "names a second file"},
      {"a wave file", "FILE \"disk.bin\" WAVE\n", "names a file of type WAVE; only a BINARY one is read (line 1)"},
      {"a track further in", "FILE \"disk.bin\" BINARY\nTRACK 01 MODE1/2352\nINDEX 01 00:02:00\n",
       "has its track start at 00:02:00, not at the start of its file (line 3)"},
      {"a quote left open", "FILE \"disk.bin BINARY\n", "leaves a quote open (line 1)"},
      {"an unknown command", cueOf("disk.bin") + "EJECT now\n", "has a command EJECT that no cue sheet of a data CD holds (line 4)"},
      {"a zero byte after the start", cueOf("disk.bin") + std::string(5000, '\n') + std::string(1, '\0') + "\n",
       "holds bytes that are no text (line 5004)"},
      {"raw sectors said, plain ones held", cueOf("plain.iso"), "its track is MODE1/2352, but "},
      {"mode 2 said, mode 1 held", cueOf("disk.bin", "MODE2/2352"), "holds raw sectors of mode 1"},
      {"plain sectors said, raw ones held", cueOf("disk.bin", "MODE1/2048"), "holds raw sectors of mode 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    writeText(dir.file("disk.cue"), c.cue);
    const Opened opened = openWithin(dir, dir.file("disk.cue"));
    // Stops the whole test at the first open that waits, so later cases do not each run into the
    // limit.
    ASSERT_TRUE(opened.finished) << "the open waited";
    EXPECT_FALSE(opened.open);
    EXPECT_NE(opened.why.find(c.why), std::string::npos) << opened.why;
  }
}

}  // namespace
}  // namespace tovix
