// Jobs on one volume of a hard-disk partition whose map the other volumes share: a job that
// would give away a block that a file or the directory of another volume holds as well, or take
// a block the map marks free though another volume's file holds it, is refused with both names
// and the block, the image as it was; a cross-link the job does not touch, and a job that frees
// and takes nothing, go on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "support/akai_disk.h"
#include "support/captured_run.h"
#include "support/temp_dir.h"
#include "volume/partition_header.h"

namespace tovix {
namespace {

using testing::CapturedRun;
using testing::readFile;
using testing::TempDir;

// Partition A of this disk starts at block 0: S1 VOL ONE's directory lies in block 3 and holds
// SINE (block 5), LONGFRAG and RAMP (block 7); S1 VOL TWO's in block 4 holds NOISE (block 8),
// in its record 0.
constexpr std::size_t kBlock = kHardDiskBlockBytes;
constexpr int kVolTwoDirectory = 4;
constexpr int kSineBlock = 5;
constexpr int kRampBlock = 7;
constexpr int kNoiseBlock = 8;

std::string imagePath() { return testing::testHardDisk("s1000_hd_2parts"); }

void putMap(std::vector<std::uint8_t>& image, int block, std::uint16_t value) {
  image[kPartMap + 2 * static_cast<std::size_t>(block)] = static_cast<std::uint8_t>(value & 0xFF);
  image[kPartMap + 2 * static_cast<std::size_t>(block) + 1] = static_cast<std::uint8_t>(value >> 8);
}

enum class Plant {
  NoiseInSinesBlock,     // NOISE's record starts at SINE's block: the two volumes share it
  NoiseMarkedFree,       // the map marks NOISE's block free
  // RAMP's chain runs on into the other volume's directory, whose map entry holds the end
  // mark of a file: the chain looks whole.
  RampIntoVolTwosDirectory,
  // On the S900 disk: S9 VOL TWO's SQUARE starts at the block of S9 VOL ONE's SINE.
  S900SquareInSinesBlock,
  VolTwosDirectoryInSinesBlock,  // S1 VOL TWO's entry in the volume table names SINE's block
  OneDirectoryForBoth,           // and here S1 VOL ONE's directory block
};

std::vector<std::uint8_t> planted(Plant plant) {
  if (plant == Plant::S900SquareInSinesBlock) {
    // The S900 disk: S9 VOL ONE's directory in block 4 holds SINE at block 6, S9 VOL TWO's in
    // block 5 holds SQUARE at block 9, in its record 0.
    std::vector<std::uint8_t> image = readFile(testing::testHardDisk("s900_hd"));
    const std::size_t record = 5 * kBlock;
    EXPECT_EQ(image[record + 20], 9);
    image[record + 20] = 6;
    return image;
  }
  std::vector<std::uint8_t> image = readFile(imagePath());
  switch (plant) {
    case Plant::NoiseInSinesBlock: {
      const std::size_t record = kVolTwoDirectory * kBlock;
      EXPECT_EQ(image[record + 20], kNoiseBlock);
      image[record + 20] = kSineBlock;
      image[record + 21] = 0;
      break;
    }
    case Plant::NoiseMarkedFree: putMap(image, kNoiseBlock, kPartMapFree); break;
    case Plant::RampIntoVolTwosDirectory:
      putMap(image, kRampBlock, kVolTwoDirectory);
      putMap(image, kVolTwoDirectory, kPartMapFileEnd);
      break;
    case Plant::S900SquareInSinesBlock: break;
    case Plant::VolTwosDirectoryInSinesBlock:
    case Plant::OneDirectoryForBoth: {
      const std::size_t entry = kPartVolumeTable + kVolumeEntryBytes + kVolDirectory;
      EXPECT_EQ(image[entry], kVolTwoDirectory);
      image[entry] = plant == Plant::OneDirectoryForBoth ? kVolTwoDirectory - 1 : kSineBlock;
      break;
    }
  }
  return image;
}

struct Case {
  Plant plant;
  const char* volume;
  std::vector<std::string> job;  // "SINE.wav" names a sound file of the test folder
  const char* refusal;           // what standard error says; nullptr: the job goes on
};

TEST(SharedBlocks, AJobThatWouldFreeOrTakeABlockAnotherVolumeHoldsIsRefused) {
  const Case cases[] = {
      // Freeing SINE's chain gives NOISE's block away, whichever side frees it.
      {Plant::NoiseInSinesBlock, "A/S1 VOL ONE", {"--delete", "SINE"},
       "A/S1 VOL ONE/SINE: block 5 belongs to A/S1 VOL TWO/NOISE as well; nothing was written"},
      {Plant::NoiseInSinesBlock, "A/S1 VOL TWO", {"--delete", "NOISE"},
       "A/S1 VOL TWO/NOISE: block 5 belongs to A/S1 VOL ONE/SINE as well; nothing was written"},
      // A replace frees the chain of the sample it replaces, and may take the block at once.
      {Plant::NoiseInSinesBlock, "A/S1 VOL ONE", {"/W", "SINE.wav", "SINE"},
       "A/S1 VOL ONE/SINE: block 5 belongs to A/S1 VOL TWO/NOISE as well"},
      {Plant::NoiseInSinesBlock, "A/S1 VOL ONE", {"--add", "SINE.wav"},
       "A/S1 VOL ONE/SINE: block 5 belongs to A/S1 VOL TWO/NOISE as well"},
      {Plant::NoiseInSinesBlock, "A/S1 VOL ONE", {"--format", "s1000", "CLEARED"},
       "A/S1 VOL ONE/SINE: block 5 belongs to A/S1 VOL TWO/NOISE as well"},
      // The shared block is not this job's: it goes on.
      {Plant::NoiseInSinesBlock, "A/S1 VOL ONE", {"--delete", "RAMP"}, nullptr},
      {Plant::NoiseInSinesBlock, "A/S1 VOL ONE", {"/W", "SINE.wav", "NEWONE"}, nullptr},
      {Plant::NoiseInSinesBlock, "A/S1 VOL ONE", {"--rename", "SINE", "SINUS"}, nullptr},
      {Plant::NoiseInSinesBlock, "A/S1 VOL ONE", {"--label", "RENAMED"}, nullptr},
      // The lowest free block a new file takes is NOISE's.
      {Plant::NoiseMarkedFree, "A/S1 VOL ONE", {"/W", "SINE.wav", "NEWONE"},
       "A/S1 VOL ONE: block 8 is marked free in the map but belongs to A/S1 VOL TWO/NOISE; nothing was written"},
      {Plant::NoiseMarkedFree, "A/S1 VOL ONE", {"--add", "SINE.wav"},
       "block 8 is marked free in the map but belongs to A/S1 VOL TWO/NOISE"},
      {Plant::NoiseMarkedFree, "A/S1 VOL ONE", {"--format", "s3000", "CLEARED"},
       "block 8 is marked free in the map but belongs to A/S1 VOL TWO/NOISE"},
      {Plant::NoiseMarkedFree, "A/S1 VOL ONE", {"--delete", "RAMP"}, nullptr},
      {Plant::NoiseMarkedFree, "A/S1 VOL ONE", {"--rename", "RAMP", "SLOPE"}, nullptr},
      // Freeing RAMP would walk on into the other volume's directory.
      {Plant::RampIntoVolTwosDirectory, "A/S1 VOL ONE", {"--delete", "RAMP"},
       "A/S1 VOL ONE/RAMP: block 4 belongs to the directory of A/S1 VOL TWO as well"},
      // The volumes of an S900 disk share its map as well.
      {Plant::S900SquareInSinesBlock, "A/S9 VOL ONE", {"--delete", "SINE"},
       "A/S9 VOL ONE/SINE: block 6 belongs to A/S9 VOL TWO/SQUARE as well; nothing was written"},
      {Plant::S900SquareInSinesBlock, "A/S9 VOL TWO", {"--delete", "SQUARE"},
       "A/S9 VOL TWO/SQUARE: block 6 belongs to A/S9 VOL ONE/SINE as well"},
      {Plant::S900SquareInSinesBlock, "A/S9 VOL ONE", {"--delete", "TRI"}, nullptr},
      // A job that writes its volume's directory writes over the file or directory of another
      // volume that lies in the same block.
      {Plant::VolTwosDirectoryInSinesBlock, "A/S1 VOL TWO", {"/W", "SINE.wav", "NEWONE"},
       "A/S1 VOL TWO: its directory block 5 belongs to A/S1 VOL ONE/SINE as well; nothing was written"},
      {Plant::VolTwosDirectoryInSinesBlock, "A/S1 VOL TWO", {"--add", "SINE.wav"},
       "A/S1 VOL TWO: its directory block 5 belongs to A/S1 VOL ONE/SINE as well"},
      {Plant::VolTwosDirectoryInSinesBlock, "A/S1 VOL TWO", {"--format", "s1000", "CLEARED"},
       "A/S1 VOL TWO: its directory block 5 belongs to A/S1 VOL ONE/SINE as well"},
      {Plant::OneDirectoryForBoth, "A/S1 VOL TWO", {"/W", "SINE.wav", "NEWONE"},
       "A/S1 VOL TWO: its directory block 3 belongs to the directory of A/S1 VOL ONE as well"},
      {Plant::OneDirectoryForBoth, "A/S1 VOL ONE", {"--delete", "RAMP"},
       "A/S1 VOL ONE: its directory block 3 belongs to the directory of A/S1 VOL TWO as well"},
      {Plant::OneDirectoryForBoth, "A/S1 VOL ONE", {"--format", "s3000", "CLEARED"},
       "A/S1 VOL ONE: its directory block 3 belongs to the directory of A/S1 VOL TWO as well"},
      // The volume whose file lies under the other's directory still takes new files.
      {Plant::VolTwosDirectoryInSinesBlock, "A/S1 VOL ONE", {"/W", "SINE.wav", "NEWONE"}, nullptr},
  };
  TempDir dir;
  std::filesystem::copy_file(std::string(TOVIX_TEST_DATA) + "/sine440.wav", dir.file("SINE.wav"));
  for (const Case& c : cases) {
    std::string shown = c.volume;
    for (const std::string& arg : c.job) shown += " " + arg;
    SCOPED_TRACE(shown);
    const std::vector<std::uint8_t> before = planted(c.plant);
    const std::string image = dir.file("disk.img");
    testing::writeFile(image, before);
    std::vector<std::string> args{"-i", image, "--volume", c.volume};
    for (const std::string& arg : c.job) args.push_back(arg == "SINE.wav" ? dir.file(arg) : arg);
    const CapturedRun run = testing::runTool(args, {dir.path().string(), nullptr, ""});
    if (c.refusal == nullptr) {
      EXPECT_EQ(run.exit, 0) << run.out << run.err;
      continue;
    }
    EXPECT_NE(run.exit, 0);
    EXPECT_NE(run.out.find("Disk is damaged"), std::string::npos) << run.out;
    EXPECT_NE(run.err.find(c.refusal), std::string::npos) << run.err;
    EXPECT_TRUE(readFile(image) == before);
  }
}

// --copy-to onto a volume of such a partition, from a sound copy of the same disk.
TEST(SharedBlocks, ACopyOntoAVolumeThatWouldFreeOrTakeABlockAnotherVolumeHoldsIsRefused) {
  struct CopyCase {
    Plant plant;
    const char* from;  // the source volume, of the disk as it came
    const char* name;
    const char* to;
    bool force;
    const char* refusal;  // nullptr: the copy goes on
  };
  const CopyCase cases[] = {
      // The new file's first block is the lowest the map marks free: NOISE's.
      {Plant::NoiseMarkedFree, "B/S1 PART B", "SQUARE", "A/S1 VOL ONE", false,
       "A/S1 VOL ONE: block 8 is marked free in the map but belongs to A/S1 VOL TWO/NOISE; nothing was written"},
      // Replacing SINE gives its block away, which NOISE holds as well, whichever side replaces.
      {Plant::NoiseInSinesBlock, "A/S1 VOL ONE", "SINE", "A/S1 VOL ONE", true,
       "A/S1 VOL ONE/SINE: block 5 belongs to A/S1 VOL TWO/NOISE as well; nothing was written"},
      {Plant::NoiseInSinesBlock, "A/S1 VOL TWO", "NOISE", "A/S1 VOL TWO", true,
       "A/S1 VOL TWO/NOISE: block 5 belongs to A/S1 VOL ONE/SINE as well; nothing was written"},
      // Neither the shared block nor a block of another's file is this copy's.
      {Plant::NoiseInSinesBlock, "B/S1 PART B", "SQUARE", "A/S1 VOL ONE", false, nullptr},
      {Plant::NoiseInSinesBlock, "A/S1 VOL ONE", "RAMP", "A/S1 VOL TWO", false, nullptr},
  };
  TempDir dir;
  const std::string source = dir.file("source.img");
  std::filesystem::copy_file(imagePath(), source);
  for (const CopyCase& c : cases) {
    SCOPED_TRACE(std::string(c.from) + "/" + c.name + " onto " + c.to);
    const std::vector<std::uint8_t> before = planted(c.plant);
    const std::string image = dir.file("disk.img");
    testing::writeFile(image, before);
    std::vector<std::string> args{"-i", source, "--volume", c.from, "--to-volume", c.to};
    if (c.force) args.push_back("--force");
    args.insert(args.end(), {"--copy-to", image, c.name});
    const CapturedRun run = testing::runTool(args, {dir.path().string(), nullptr, ""});
    if (c.refusal == nullptr) {
      EXPECT_EQ(run.exit, 0) << run.out << run.err;
      EXPECT_FALSE(readFile(image) == before);
      continue;
    }
    EXPECT_NE(run.exit, 0);
    EXPECT_NE((run.out + run.err).find(c.refusal), std::string::npos) << run.out << run.err;
    EXPECT_TRUE(readFile(image) == before);
  }
}

// A volume an import makes takes the lowest free block for its directory. Where the map marks a
// block free that another volume's file holds, the job is refused before the new volume is
// written, also on a disk written in place (at an offset into its file), where the volume would
// be there before the job's files.
TEST(SharedBlocks, ANewVolumeTakesNoBlockAnotherVolumesFileHolds) {
  TempDir dir;
  std::filesystem::copy_file(std::string(TOVIX_TEST_DATA) + "/sine440.wav", dir.file("SINE.wav"));
  const std::vector<std::uint8_t> disk = planted(Plant::NoiseMarkedFree);
  constexpr std::size_t kCardHeader = 2048 * 512;
  for (const bool inPlace : {false, true}) {
    SCOPED_TRACE(inPlace ? "at an offset" : "an image of the disk alone");
    const std::size_t header = inPlace ? kCardHeader : 0;
    std::vector<std::uint8_t> before(header + disk.size(), 0x5A);
    std::copy(disk.begin(), disk.end(), before.begin() + static_cast<std::ptrdiff_t>(header));
    const std::string image = dir.file("card.img");
    testing::writeFile(image, before);
    std::vector<std::string> args{"-i", image};
    if (inPlace) args.insert(args.end(), {"--offset", "2048"});
    args.insert(args.end(), {"--volume", "A/NEWVOL", "/W", dir.file("SINE.wav"), "NEWONE"});
    const CapturedRun run = testing::runTool(args, {dir.path().string(), nullptr, ""});
    EXPECT_EQ(run.exit, 1) << run.out << run.err;
    EXPECT_NE(run.out.find("Disk is damaged"), std::string::npos) << run.out;
    EXPECT_NE(run.err.find("partition A: block 8 is marked free in the map but belongs to A/S1 VOL TWO/NOISE; nothing was written"),
              std::string::npos)
        << run.err;
    EXPECT_TRUE(readFile(image) == before);
  }
}

}  // namespace
}  // namespace tovix
