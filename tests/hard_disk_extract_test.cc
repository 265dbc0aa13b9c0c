// --extract of a whole hard disk or CD: each volume's folder as --extract with --volume writes
// it, the disk's listing beside them, no link in DIR followed; and --offset, which reaches a
// disk that starts further into its file.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <system_error>
#include <vector>

#include "support/akai_disk.h"
#include "support/captured_run.h"
#include "support/temp_dir.h"
#include "volume/partition_header.h"

namespace tovix {
namespace {

using testing::CapturedRun;
using testing::readFile;
using testing::runIn;
using testing::TempDir;
namespace fs = std::filesystem;

// Every regular file under `root` by its path relative to it, with its bytes.
std::map<std::string, std::vector<std::uint8_t>> filesUnder(const fs::path& root) {
  std::map<std::string, std::vector<std::uint8_t>> files;
  std::error_code error;
  for (fs::recursive_directory_iterator it(root, error), end; !error && it != end; it.increment(error)) {
    if (it->is_regular_file()) files[fs::relative(it->path(), root).string()] = readFile(it->path().string());
  }
  return files;
}

// "A/S1 VOL ONE" for each volume the screen listing of the disk shows.
std::vector<std::string> volumesListed(const std::string& listing) {
  std::vector<std::string> volumes;
  char letter = '?';
  std::size_t at = 0;
  while (at < listing.size()) {
    const std::size_t end = listing.find('\n', at);
    const std::string line = listing.substr(at, end == std::string::npos ? std::string::npos : end - at);
    at = end == std::string::npos ? listing.size() : end + 1;
    if (line.rfind(" Partition ", 0) == 0) letter = line[11];
    // "     1  S1000   S1 VOL ONE      3 files": the name in its column of 16.
    if (line.size() > 32 && line.rfind("     ", 0) == 0 && letter != '?') {
      std::string name = line.substr(16, 16);
      name.erase(name.find_last_not_of(' ') + 1);
      volumes.push_back(std::string(1, letter) + "/" + name);
    }
  }
  return volumes;
}

const char* const kImages[] = {"s1000_hd_2parts", "s3000_cd", "s900_hd", "s3000_hd_dd"};

// File for file as the extracts of each volume with --volume, with the disk's listing as
// disk.txt; a second run without --force refuses what is there, with it writes all again.
TEST(HardDiskExtract, WholeDiskIsTheExtractOfEveryVolume) {
  for (const char* image : kImages) {
    SCOPED_TRACE(image);
    TempDir dir;
    const CapturedRun listed = runIn(dir, {"-i", testing::testHardDisk(image)});
    ASSERT_EQ(listed.exit, 0) << listed.err;
    const CapturedRun whole = runIn(dir, {"-i", testing::testHardDisk(image), "--extract", dir.file("all")});
    ASSERT_EQ(whole.exit, 0) << whole.out << whole.err;
    std::map<std::string, std::vector<std::uint8_t>> wanted;
    const std::string text = listed.out;
    wanted["disk.txt"] = std::vector<std::uint8_t>(text.begin(), text.end());
    const std::vector<std::string> volumes = volumesListed(listed.out);
    ASSERT_FALSE(volumes.empty()) << listed.out;
    for (const std::string& volume : volumes) {
      const std::string one = dir.file("one");
      fs::remove_all(one);
      const CapturedRun single = runIn(dir, {"-i", testing::testHardDisk(image), "--volume", volume, "--extract", one});
      ASSERT_EQ(single.exit, 0) << single.out << single.err;
      for (auto& [name, bytes] : filesUnder(one)) wanted[volume + "/" + name] = std::move(bytes);
    }
    const auto got = filesUnder(dir.file("all"));
    EXPECT_EQ(got.size(), wanted.size());
    for (const auto& [name, bytes] : wanted) {
      ASSERT_EQ(got.count(name), 1u) << name;
      EXPECT_EQ(got.at(name) == bytes, true) << name;
    }
    const CapturedRun again = runIn(dir, {"-i", testing::testHardDisk(image), "--extract", dir.file("all")});
    EXPECT_EQ(again.exit, 1);
    EXPECT_NE(again.err.find("disk.txt: it exists (--force replaces it)"), std::string::npos) << again.err;
    const CapturedRun forced = runIn(dir, {"-i", testing::testHardDisk(image), "--force", "--extract", dir.file("all")});
    EXPECT_EQ(forced.exit, 0) << forced.err;
    EXPECT_EQ(filesUnder(dir.file("all")), got);
  }
}

// A link planted where a partition's or a volume's folder goes is not followed: nothing is
// written where it points, the run tells it, and the other volumes are still written.
TEST(HardDiskExtract, PlantedLinkIsNotFollowed) {
  const char* const planted[] = {"A", "A/S1 VOL ONE"};
  for (const char* link : planted) {
    SCOPED_TRACE(link);
    TempDir dir;
    fs::create_directories(dir.file("elsewhere"));
    fs::create_directories(fs::path(dir.file(std::string("all/") + link)).parent_path());
    fs::create_directory_symlink(dir.file("elsewhere"), dir.file(std::string("all/") + link));
    const CapturedRun whole = runIn(dir, {"-i", testing::testHardDisk("s1000_hd_2parts"), "--force", "--extract", dir.file("all")});
    EXPECT_EQ(whole.exit, 1) << whole.out;
    EXPECT_NE(whole.err.find(std::string(link) + ": it is a link, which an extract does not follow"), std::string::npos)
        << whole.err;
    EXPECT_NE(whole.out.find("failed"), std::string::npos) << whole.out;
    EXPECT_TRUE(fs::is_empty(dir.file("elsewhere")));
    EXPECT_TRUE(fs::exists(dir.file("all/B/S1 PART B/SQUARE.wav")));
    EXPECT_TRUE(fs::exists(dir.file("all/disk.txt")));
  }
}

// A volume whose directory lies outside its partition fails, named with its reason, and the
// other volumes of the disk are still written.
TEST(HardDiskExtract, UnreadableVolumeLeavesTheOthersWritten) {
  TempDir dir;
  std::vector<std::uint8_t> bytes = readFile(testing::testHardDisk("s1000_hd_2parts"));
  const std::size_t second = kPartVolumeTable + kVolumeEntryBytes + kVolDirectory;  // A/S1 VOL TWO
  bytes.at(second) = 40;
  bytes.at(second + 1) = 0;
  const std::string image = dir.file("disk.img");
  testing::writeFile(image, bytes);
  const CapturedRun whole = runIn(dir, {"-i", image, "--json", "--extract", dir.file("all")});
  EXPECT_EQ(whole.exit, 1) << whole.out;
  EXPECT_NE(whole.err.find("all/A/S1 VOL TWO: A/S1 VOL TWO: its directory block 40 lies outside partition A"), std::string::npos)
      << whole.err;
  EXPECT_NE(whole.out.find("\"code\": \"extract_incomplete\""), std::string::npos) << whole.out;
  EXPECT_NE(whole.out.find("\"code\": \"disk_unreadable\""), std::string::npos) << whole.out;
  for (const char* file : {"disk.txt", "A/S1 VOL ONE/LONGFRAG.wav", "A/S1 VOL ONE/volume.txt", "B/S1 PART B/SQUARE.wav"}) {
    EXPECT_TRUE(fs::exists(dir.file(std::string("all/") + file))) << file;
  }
  EXPECT_FALSE(fs::exists(dir.file("all/A/S1 VOL TWO/volume.txt")));
}

// The image behind N sectors of other bytes lists and exports with --offset N as the plain one;
// an offset past its end, or where no hard disk starts, says why; --offset takes digits only,
// and a floppy image is not read at an offset.
TEST(HardDiskExtract, OffsetReachesADiskFurtherIntoItsFile) {
  TempDir dir;
  constexpr std::size_t kSectors = 37;
  std::vector<std::uint8_t> bytes(kSectors * 512, 0x5A);
  const std::vector<std::uint8_t> plain = readFile(testing::testHardDisk("s1000_hd_2parts"));
  bytes.insert(bytes.end(), plain.begin(), plain.end());
  const std::string image = dir.file("card.img");
  testing::writeFile(image, bytes);
  const std::string n = std::to_string(kSectors);

  const CapturedRun wanted = runIn(dir, {"-i", testing::testHardDisk("s1000_hd_2parts"), "--json"});
  const CapturedRun listed = runIn(dir, {"-i", image, "--offset", n, "--json"});
  ASSERT_EQ(listed.exit, 0) << listed.err;
  EXPECT_EQ(listed.out, wanted.out);
  const CapturedRun exported =
      runIn(dir, {"-i", image, "--offset", n, "--volume", "A/S1 VOL ONE", "LONGFRAG", dir.file("long.wav")});
  ASSERT_EQ(exported.exit, 0) << exported.err;
  EXPECT_EQ(readFile(dir.file("long.wav")), readFile(testing::testData("hd/s1000_hd_2parts__LONGFRAG.wav")));
  const CapturedRun whole = runIn(dir, {"-i", image, "--offset", n, "--extract", dir.file("all")});
  ASSERT_EQ(whole.exit, 0) << whole.err;
  EXPECT_EQ(readFile(dir.file("all/A/S1 VOL ONE/LONGFRAG.wav")), readFile(dir.file("long.wav")));

  const std::string floppy = dir.file("floppy.img");
  ASSERT_EQ(runIn(dir, {"-i", floppy, "/F", "FLOPPY"}).exit, 0);
  struct Case {
    std::vector<std::string> args;
    int exit;
    const char* says;
  };
  const Case cases[] = {
      {{"-i", image, "--offset", "100000"}, 1, "the disk cannot start at byte 51200000"},
      {{"-i", image, "--offset", std::to_string(kSectors + 1)}, 1, "no hard disk or CD starts 38 sectors into it"},
      {{"-i", image}, 1, ""},
      {{"-i", image, "--offset", "-3"}, 2, "option --offset needs a number of 512-byte sectors, in digits"},
      {{"-i", image, "--offset", "0x10"}, 2, "in digits"},
      {{"-i", image, "--offset", "99999999999999999999"}, 2, "in digits"},
      {{"-i", image, "--offset"}, 2, "in digits"},
      {{"-i", floppy, "--offset", "1"}, 1, "(a floppy image is read without --offset)"},
      {{"--offset", "4"}, 2, "--offset goes with an image or card given with -i"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    const CapturedRun refused = runIn(dir, c.args);
    EXPECT_EQ(refused.exit, c.exit) << refused.out << refused.err;
    EXPECT_NE(refused.err.find(c.says), std::string::npos) << refused.err;
  }
}

}  // namespace
}  // namespace tovix
