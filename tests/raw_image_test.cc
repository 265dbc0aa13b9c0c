// A raw image read where the jobs touch it: every read gives the sectors as written so far,
// whichever way it goes (straight to the file, through the window, back from the image's next
// version), the image published holds every sector written and every other as it was, and a
// job reads no more of the file than the blocks it uses.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "floppy/raw_image.h"
#include "shell/run.h"
#include "support/temp_dir.h"

namespace tovix {
namespace {

using testing::readFile;
using testing::TempDir;
using testing::writeFile;

std::vector<std::uint8_t> patterned(std::size_t bytes, unsigned seed) {
  std::vector<std::uint8_t> v(bytes);
  for (std::size_t i = 0; i < bytes; ++i) v[i] = static_cast<std::uint8_t>(i * 7 + i / 1024 * seed + seed);
  return v;
}

// The same numbers on every run.
class Numbers {
 public:
  unsigned below(unsigned n) {
    state_ = state_ * 1103515245u + 12345u;
    return (state_ >> 8) % n;
  }

 private:
  unsigned state_ = 2024;
};

struct Shape {
  const char* name;
  MediumShape shape;
};

class RawImageTest : public ::testing::TestWithParam<Shape> {
 protected:
  TempDir dir;
  std::string image = dir.file("disk.img");
};

// Reads and writes of every kind in a mixed order, each read checked against the disk as a
// copy in memory holds it; then the publication, twice, with more of the same between.
TEST_P(RawImageTest, EveryReadGivesTheSectorsAsWrittenAndThePublicationHoldsThemAll) {
  const MediumShape shape = GetParam().shape;
  const int per = shape.sectorsPerTrack;
  const std::size_t sectorBytes = static_cast<std::size_t>(shape.sectorBytes);
  const int sectors = static_cast<int>(shape.bytes() / sectorBytes);
  std::vector<std::uint8_t> disk = patterned(shape.bytes(), 3);
  writeFile(image, disk);
  const std::vector<std::uint8_t> before = disk;
  const DiskParams params{shape.sectorBytes == 1024 ? 3 : 2, per};
  const int fd = ::open(image.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  RawImage raw(image, fd, shape);

  Numbers numbers;
  unsigned seed = 10;
  const auto address = [&](int s) { return SectorAddress{s / (2 * per), s / per % 2, s % per + 1}; };
  const auto span = [&](int s, int count) {
    return std::span(disk).subspan(static_cast<std::size_t>(s) * sectorBytes, static_cast<std::size_t>(count) * sectorBytes);
  };
  const auto readBack = [&](int s, int count) {
    std::vector<std::uint8_t> got(static_cast<std::size_t>(count) * sectorBytes);
    ASSERT_EQ(raw.read(address(s), count, params, got), status::kOk) << "sector " << s;
    const auto want = span(s, count);
    ASSERT_TRUE(std::equal(got.begin(), got.end(), want.begin())) << count << " sectors from " << s;
  };
  const auto write = [&](int s, int count) {
    const std::vector<std::uint8_t> bytes = patterned(static_cast<std::size_t>(count) * sectorBytes, ++seed);
    ASSERT_EQ(raw.write(address(s), count, params, bytes), status::kOk) << "sector " << s;
    std::copy(bytes.begin(), bytes.end(), span(s, count).begin());
  };
  const auto someOps = [&](int ops) {
    for (int op = 0; op < ops; ++op) {
      const int s = static_cast<int>(numbers.below(static_cast<unsigned>(sectors)));
      const int onSide = per - s % per;  // the sectors from s to the end of its track side
      const int run = 1 + static_cast<int>(numbers.below(static_cast<unsigned>(onSide)));
      const int chain = std::min(1 + static_cast<int>(numbers.below(60)), sectors - s);
      switch (numbers.below(6)) {
        case 0: readBack(s, run); break;
        case 1:
          for (int k = 0; k < chain; ++k) readBack(s + k, 1);  // in order, as a chain is read
          break;
        case 2: write(s, run); break;
        case 3: write(s - s % per, per); break;  // a whole track side, as a format writes it
        case 4:
          for (int k = 0; k < chain; ++k) write(s + k, 1);  // as a new file's blocks go
          break;
        default: readBack(s - s % per, per); break;
      }
      if (::testing::Test::HasFatalFailure()) return;
    }
  };

  someOps(300);
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_EQ(readFile(image), before) << "the image changed before the publication";
  ASSERT_TRUE(raw.changed());
  ASSERT_TRUE(raw.publish()) << raw.error();
  EXPECT_FALSE(raw.changed());
  EXPECT_EQ(readFile(image), disk);

  someOps(300);
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(raw.publish()) << raw.error();
  EXPECT_EQ(readFile(image), disk);
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
    EXPECT_EQ(e.path().filename(), "disk.img") << "left behind";
  }
}

// Transfers of another sector size or off the track side find no sector, as on a memory disk.
TEST_P(RawImageTest, TransfersTheImageHasNoSectorsForFindNone) {
  const MediumShape shape = GetParam().shape;
  writeFile(image, patterned(shape.bytes(), 1));
  RawImage raw(image, ::open(image.c_str(), O_RDONLY | O_CLOEXEC), shape);
  std::vector<std::uint8_t> data(static_cast<std::size_t>(2 * shape.sectorsPerTrack) * 1024);
  const DiskParams own{shape.sectorBytes == 1024 ? 3 : 2, shape.sectorsPerTrack};
  const DiskParams other{shape.sectorBytes == 1024 ? 2 : 3, shape.sectorsPerTrack};
  EXPECT_EQ(raw.read({0, 0, 1}, 1, other, data), status::kSectorNotFound);
  EXPECT_EQ(raw.read({0, 0, shape.sectorsPerTrack}, 2, own, data), status::kSectorNotFound);
  EXPECT_EQ(raw.read({kCylinders, 0, 1}, 1, own, data), status::kSectorNotFound);
  EXPECT_EQ(raw.write({0, 2, 1}, 1, own, data), status::kSectorNotFound);
  EXPECT_EQ(raw.read({0, 0, 1}, 2, own, std::span(data).first(10)), status::kInvalidCommand);
  EXPECT_FALSE(raw.changed());
}

INSTANTIATE_TEST_SUITE_P(EveryRawShape, RawImageTest,
                         ::testing::Values(Shape{"HighDensity", {10, 1024}}, Shape{"DoubleDensity", {5, 1024}},
                                           Shape{"PcHighDensity", {18, 512}}),
                         [](const auto& info) { return std::string(info.param.name); });

// The bytes this process has read from files so far, or -1 where the system does not say.
long bytesRead() {
  std::ifstream io("/proc/self/io");
  std::string key;
  long value = -1;
  while (io >> key >> value) {
    if (key == "rchar:") return value;
  }
  return -1;
}

struct Job {
  const char* what;
  const char* fixture;
  std::vector<std::string> args;  // after "tovix -i IMAGE"
  // Bytes of the image, beside the first 16 that tell its format and the first two hard-disk
  // blocks (16 KB) that tell it is no hard disk.
  long mostRead;
};

// What each job reads of a 1.6 MB image: the blocks it uses, or about them. Every job reads
// block 9, which tells the density. A listing reads besides it the system area and the S3000
// directory (blocks 0-16), and no more; the check the first block of each of 70 samples too,
// and an export the chain of the sample, of 44 blocks: read in order, a chain is read a window
// of track sides at a time, and neither reads a tenth of the image. A format reads nothing
// more, and of the image it replaces nothing at all.
TEST(RawImageJobs, ReadOnlyTheBlocksTheyUse) {
  if (bytesRead() < 0) GTEST_SKIP() << "no /proc/self/io";
  const std::vector<Job> jobs = {
      {"listing", "s3000_hd_70samples.img", {}, 18 * 1024},
      {"check", "s3000_hd_70samples.img", {"--check"}, 160 * 1024},
      {"export", "s1000_hd_3samples.img", {"NOISE", "noise.wav"}, 160 * 1024},
      {"format", "s1000_hd_3samples.img", {"/F", "NEW"}, 1024},
  };
  for (const Job& job : jobs) {
    TempDir dir;
    const std::string image = dir.file("disk.img");
    std::filesystem::copy_file(std::string(TOVIX_TEST_IMAGES) + "/" + job.fixture, image);
    std::vector<std::string> args{"tovix", "-i", image};
    for (const std::string& a : job.args) args.push_back(a == "noise.wav" ? dir.file(a) : a);
    std::FILE* null = std::fopen("/dev/null", "w");
    ASSERT_NE(null, nullptr);
    RunContext context;
    context.out = null;
    context.err = null;
    const long start = bytesRead();
    const int exit = runTovix(args, context);
    const long read = bytesRead() - start;
    std::fclose(null);
    EXPECT_EQ(exit, kExitOk) << job.what;
    // The reading of /proc/self/io itself is counted once, a few hundred bytes.
    EXPECT_LE(read, job.mostRead + 16 + 2 * 8192 + 1024) << job.what;
  }
}

}  // namespace
}  // namespace tovix
