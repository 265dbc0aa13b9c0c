// Import and --add into a volume of a hard-disk image: every byte of the disk but the new
// files' blocks, their map entries and their records stays as it was; the result lists and
// exports back the samples given; a partition without room, and a CD volume, take nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "base/little_endian.h"
#include "support/akai_disk.h"
#include "support/captured_run.h"
#include "support/temp_dir.h"
#include "transfer/sound_file.h"
#include "volume/hard_disk.h"
#include "volume/hard_disk_directory.h"
#include "volume/partition_header.h"

namespace tovix {
namespace {

using testing::CapturedRun;
using testing::readFile;
using testing::runIn;
using testing::TempDir;

// The bytes of the disk a file `name` of a volume holds: its blocks, its map entries, its record.
struct FilePlace {
  std::vector<std::pair<std::size_t, std::size_t>> ranges;  // [from, to) of the image
  bool found = false;
};

void addFilePlace(const std::vector<std::uint8_t>& image, char letter, const std::string& volumeName,
                  const std::string& fileName, FilePlace& place) {
  MemoryBlocks disk(image, kHardDiskBlockBytes);
  const HardDisk read = readHardDisk(disk);
  ASSERT_TRUE(read.ok());
  const HardDiskPartition& partition = read.partitions[static_cast<std::size_t>(letter - 'A')];
  const auto it = std::find_if(partition.volumes.begin(), partition.volumes.end(),
                               [&](const HardDiskVolume& v) { return v.name == volumeName; });
  ASSERT_NE(it, partition.volumes.end());
  const std::size_t start = static_cast<std::size_t>(partition.firstBlock) * kHardDiskBlockBytes;
  for (const DirectoryRecord& record : readVolumeDirectory(disk, partition, *it).files) {
    std::string name(record.entry.text());
    while (!name.empty() && name.back() == ' ') name.pop_back();
    if (name != fileName) continue;
    place.found = true;
    const std::size_t at = static_cast<std::size_t>(record.number) * kRecordBytes;
    for (std::size_t k = at; k < at + kRecordBytes; ++k) {
      const std::size_t byte = start + it->directory[k / kHardDiskBlockBytes] * std::size_t{kHardDiskBlockBytes} +
                               k % kHardDiskBlockBytes;
      place.ranges.push_back({byte, byte + 1});
    }
    for (int b = record.entry.start, n = 0; b < partition.blocks && n < partition.blocks;
         b = partition.map[static_cast<std::size_t>(b)], ++n) {
      place.ranges.push_back({start + static_cast<std::size_t>(b) * kHardDiskBlockBytes,
                              start + static_cast<std::size_t>(b + 1) * kHardDiskBlockBytes});
      const std::size_t entry = start + kPartMap + 2 * static_cast<std::size_t>(b);
      place.ranges.push_back({entry, entry + 2});
    }
  }
}

void expectOnlyChanged(const std::vector<std::uint8_t>& before, const std::vector<std::uint8_t>& after,
                       const FilePlace& place) {
  ASSERT_EQ(before.size(), after.size());
  for (std::size_t at = 0; at < after.size(); ++at) {
    if (before[at] == after[at]) continue;
    const bool allowed = std::any_of(place.ranges.begin(), place.ranges.end(),
                                     [at](const auto& r) { return at >= r.first && at < r.second; });
    ASSERT_TRUE(allowed) << "byte " << at << " changed";
  }
}

void expectExportsBack(const TempDir& dir, const std::string& image, const std::string& volume, const std::string& name,
                       int fs, const std::vector<std::int16_t>& samples) {
  const std::string out = dir.file(name + "-back.wav");
  const CapturedRun exported = runIn(dir, {"-i", image, "--volume", volume, name, out});
  ASSERT_EQ(exported.exit, 0) << exported.err;
  EXPECT_TRUE(testing::withoutTrailingChunks(readFile(out)) == testing::exportedWav(fs, samples)) << name;
}

struct Case {
  const char* image;
  char partition;
  const char* volume;
  // When not 0: the image's only partition grown to this many blocks, the new ones free, and
  // the direct-to-disk area behind it dropped. A map of thousands of entries is written back.
  int grownTo = 0;
};

void growOnlyPartition(std::vector<std::uint8_t>& image, int blocks) {
  putLe(image, kPartSize, blocks, 2);
  putLe(image, kPartChecksum, static_cast<std::int32_t>(partitionChecksum(static_cast<std::uint16_t>(blocks))), 4);
  image[kPartTable + kTableSamplerCount] = 1;
  image[kPartTable + kTableDdCount] = 0;
  putLe(image, kPartTable + kTableSamplerSizes, blocks, 2);
  putLe(image, kPartTable + kTableSamplerSizes + 2, blocks, 2);
  putLe(image, kPartTable + kTableDdSizes, 0, 2);
  const std::size_t kept = static_cast<std::size_t>(kPartitionHeaderBlocks + 16) * kHardDiskBlockBytes;
  std::fill(image.begin() + static_cast<std::ptrdiff_t>(std::min(kept, image.size())), image.end(), 0);
  image.resize(static_cast<std::size_t>(blocks) * kHardDiskBlockBytes, 0);
}

class HardDiskImport : public ::testing::TestWithParam<Case> {};

TEST_P(HardDiskImport, ImportAndAddChangeOnlyTheirFilesAndReadBack) {
  const Case c = GetParam();
  TempDir dir;
  const std::string image = dir.file("disk.img");
  std::vector<std::uint8_t> disk = readFile(testing::testHardDisk(c.image));
  if (c.grownTo != 0) growOnlyPartition(disk, c.grownTo);
  testing::writeFile(image, disk);
  const std::string volume = std::string(1, c.partition) + "/" + c.volume;
  const std::vector<std::int16_t> one = testing::testSamples(9000, 3);   // 18000 bytes: 3 blocks with its header
  const std::vector<std::int16_t> two = testing::testSamples(100, 5);
  const std::vector<std::int16_t> three = testing::testSamples(5000, 7);
  testing::writeFile(dir.file("one.wav"), testing::wav16(22050, one));
  testing::writeFile(dir.file("TWO.wav"), testing::wav16(44100, two));
  testing::writeFile(dir.file("THREE.wav"), testing::wav16(32000, three));

  const std::vector<std::uint8_t> original = readFile(image);
  const CapturedRun imported = runIn(dir, {"-i", image, "--volume", volume, "/W", dir.file("one.wav"), "NEWONE"});
  ASSERT_EQ(imported.exit, 0) << imported.err << imported.out;
  const std::vector<std::uint8_t> afterImport = readFile(image);
  FilePlace place;
  addFilePlace(afterImport, c.partition, c.volume, "NEWONE", place);
  ASSERT_TRUE(place.found);
  expectOnlyChanged(original, afterImport, place);

  const CapturedRun added = runIn(dir, {"-i", image, "--volume", volume, "--add", dir.file("TWO.wav"), dir.file("THREE.wav")});
  ASSERT_EQ(added.exit, 0) << added.err << added.out;
  const std::vector<std::uint8_t> afterAdd = readFile(image);
  FilePlace addedPlace;
  addFilePlace(afterAdd, c.partition, c.volume, "TWO", addedPlace);
  addFilePlace(afterAdd, c.partition, c.volume, "THREE", addedPlace);
  expectOnlyChanged(afterImport, afterAdd, addedPlace);

  const CapturedRun listed = runIn(dir, {"-i", image, "--volume", volume});
  ASSERT_EQ(listed.exit, 0) << listed.err;
  for (const char* name : {"NEWONE", "TWO", "THREE"}) EXPECT_NE(listed.out.find(name), std::string::npos) << listed.out;
  expectExportsBack(dir, image, volume, "NEWONE", 22050, one);
  expectExportsBack(dir, image, volume, "TWO", 44100, two);
  expectExportsBack(dir, image, volume, "THREE", 32000, three);
}

INSTANTIATE_TEST_SUITE_P(Volumes, HardDiskImport,
                         ::testing::Values(Case{"s1000_hd_2parts", 'A', "S1 VOL ONE"},
                                           Case{"s1000_hd_2parts", 'B', "S1 PART B"},
                                           Case{"s3000_hd_dd", 'A', "S3 BEFORE DD"},
                                           Case{"s3000_hd_dd", 'A', "S3 BEFORE DD", 7680}));

// Partition B of the S1000 disk has 16 blocks; a sample of 20 takes none of them, and a CD
// volume takes no sample at all.
TEST(HardDiskImport, NoRoomAndCdVolumesLeaveTheImageAsItWas) {
  TempDir dir;
  testing::writeFile(dir.file("BIG.wav"), testing::wav16(44100, testing::testSamples(20 * 4096, 9)));
  testing::writeFile(dir.file("SMALL.wav"), testing::wav16(44100, testing::testSamples(100, 9)));
  struct Refused {
    const char* image;
    std::vector<std::string> job;
    const char* says;
  };
  const Refused cases[] = {
      {"s1000_hd_2parts", {"--volume", "B/S1 PART B", "/W", dir.file("BIG.wav"), "BIG"}, "Not enough room on disk!"},
      {"s1000_hd_2parts", {"--volume", "B/S1 PART B", "--add", dir.file("SMALL.wav"), dir.file("BIG.wav")}, "room"},
      {"s3000_cd", {"--volume", "A/CD VOLUME", "/W", dir.file("SMALL.wav"), "SMALL"}, "only read"},
      {"s3000_cd", {"--volume", "A/CD VOLUME", "--add", dir.file("SMALL.wav")}, "only read"},
  };
  for (const Refused& c : cases) {
    SCOPED_TRACE(std::string(c.image) + " " + c.job[2]);
    const std::string image = dir.file("disk.img");
    std::filesystem::copy_file(testing::testHardDisk(c.image), image, std::filesystem::copy_options::overwrite_existing);
    std::vector<std::string> args{"-i", image};
    args.insert(args.end(), c.job.begin(), c.job.end());
    const CapturedRun refused = runIn(dir, args);
    EXPECT_NE(refused.exit, 0);
    EXPECT_NE((refused.out + refused.err).find(c.says), std::string::npos) << refused.out << refused.err;
    EXPECT_TRUE(readFile(image) == readFile(testing::testHardDisk(c.image)));
    // No new image was left beside it.
    int files = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) files += e.path().filename().string()[0] == '.';
    EXPECT_EQ(files, 0);
  }
}

// The canonical .WAV file of a stereo sound, its frames' samples interleaved.
std::vector<std::uint8_t> stereoWav(int fs, const std::vector<std::int16_t>& interleaved) {
  std::vector<std::uint8_t> wav = testing::wav16(fs, interleaved);
  putLe(wav, 22, 2, 2);           // channels
  putLe(wav, 28, fs * 4, 4);      // bytes a second
  putLe(wav, 32, 4, 2);           // bytes a frame
  return wav;
}

// A sample longer than a floppy takes goes onto a hard-disk volume, a piece at a time through
// temporary files, and comes back as it went: the export's header and data are byte for byte
// those of the file imported.
TEST(HardDiskImport, ASampleLongerThanAFloppyTakesComesBackByteForByte) {
  constexpr long kFrames = kMostSamplesRead + 100'001;
  const std::vector<std::int16_t> left = testing::testSamples(kFrames, 3);
  const std::vector<std::int16_t> right = testing::testSamples(kFrames, 4);
  std::vector<std::int16_t> both;
  for (long k = 0; k < kFrames; ++k) both.insert(both.end(), {left[static_cast<std::size_t>(k)], right[static_cast<std::size_t>(k)]});
  struct Case {
    const char* what;
    bool stereo;
    std::vector<std::string> job;  // LONG.wav names the file of the test folder
  };
  const Case cases[] = {
      {"an import", false, {"/W", "LONG.wav", "LONG"}},
      {"an --add", false, {"--add", "LONG.wav"}},
      {"an --add of a pair", true, {"--add", "LONG.wav"}},
      {"an import of a pair", true, {"/W", "LONG.wav", "LONG"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string image = dir.file("disk.img");
    ASSERT_EQ(runIn(dir, {"-i", image, "--format", "s3000", "LONG", "--size", "16M"}).exit, 0);
    const std::vector<std::uint8_t> wav = c.stereo ? stereoWav(44100, both) : testing::wav16(44100, left);
    testing::writeFile(dir.file("LONG.wav"), wav);
    std::vector<std::string> args{"-i", image, "--volume", "A/LONG"};
    for (const std::string& arg : c.job) args.push_back(arg == "LONG.wav" ? dir.file(arg) : arg);
    const CapturedRun written = runIn(dir, args);
    ASSERT_EQ(written.exit, 0) << written.out << written.err;
    std::vector<std::string> exporting{"-i", image, "--volume", "A/LONG"};
    if (c.stereo) exporting.push_back("--stereo");
    exporting.insert(exporting.end(), {"LONG", dir.file("out.wav")});
    const CapturedRun exported = runIn(dir, exporting);
    ASSERT_EQ(exported.exit, 0) << exported.out << exported.err;
    EXPECT_TRUE(testing::sameBytes(testing::withoutTrailingChunks(readFile(dir.file("out.wav"))), wav));
    EXPECT_EQ(runIn(dir, {"-i", image, "--volume", "A/LONG", "--check"}).exit, 0);
  }
}

// A file of more frames than the largest file a record counts is refused on a volume with room
// for it, where it would become a sample of fewer words than its header counts; nothing is
// written.
TEST(HardDiskImport, FileLongerThanIsReadIsRefused) {
  TempDir dir;
  const std::string image = dir.file("disk.img");
  ASSERT_EQ(runIn(dir, {"-i", image, "--format", "s3000", "LONG", "--size", "24M"}).exit, 0);
  const std::vector<std::uint8_t> made = readFile(image);
  testing::writeFile(dir.file("LONG.wav"), testing::wav16(44100, std::vector<std::int16_t>(kMostSamplesSpooled + 1, 7)));
  const std::vector<std::vector<std::string>> jobs = {{"/W", dir.file("LONG.wav"), "LONG"}, {"--add", dir.file("LONG.wav")}};
  const std::string says = std::to_string(kMostSamplesSpooled + 1) + " frames; a sample is made of at most " +
                           std::to_string(kMostSamplesSpooled) + " frames";
  for (const std::vector<std::string>& job : jobs) {
    SCOPED_TRACE(job[0]);
    std::vector<std::string> args{"-i", image, "--volume", "A/LONG"};
    args.insert(args.end(), job.begin(), job.end());
    const CapturedRun refused = runIn(dir, args);
    EXPECT_NE(refused.exit, 0);
    EXPECT_NE(refused.err.find(says), std::string::npos) << refused.out << refused.err;
    EXPECT_TRUE(readFile(image) == made);
  }
}

}  // namespace
}  // namespace tovix
