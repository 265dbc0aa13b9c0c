// The raw image drive on real files: the geometry a size gives, the sectors of the tool's and
// the PC's parameters, write protection, formatting, the flush that publishes every write at
// once, and the lock a run holds on its image.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "floppy/geometry.h"
#include "floppy/hfe_image.h"
#include "floppy/image_drive.h"
#include "floppy/image_format.h"
#include "support/temp_dir.h"

namespace tovix {
namespace {

using testing::readFile;
using testing::TempDir;
using testing::writeFile;

// Each size is 80 cylinders x 2 heads x sectors x sector bytes. The first pair has 1024-byte
// sectors, 160 x 10 x 1024 = 1638400 and 160 x 5 x 1024 = 819200; the PC pair has 512-byte ones,
// 160 x 18 x 512 = 1474560 and 160 x 9 x 512 = 737280.
constexpr std::size_t kHd = 1638400;
constexpr std::size_t kDd = 819200;
constexpr std::size_t kPcHd = 1474560;
constexpr std::size_t kPcDd = 737280;

// The i / 1024 term is what tells blocks apart. i * 13 alone repeats every 256 bytes and would
// make all blocks alike; with it, block n starts with the byte n mod 256, so a read from a
// neighbouring block fails the comparison.
std::vector<std::uint8_t> patterned(std::size_t bytes) {
  std::vector<std::uint8_t> v(bytes);
  for (std::size_t i = 0; i < bytes; ++i) v[i] = static_cast<std::uint8_t>(i * 13 + i / 1024);
  return v;
}

// The pattern repeats every 256 bytes, so all blocks of one result are alike and only the seed
// tells two writes apart. Tests that write twice to one place need different seeds.
std::vector<std::uint8_t> blockData(int blocks, std::uint8_t seed) {
  std::vector<std::uint8_t> v(static_cast<std::size_t>(blocks) * kBlockSize);
  for (std::size_t i = 0; i < v.size(); ++i) v[i] = static_cast<std::uint8_t>(seed + i * 5);
  return v;
}

// Checks the half-open range from..to, so an empty range passes; `to` must not exceed the size of
// the vector.
bool allBytes(const std::vector<std::uint8_t>& v, std::size_t from, std::size_t to, std::uint8_t b) {
  return std::all_of(v.begin() + static_cast<std::ptrdiff_t>(from),
                     v.begin() + static_cast<std::ptrdiff_t>(to), [b](std::uint8_t x) { return x == b; });
}

// Sorted because a directory iterator gives no fixed order. The tests compare the whole list to
// show that a flush leaves no working file beside the image.
std::vector<std::string> entries(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// A failed stat marks the test as failed but does not stop it; the caller then gets a zeroed
// struct.
struct stat statOf(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return info;
}

mode_t currentUmask() {
  // The mask can only be read by setting it, so it is cleared for a moment and put back. It
  // belongs to the whole process: a file created between the two calls would get no masking.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

// Any number other than 5 counts as high density, so a mistyped density in a case table is not
// caught here.
Density densityOf(int dens) { return dens == 5 ? Density::Double : Density::High; }

// One image as a run works on it: whole blocks by block number at a density, with the tool's
// sectors, and track sides formatted with the fill byte of the parameters.
class ImageRun {
 public:
  // Write access is the default, so a run made without a second argument takes the image
  // exclusively once it loads it.
  explicit ImageRun(const std::string& path, DriveAccess access = DriveAccess::Write) : drive(path, access) {}

  Status read(int dens, int blk, int secs, std::vector<std::uint8_t>& into) {
    // Sized to the request and zeroed first, so bytes left from an earlier read cannot pass for
    // data of this one.
    into.assign(static_cast<std::size_t>(secs) * kBlockSize, 0);
    return drive.read(blockAddress(blk, densityOf(dens)), secs, params, into);
  }
  // The sector count comes from the length of the data: 2048 bytes are two sectors. The division
  // drops a partial block, so callers pass whole blocks, as blockData makes them.
  Status write(int dens, int blk, std::vector<std::uint8_t> data) {
    return drive.write(blockAddress(blk, densityOf(dens)), static_cast<int>(data.size() / kBlockSize), params, data);
  }
  // Takes the side first and the track second, while the drive takes them the other way round;
  // both are ints, so a swap would compile.
  Status format(int sid, int trk) { return drive.formatTrack(trk, sid, params); }
  Status flush() { return drive.flush(); }
  // A read of sectors as they are addressed, with other parameters.
  Status readSectors(SectorAddress at, int count, const DiskParams& with, std::uint8_t* buffer) {
    // The length follows the given parameters, not kBlockSize: one sector is 512 bytes with the
    // PC's and 1024 with the tool's. The buffer behind the pointer must hold at least that much.
    const std::size_t bytes = static_cast<std::size_t>(count) * static_cast<std::size_t>(with.sectorBytes());
    return drive.read(at, count, with, std::span<std::uint8_t>(buffer, bytes));
  }
  void setFillByte(std::uint8_t fill) { params.fillByte = fill; }

  ImageDrive drive;
  // Used by read, write and format alike. Tests change sectorsPerTrack here before a format to
  // choose the density of the track sides it lays down.
  DiskParams params = DiskParams::akai();
};

class ImageDriveTest : public ::testing::Test {
 protected:
  // Returns the bytes written, for later comparison. The mode is set after the content, so a mode
  // without write bits does not hinder the writing, and by chmod, so the umask does not alter it.
  std::vector<std::uint8_t> makeImage(std::size_t bytes, mode_t mode = 0644) {
    std::vector<std::uint8_t> content = patterned(bytes);
    writeFile(image, content);
    EXPECT_EQ(::chmod(image.c_str(), mode), 0);
    return content;
  }

  // Must stay declared before `image`, whose initializer asks it for a path; members are
  // initialized in the order of declaration.
  TempDir dir;
  std::string image = dir.file("disk.img");
};

// A block number only has a place once a density is given. Block 9 is sector 10 of the first track
// side at ten sectors, which a 819200-byte image lacks (0x04), but sector 5 of the second side at
// five sectors, which it has.
TEST_F(ImageDriveTest, GeometryComesFromTheSize) {
  struct Case {
    std::size_t size;
    int dens, blk, secs;
    Status expected;
  };
  // Blocks 1599 and 799 are the last ones, 160 x 10 - 1 and 160 x 5 - 1. A PC size is known but
  // has no 1024-byte sectors, so it answers 0x04 even for block 0; a size that is unknown, be it
  // by one byte, answers 0x02.
  const Case cases[] = {
      {kHd, 10, 0, 1, 0},      {kHd, 10, 9, 1, 0},      {kHd, 10, 5, 5, 0},
      {kHd, 10, 1599, 1, 0},   {kDd, 10, 9, 1, 0x04},   {kDd, 5, 9, 1, 0},
      {kDd, 5, 5, 5, 0},       {kDd, 5, 799, 1, 0},     {kPcHd, 10, 9, 1, 0x04},
      {kPcHd, 5, 9, 1, 0x04},  {kPcHd, 10, 0, 1, 0x04}, {kPcDd, 10, 9, 1, 0x04},
      {kPcDd, 5, 9, 1, 0x04},  {0, 10, 0, 1, 0x02},     {1000, 10, 0, 1, 0x02},
      {kHd - 1, 10, 0, 1, 0x02}, {kHd + 1, 10, 0, 1, 0x02},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.size << " bytes, dens " << c.dens << ", block "
                                      << c.blk);
    const std::vector<std::uint8_t> content = makeImage(c.size);
    ImageRun run(image);
    std::vector<std::uint8_t> got;
    ASSERT_EQ(run.read(c.dens, c.blk, c.secs, got), c.expected);
    if (c.expected == 0) {
      // A raw image is its blocks in order with no header, so block 5 starts at byte 5 x 1024 =
      // 5120.
      EXPECT_TRUE(std::equal(got.begin(), got.end(),
                             content.begin() + static_cast<std::ptrdiff_t>(c.blk) * kBlockSize));
    }
  }
}

TEST_F(ImageDriveTest, SectorsOutsideTheTrackSideAreNotFound) {
  struct Case {
    std::size_t size;
    SectorAddress at;
    int count;
    Status expected;
  };
  // Sectors count from 1, so 0 is as wrong as 11, while cylinders and heads count from 0. A
  // transfer may not run on into the next side: on five sectors, two from sector 4 end at 5 and
  // pass, three would need a sector 6.
  const Case cases[] = {
      {kHd, {79, 1, 10}, 1, 0},    {kHd, {0, 0, 11}, 1, 0x04}, {kHd, {0, 0, 0}, 1, 0x04},
      {kHd, {0, 0, 10}, 2, 0x04},  {kHd, {0, 2, 1}, 1, 0x04},  {kHd, {80, 0, 1}, 1, 0x04},
      {kDd, {0, 1, 5}, 1, 0},      {kDd, {0, 0, 6}, 1, 0x04},  {kDd, {0, 0, 4}, 2, 0},
      {kDd, {0, 0, 4}, 3, 0x04},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.size << " bytes, cylinder " << c.at.cylinder << " head "
                                      << c.at.head << " sector " << c.at.sector << " count " << c.count);
    makeImage(c.size);
    ImageRun run(image);
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(c.count) * kBlockSize);
    EXPECT_EQ(run.readSectors(c.at, c.count, DiskParams::akai(), buffer.data()), c.expected);
  }
}

// The sector size comes from the parameters of the transfer: the PC's have 512-byte sectors,
// the tool's 1024-byte sectors.
TEST_F(ImageDriveTest, SectorSizeFollowsTheParametersOfTheTransfer) {
  const std::vector<std::uint8_t> pc = makeImage(kPcHd);
  {
    // The inner scope ends this run, and with it its lock on the image, before the same path is
    // rewritten as an image of the tool's.
    ImageRun run(image);
    // Filled with a marker and twice as long as a PC sector, so that a transfer of 1024 bytes
    // would show in the second half.
    std::vector<std::uint8_t> buffer(kBlockSize, 0x55);
    ASSERT_EQ(run.readSectors({0, 0, 1}, 1, DiskParams::pc(), buffer.data()), 0);
    EXPECT_TRUE(std::equal(pc.begin(), pc.begin() + 512, buffer.begin()));
    EXPECT_TRUE(allBytes(buffer, 512, kBlockSize, 0x55)) << "one sector is 512 bytes";
    EXPECT_EQ(run.readSectors({0, 0, 1}, 1, DiskParams::akai(), buffer.data()), 0x04);
  }

  const std::vector<std::uint8_t> akai = makeImage(kHd);
  ImageRun run(image);
  std::vector<std::uint8_t> buffer(kBlockSize);
  EXPECT_EQ(run.readSectors({0, 0, 1}, 1, DiskParams::pc(), buffer.data()), 0x04);
  ASSERT_EQ(run.readSectors({0, 0, 1}, 1, DiskParams::akai(), buffer.data()), 0);
  EXPECT_TRUE(std::equal(akai.begin(), akai.begin() + kBlockSize, buffer.begin()));
}

TEST_F(ImageDriveTest, SectorSizesTheImageLacksAreNotFound) {
  struct Case {
    std::size_t size;
    int sizeCode;
    Status expected;
  };
  // The size code stands for 128 << code bytes, so 3 is 1024 and 2 is 512. Only the code that
  // matches the sectors of the image is found; larger and smaller ones both answer 0x04.
  const Case cases[] = {
      {kHd, 3, 0},    {kHd, 0, 0x04}, {kHd, 1, 0x04},   {kHd, 2, 0x04},   {kHd, 4, 0x04},
      {kHd, 7, 0x04}, {kPcHd, 2, 0},  {kPcHd, 3, 0x04}, {kPcHd, 4, 0x04},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.size << " bytes, size code " << c.sizeCode);
    makeImage(c.size);
    ImageRun run(image);
    DiskParams params = DiskParams::akai();
    params.sizeCode = c.sizeCode;
    // The buffer grows with the code. One of kBlockSize would be too short for the span that
    // readSectors makes for codes above 3.
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(params.sectorBytes()));
    EXPECT_EQ(run.readSectors({0, 0, 1}, 1, params, buffer.data()), c.expected);
  }
}

TEST_F(ImageDriveTest, MissingOrUnknownImagesRefuseTransfers) {
  struct Case {
    bool present;
    std::size_t size;
    Status expected;
  };
  // A missing file answers 0x80 and a file of unknown size 0x02, an empty one included.
  const Case cases[] = {{false, 0, 0x80}, {true, 0, 0x02}, {true, 4096, 0x02}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "present " << c.present << ", " << c.size << " bytes");
    std::filesystem::remove(image);
    std::vector<std::uint8_t> content;
    if (c.present) content = makeImage(c.size);
    ImageRun run(image);
    std::vector<std::uint8_t> got;
    EXPECT_EQ(run.read(10, 0, 1, got), c.expected);
    EXPECT_EQ(run.write(10, 0, blockData(1, 1)), c.expected);
    // The refused write left nothing pending, so the flush succeeds without doing anything: it
    // neither creates a missing image nor touches one that is there.
    EXPECT_EQ(run.flush(), 0);
    EXPECT_EQ(std::filesystem::exists(image), c.present);
    if (c.present) {
      EXPECT_EQ(readFile(image), content);
    }
  }
}

// No write bit stands for the write-protect tab, whoever runs the tool.
TEST_F(ImageDriveTest, ImageWithoutWriteBitsIsWriteProtected) {
  struct Case {
    std::size_t size;
    Status write;
  };
  // The 4096-byte case shows the order of the checks: a write meets the unknown size first (0x02),
  // whereas a format reports the protection (0x03) before it looks at the size.
  const Case cases[] = {{kHd, 0x03}, {kDd, 0x03}, {4096, 0x02}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.size << " bytes");
    // The image of the previous case has no write bits, so an ordinary user could not overwrite
    // it; it has to be removed first.
    std::filesystem::remove(image);
    const std::vector<std::uint8_t> content = makeImage(c.size, 0444);
    // A flush that publishes gives the path a new inode, so an unchanged number shows that nothing
    // was published, even with the same bytes.
    const ino_t inode = statOf(image).st_ino;
    ImageRun run(image);
    std::vector<std::uint8_t> got;
    if (c.size == kHd) {
      EXPECT_EQ(run.read(10, 3, 1, got), 0) << "reads still work";
    }
    EXPECT_EQ(run.write(c.size == kDd ? 5 : 10, 3, blockData(1, 1)), c.write);
    EXPECT_EQ(run.format(0, 0), 0x03);
    EXPECT_EQ(run.format(1, 79), 0x03);
    EXPECT_EQ(run.flush(), 0);
    EXPECT_EQ(readFile(image), content);
    const struct stat after = statOf(image);
    EXPECT_EQ(after.st_ino, inode);
    EXPECT_EQ(after.st_mode & 07777, 0444u);
  }
}

TEST_F(ImageDriveTest, ImageTheUserCannotWriteIsWriteProtected) {
  if (::geteuid() == 0) GTEST_SKIP() << "the superuser writes any file that has a write bit";
  // The owner's bits alone decide for the owner, so the group's write bit does not help. The file
  // does have a write bit, so looking for one in the mode is not enough to find it protected.
  const std::vector<std::uint8_t> content = makeImage(kHd, 0464);  // only the group may write
  ImageRun run(image);
  std::vector<std::uint8_t> got;
  EXPECT_EQ(run.read(10, 0, 1, got), 0);
  EXPECT_EQ(run.write(10, 0, blockData(1, 1)), 0x03);
  EXPECT_EQ(run.format(0, 0), 0x03);
  EXPECT_EQ(run.flush(), 0);
  EXPECT_EQ(readFile(image), content);
}

// A folder is told apart from a missing image: the format answers 0xAA too instead of preparing a
// new disk, and the flush leaves the folder in place.
TEST_F(ImageDriveTest, AFolderInPlaceOfTheImageIsNotReady) {
  std::filesystem::create_directory(image);
  ImageRun run(image);
  std::vector<std::uint8_t> got;
  EXPECT_EQ(run.read(10, 0, 1, got), 0xAA);
  EXPECT_EQ(run.write(10, 0, blockData(1, 1)), 0xAA);
  EXPECT_EQ(run.format(0, 0), 0xAA);
  EXPECT_EQ(run.flush(), 0);
  EXPECT_TRUE(std::filesystem::is_directory(image));
}

// A new image has the density of the track sides the format lays down: ten sectors or five.
TEST_F(ImageDriveTest, FormattingAMissingImageCreatesItOnFlush) {
  for (const int dens : {10, 5}) {
    SCOPED_TRACE(::testing::Message() << "dens " << dens);
    // The flush of the first density leaves an image behind, which the second one would refuse to
    // format.
    std::filesystem::remove(image);
    const std::size_t size = dens == 10 ? kHd : kDd;
    // The last block of the disk, 1599 or 799, is far from the one side formatted. Reading it
    // shows that the format of a missing image makes the whole disk, zeros beyond that side.
    const int last = 160 * dens - 1;
    ImageRun run(image);
    run.params.sectorsPerTrack = dens;
    ASSERT_EQ(run.format(0, 0), 0);
    EXPECT_FALSE(std::filesystem::exists(image));
    std::vector<std::uint8_t> got;
    ASSERT_EQ(run.read(dens, last, 1, got), 0) << "the whole disk exists now";
    EXPECT_TRUE(allBytes(got, 0, got.size(), 0));
    ASSERT_EQ(run.write(dens, 7, blockData(1, 9)), 0);

    ASSERT_EQ(run.flush(), 0);
    const std::vector<std::uint8_t> bytes = readFile(image);
    ASSERT_EQ(bytes.size(), size);
    // Zeros are expected on the formatted side as well, so this relies on the tool's parameters
    // having 0 as their fill byte.
    std::vector<std::uint8_t> expected(size, 0);
    const std::vector<std::uint8_t> seven = blockData(1, 9);
    std::copy(seven.begin(), seven.end(), expected.begin() + 7 * kBlockSize);
    EXPECT_EQ(bytes, expected);
    // A new image gets the mode of any newly created file: 0644 under a umask of 022. The flush
    // must not leave it with a narrower mode from a working file.
    EXPECT_EQ(statOf(image).st_mode & 07777, 0666u & ~currentUmask());
    EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"disk.img"});
  }
}

// An image of the other density, a PC disk, or a file of no known size: the format refuses it
// (as a drive refuses a medium it cannot format), says why, and leaves it. An image keeps its
// density, and any other file may be a file of the PC's.
TEST_F(ImageDriveTest, FormattingRefusesAFileThatIsNoImageOfTheDensity) {
  const std::string notAkai = " bytes is not the size of an Akai disk image (819200 or 1638400)";
  struct Case {
    std::size_t size;
    int dens;  // of the track sides formatted
    std::string problem;
  };
  // The two sizes of the tool's images are refused for the wrong density only; the others are
  // refused by size, so 737280 bytes fail with the same message at ten sectors and at five.
  const Case cases[] = {
      {kDd, 10, image + ": a double-density image cannot be formatted as a high-density one"},
      {kHd, 5, image + ": a high-density image cannot be formatted as a double-density one"},
      {kPcHd, 10, image + ": 1474560" + notAkai},
      {kPcDd, 10, image + ": 737280" + notAkai},
      {kPcDd, 5, image + ": 737280" + notAkai},
      {0, 10, image + ": 0" + notAkai},
      {5000, 5, image + ": 5000" + notAkai},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.size << " bytes, dens " << c.dens);
    std::filesystem::remove(image);
    const std::vector<std::uint8_t> content = makeImage(c.size, 0640);
    ImageRun run(image);
    run.params.sectorsPerTrack = c.dens;
    EXPECT_EQ(run.format(0, 0), 0x0C);
    // A second side is refused like the first: the refusal does not turn the drive into one with a
    // new, blank disk, and the problem text stays the same.
    EXPECT_EQ(run.format(1, 5), 0x0C);
    EXPECT_EQ(run.drive.problem(), c.problem);
    EXPECT_EQ(run.flush(), 0);
    EXPECT_EQ(readFile(image), content);
    EXPECT_EQ(statOf(image).st_mode & 07777, 0640u);
  }
}

TEST_F(ImageDriveTest, FormatFillsTheTrackSideWithTheInstalledFillByte) {
  struct Case {
    int dens, trk, sid;
    std::uint8_t fill;
  };
  const Case cases[] = {{10, 0, 0, 0x00}, {10, 2, 1, 0x6C}, {10, 79, 1, 0xF6}, {5, 0, 1, 0x6C}, {5, 79, 1, 0xF6}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "dens " << c.dens << " track " << c.trk << " side " << c.sid);
    const std::vector<std::uint8_t> content = makeImage(c.dens == 10 ? kHd : kDd);
    ImageRun run(image);
    run.setFillByte(c.fill);
    run.params.sectorsPerTrack = c.dens;
    ASSERT_EQ(run.format(c.sid, c.trk), 0);
    // Sides alternate within a cylinder, so track 79 side 1 starts at block (79 x 2 + 1) x 10 =
    // 1590 at ten sectors and at 795 at five.
    const int first = (c.trk * 2 + c.sid) * c.dens;
    std::vector<std::uint8_t> got;
    ASSERT_EQ(run.read(c.dens, first, c.dens, got), 0);
    EXPECT_TRUE(allBytes(got, 0, got.size(), c.fill));

    ASSERT_EQ(run.flush(), 0);
    // Compares the whole file, so a fill that spilled into a neighbouring side would show as well.
    std::vector<std::uint8_t> expected = content;
    std::fill_n(expected.begin() + static_cast<std::ptrdiff_t>(first) * kBlockSize, c.dens * kBlockSize,
                c.fill);
    EXPECT_EQ(readFile(image), expected);
  }
}

TEST_F(ImageDriveTest, WritesReachTheFileOnlyAtTheFlushAndAllAtOnce) {
  struct Case {
    std::size_t size;
    int dens, blk, secs;
  };
  // The cases reach the edges: blocks 5 to 9 end exactly with a track side, 1598 and 1599 with the
  // disk, and 799 is the last block at five sectors.
  const Case cases[] = {{kHd, 10, 33, 1}, {kHd, 10, 5, 5}, {kHd, 10, 1598, 2},
                        {kDd, 5, 0, 3},   {kDd, 5, 799, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.size << " bytes, block " << c.blk);
    std::filesystem::remove(image);
    const std::vector<std::uint8_t> content = makeImage(c.size, 0604);
    const ino_t inode = statOf(image).st_ino;
    ImageRun run(image);

    const std::vector<std::uint8_t> first = blockData(c.secs, 0x11);
    const std::vector<std::uint8_t> second = blockData(1, 0x77);
    ASSERT_EQ(run.write(c.dens, c.blk, first), 0);
    // The later write must win where the two overlap. With one block it replaces the first write
    // entirely; with five it replaces only the fifth.
    ASSERT_EQ(run.write(c.dens, c.blk + c.secs - 1, second), 0);  // over the last one again
    // Pending writes live in the drive alone; the file keeps its old bytes until the flush.
    EXPECT_EQ(readFile(image), content);

    std::vector<std::uint8_t> expected = content;
    const auto at = expected.begin() + static_cast<std::ptrdiff_t>(c.blk) * kBlockSize;
    std::copy(first.begin(), first.end(), at);
    std::copy(second.begin(), second.end(), at + (c.secs - 1) * kBlockSize);
    std::vector<std::uint8_t> got;
    ASSERT_EQ(run.read(c.dens, c.blk, c.secs, got), 0);
    EXPECT_TRUE(std::equal(got.begin(), got.end(), at)) << "reads see the writes";

    ASSERT_EQ(run.flush(), 0);
    EXPECT_EQ(readFile(image), expected);
    const struct stat after = statOf(image);
    // The published file is a new one, so the old mode has to be carried over to it; 0604 is
    // unlikely to come from a umask by chance.
    EXPECT_EQ(after.st_mode & 07777, 0604u);
    EXPECT_NE(after.st_ino, inode) << "published by a rename, not written in place";
    EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"disk.img"});
  }
}

// Holds the size of any file the process writes below `limit` while it lives.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t limit) {
    // Comes before the limit is lowered: by default the signal ends the process when a write
    // passes the limit. Ignored, it lets the write fail with an error that the flush can report.
    oldHandler_ = ::signal(SIGXFSZ, SIG_IGN);
    ::getrlimit(RLIMIT_FSIZE, &old_);
    rlimit lower = old_;
    // Only the soft limit is lowered. An ordinary user may raise that again up to the hard limit,
    // but could not restore a lowered hard limit.
    lower.rlim_cur = limit;
    ok_ = ::setrlimit(RLIMIT_FSIZE, &lower) == 0;
  }
  // Undone in reverse, so the signal stays ignored until the old limit is back.
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &old_);
    ::signal(SIGXFSZ, oldHandler_);
  }
  // A copy would restore the limit and the handler a second time, perhaps while the other object
  // still needs them.
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;
  bool ok() const { return ok_; }

 private:
  rlimit old_{};
  sighandler_t oldHandler_;
  bool ok_ = false;
};

// A flush that cannot write the whole image (here the file-size limit stops it, which holds
// for every user) fails and leaves the image and the folder as they were.
TEST_F(ImageDriveTest, FailedFlushLeavesTheImageAsItWas) {
  const std::vector<std::uint8_t> content = makeImage(kHd);
  ImageRun run(image);
  ASSERT_EQ(run.write(10, 0, blockData(1, 3)), 0);
  // Kept outside the scope so that the checks run after the limit is lifted. The limit holds for
  // the whole process and would also hit files written by the test framework.
  int flushed = 0;
  {
    // 65536 bytes is far below the 1638400 of the image, so the writing stops part-way and not
    // before it starts.
    FileSizeLimit limit(64 * 1024);
    ASSERT_TRUE(limit.ok());
    flushed = run.flush();
  }
  EXPECT_NE(flushed, 0);
  EXPECT_EQ(readFile(image), content);
  EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"disk.img"});
}

TEST_F(ImageDriveTest, FlushIntoAFolderThatCannotBeWrittenIsWriteProtected) {
  if (::geteuid() == 0) GTEST_SKIP() << "the superuser writes into any folder";
  const std::vector<std::uint8_t> content = makeImage(kHd);
  ImageRun run(image);
  ASSERT_EQ(run.write(10, 0, blockData(1, 3)), 0);
  // The image itself stays writable, so the write is accepted. Only the flush fails, as it has to
  // create the new file in this folder.
  ASSERT_EQ(::chmod(dir.path().c_str(), 0555), 0);
  // The result is kept and the folder made writable again before anything is checked, so a failed
  // check does not leave a folder that cannot be emptied.
  const int flushed = run.flush();
  ::chmod(dir.path().c_str(), 0755);
  EXPECT_EQ(flushed, 0x03);
  EXPECT_EQ(readFile(image), content);
  EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"disk.img"});
}

// A descriptor of the test's own on the image, standing for another run's lock.
class OtherRun {
 public:
  // Read-only is enough, since flock grants an exclusive lock on such a descriptor too. If the
  // open fails, lock() returns false, just as for a lock held elsewhere.
  explicit OtherRun(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
  ~OtherRun() { release(); }
  OtherRun(const OtherRun&) = delete;
  OtherRun& operator=(const OtherRun&) = delete;
  // LOCK_SH or LOCK_EX, without waiting.
  bool lock(int kind) { return fd_ >= 0 && ::flock(fd_, kind | LOCK_NB) == 0; }
  // Closing the only descriptor drops the lock. Setting it to -1 makes a second call harmless,
  // which happens when a callback releases early and the destructor follows.
  void release() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

// From its load until the drive goes away a run that reads shares the image with other
// readers, and one that writes has it to itself.
TEST_F(ImageDriveTest, ARunHoldsItsImageLockedWhileItWorks) {
  struct Case {
    DriveAccess access;
    bool othersMayRead;
  };
  const Case cases[] = {{DriveAccess::Read, true}, {DriveAccess::Write, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.access == DriveAccess::Read ? "reading" : "writing");
    makeImage(kHd);
    {
      ImageRun run(image, c.access);
      std::vector<std::uint8_t> got;
      // The lock is taken when the image is loaded, at the first transfer and not at construction,
      // so the checks below need this read first.
      ASSERT_EQ(run.read(10, 0, 1, got), 0);
      OtherRun reader(image);
      EXPECT_EQ(reader.lock(LOCK_SH), c.othersMayRead);
      OtherRun writer(image);
      EXPECT_FALSE(writer.lock(LOCK_EX));
    }
    // The run and both other descriptors went with the scope above, so an exclusive lock can be
    // refused here only if the drive left its own behind.
    OtherRun after(image);
    EXPECT_TRUE(after.lock(LOCK_EX)) << "the lock goes with the drive";
  }
}

// Another run holds the image: the run says so once, with the image's name, and waits for it
// (here the other run ends as soon as it is told).
TEST_F(ImageDriveTest, ARunThatFindsTheImageLockedSaysSoOnceAndWaits) {
  struct Case {
    int held;
    DriveAccess access;
    bool waits;
  };
  // Shared locks go together, so only a reader meeting a shared lock goes straight on; the other
  // three pairs conflict.
  const Case cases[] = {
      {LOCK_SH, DriveAccess::Read, false},
      {LOCK_SH, DriveAccess::Write, true},
      {LOCK_EX, DriveAccess::Read, true},
      {LOCK_EX, DriveAccess::Write, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << (c.held == LOCK_SH ? "shared" : "exclusive") << " lock held, "
                                      << (c.access == DriveAccess::Read ? "reading" : "writing"));
    const std::vector<std::uint8_t> content = makeImage(kHd);
    OtherRun other(image);
    ASSERT_TRUE(other.lock(c.held));
    std::vector<std::string> told;
    // Everything runs in one thread, so the callback has to release the lock itself: the drive
    // waits after it returns, and nobody else could end that wait.
    ImageDrive drive(image, c.access, [&](const std::string& path) {
      told.push_back(path);
      other.release();
    });
    std::vector<std::uint8_t> got(2 * kBlockSize);
    ASSERT_EQ(drive.read({0, 0, 1}, 1, DiskParams::akai(), got), 0);
    // A second transfer, filling the other half of the buffer, shows that the image is loaded and
    // announced once and not for each read.
    ASSERT_EQ(drive.read({0, 0, 2}, 1, DiskParams::akai(), std::span(got).subspan(kBlockSize)), 0);
    EXPECT_TRUE(std::equal(got.begin(), got.end(), content.begin()));
    EXPECT_EQ(told, c.waits ? std::vector<std::string>{image} : std::vector<std::string>{});
  }
}

// The run before put a new image in place while this one waited: the lock it got holds the old
// file, so the new one is opened, locked and read.
TEST_F(ImageDriveTest, ImageReplacedWhileTheRunWaitedIsReadAnew) {
  makeImage(kHd);
  OtherRun other(image);
  ASSERT_TRUE(other.lock(LOCK_EX));
  // 1600 blocks are 1638400 bytes, so the new file has the same geometry as the old one and only
  // its content tells them apart.
  const std::vector<std::uint8_t> replacement = blockData(1600, 0x42);
  // The rename comes before the release, so by the time the drive gets its lock the path already
  // names another file. The lock is on the old inode, which no longer has that name.
  ImageDrive drive(image, DriveAccess::Write, [&](const std::string&) {
    writeFile(dir.file("new.img"), replacement);
    std::filesystem::rename(dir.file("new.img"), image);
    other.release();
  });
  std::vector<std::uint8_t> got(kBlockSize);
  ASSERT_EQ(drive.read({79, 1, 10}, 1, DiskParams::akai(), got), 0);
  EXPECT_TRUE(std::equal(got.begin(), got.end(), replacement.end() - kBlockSize));
  // Opens the path anew and so reaches the new inode. Even a shared lock is refused, which means
  // the drive holds that file exclusively and not just the old one.
  OtherRun next(image);
  EXPECT_FALSE(next.lock(LOCK_SH)) << "the new image is the one held";
}

// A disk taken a piece at a time as the image is written: the file comes out whole in either
// format from sectors handed out in pieces, and a source that fails part-way leaves the image as
// it was (or none at all) and nothing beside it.
TEST_F(ImageDriveTest, ReplacedFromASourceOfSectors) {
  const std::vector<std::uint8_t> disk = blockData(1600, 7);
  struct Case {
    const char* what;
    ImageKind kind;
    bool there;          // an image there before, to be replaced
    // A piece that ends exactly at this byte still succeeds. With kHd no piece of the disk can
    // reach past it; with 0 the first piece already fails.
    std::size_t failAt;  // the source fails on a piece reaching past this byte (never: kHd)
  };
  const Case cases[] = {
      {"a new raw image", ImageKind::Raw, false, kHd},
      {"a raw image replaced", ImageKind::Raw, true, kHd},
      {"a new HFE image", ImageKind::Hfe, false, kHd},
      {"a source failing half-way into a raw image", ImageKind::Raw, true, kHd / 2},
      {"a source failing half-way into a new HFE image", ImageKind::Hfe, false, kHd / 2},
      {"a source failing at once into an HFE image", ImageKind::Hfe, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case has a folder of its own, so the count of entries at the end covers only what this
    // case left.
    TempDir folder;
    const std::string path = folder.file(c.kind == ImageKind::Raw ? "disk.img" : "disk.hfe");
    const std::vector<std::uint8_t> before = patterned(kHd);
    // The earlier file holds the raw pattern even under the HFE name. It serves only as bytes that
    // must survive a failure.
    if (c.there) writeFile(path, before);
    const MediumShape shape{10, kBlockSize};
    const SectorSource whole = sectorsIn(disk);
    // Wraps the full source and refuses by position, so the failure does not depend on how large
    // the pieces are that the drive asks for. errno is set as a failed system read would leave it.
    const SectorSource source = [&](std::size_t at, std::span<std::uint8_t> out) {
      if (at + out.size() > c.failAt) {
        errno = EIO;
        return false;
      }
      return whole(at, out);
    };
    Status st = status::kOk;
    std::string problem;
    {
      // The scope ends the drive before the folder is listed and the file read, so the checks see
      // what remains once it is gone. The problem text is copied out beforehand.
      ImageDrive drive(path, DriveAccess::Write);
      st = drive.replaceWith(imageFormatOf(c.kind, shape), shape, source, {});
      problem = drive.problem();
    }
    const std::vector<std::string> left = entries(folder.path());
    if (c.failAt < kHd) {
      EXPECT_NE(st, status::kOk);
      EXPECT_NE(problem.find("could not be read back"), std::string::npos) << problem;
      if (c.there) {
        EXPECT_TRUE(readFile(path) == before);
      }
      // One entry means the old image alone, none that no image was there before; a working file
      // left behind would raise either count.
      EXPECT_EQ(left.size(), c.there ? 1u : 0u);
      continue;
    }
    ASSERT_EQ(st, status::kOk) << problem;
    // The HFE file must equal the encoding of the whole disk made in one go, so taking the sectors
    // in pieces may not change the output.
    EXPECT_TRUE(readFile(path) == (c.kind == ImageKind::Raw ? disk : encodeHfe(disk, shape)));
    EXPECT_EQ(left.size(), 1u);
  }
}

}  // namespace
}  // namespace tovix
