// Delete, rename and relabel in a volume of a hard-disk image, run as a user runs them on the
// other tool's disks: each changes only the bytes it means to (found here from the image's own
// bytes: the record, the chain's map entries, the name in a sample's header, the name in the
// volume table), a deleted file leaves a hole of zeros that the next file takes, and what cannot
// be done leaves the image as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "support/akai_disk.h"
#include "support/captured_run.h"
#include "support/temp_dir.h"
#include "volume/hard_disk.h"
#include "volume/hard_disk_directory.h"
#include "volume/partition_header.h"
#include "volume/s900_hard_disk.h"

namespace tovix {
namespace {

using testing::CapturedRun;
using testing::readFile;
using testing::TempDir;

constexpr std::string_view kAkaiSet = "0123456789 ABCDEFGHIJKLMNOPQRSTUVWXYZ#+-.";

std::vector<std::uint8_t> akaiCodes(const std::string& text) {
  std::vector<std::uint8_t> codes;
  for (std::size_t i = 0; i < kNameChars; ++i) {
    codes.push_back(static_cast<std::uint8_t>(kAkaiSet.find(i < text.size() ? text[i] : ' ')));
  }
  return codes;
}

// The 10 ASCII characters of an S900 name, blanks behind.
std::vector<std::uint8_t> asciiName(const std::string& text) {
  std::vector<std::uint8_t> codes;
  for (std::size_t i = 0; i < kS900NameChars; ++i) codes.push_back(static_cast<std::uint8_t>(i < text.size() ? text[i] : ' '));
  return codes;
}

// Where the bytes of one volume and its files lie in the image.
struct Places {
  Places(const std::vector<std::uint8_t>& image, char letter, const std::string& volumeName) : image(image) {
    MemoryBlocks blocks(image, kHardDiskBlockBytes);
    disk = readHardDisk(blocks);
    EXPECT_TRUE(disk.ok());
    partition = disk.partitions.at(static_cast<std::size_t>(letter - 'A'));
    for (const HardDiskVolume& v : partition.volumes) {
      if (v.name == volumeName) volume = v;
    }
    EXPECT_EQ(volume.name, volumeName);
    directory = readVolumeDirectory(blocks, partition, volume);
  }

  std::size_t partStart() const { return static_cast<std::size_t>(partition.firstBlock) * kHardDiskBlockBytes; }
  // Byte k of the directory, taken as one area over its blocks.
  std::size_t directoryByte(std::size_t k) const {
    return partStart() + static_cast<std::size_t>(volume.directory[k / kHardDiskBlockBytes]) * kHardDiskBlockBytes +
           k % kHardDiskBlockBytes;
  }
  const DirectoryRecord* record(const std::string& name) const {
    for (const DirectoryRecord& r : directory.files) {
      std::string text(r.entry.text());
      while (!text.empty() && text.back() == ' ') text.pop_back();
      if (text == name) return &r;
    }
    return nullptr;
  }
  void allowRecord(int number, std::size_t from, std::size_t count, std::set<std::size_t>& allowed) const {
    for (std::size_t k = 0; k < count; ++k) allowed.insert(directoryByte(static_cast<std::size_t>(number) * kRecordBytes + from + k));
  }
  std::vector<int> chain(const DirectoryRecord& r) const {
    std::vector<int> blocks;
    for (int b = r.entry.start; b > 0 && b < partition.blocks && blocks.size() < partition.blocks;
         b = partition.map[static_cast<std::size_t>(b)]) {
      blocks.push_back(b);
    }
    return blocks;
  }
  // Where the map entry of `block` lies: in the partition's header, or on an S900 disk in its
  // map and again in the copy behind the size field.
  std::vector<std::size_t> mapBytes(int block) const {
    const auto b = static_cast<std::size_t>(block);
    if (!partition.s900) return {partStart() + kPartMap + 2 * b, partStart() + kPartMap + 2 * b + 1};
    std::vector<std::size_t> at{kS900Map + 2 * b, kS900Map + 2 * b + 1};
    if (kS900MapCopy + 2 * b + 1 < kHardDiskBlockBytes) at.insert(at.end(), {kS900MapCopy + 2 * b, kS900MapCopy + 2 * b + 1});
    return at;
  }
  std::size_t blockByte(int block) const { return partStart() + static_cast<std::size_t>(block) * kHardDiskBlockBytes; }
  std::size_t volumeNameByte() const {
    const auto entry = static_cast<std::size_t>(volume.number - 1);
    if (partition.s900) return kS900VolumeTable + kS900VolumeEntryBytes * entry + kS900VolName;
    return partStart() + kPartVolumeTable + kVolumeEntryBytes * entry + kVolName;
  }
  // How many bytes a name takes, in the records, the volume table and a sample's header, and
  // where it begins in the header.
  std::size_t nameChars() const { return partition.s900 ? kS900NameChars : kNameChars; }
  std::size_t headerName() const { return partition.s900 ? 0 : 3; }
  std::vector<std::uint8_t> stored(const std::string& name) const { return partition.s900 ? asciiName(name) : akaiCodes(name); }

  const std::vector<std::uint8_t>& image;
  HardDisk disk;
  HardDiskPartition partition;
  HardDiskVolume volume;
  VolumeDirectory directory;
};

std::string strayChanges(const std::vector<std::uint8_t>& before, const std::vector<std::uint8_t>& after,
                         const std::set<std::size_t>& allowed) {
  if (before.size() != after.size()) return "the image changed its size";
  std::string stray;
  for (std::size_t i = 0, shown = 0; i < before.size() && shown < 8; ++i) {
    if (before[i] == after[i] || allowed.count(i) != 0) continue;
    stray += "byte " + std::to_string(i) + ": " + std::to_string(before[i]) + " -> " + std::to_string(after[i]) + "\n";
    ++shown;
  }
  return stray;
}

// A copy of SQUARE of the S3000 volume put in record 341, the one that runs from the end of the
// directory's first block into its second, with its one block at block 6 of the partition.
void plantStraddlingRecord(std::vector<std::uint8_t>& image) {
  const Places places(image, 'A', "S3 BEFORE DD");
  const DirectoryRecord* square = places.record("SQUARE");
  ASSERT_NE(square, nullptr);
  constexpr int kBlock = 6;
  ASSERT_EQ(places.partition.map[kBlock], kPartMapFree);
  std::copy_n(image.begin() + static_cast<std::ptrdiff_t>(places.blockByte(square->entry.start)), kHardDiskBlockBytes,
              image.begin() + static_cast<std::ptrdiff_t>(places.blockByte(kBlock)));
  image[places.mapBytes(kBlock)[0]] = 0x00;
  image[places.mapBytes(kBlock)[1]] = 0xC0;
  std::vector<std::uint8_t> record(kRecordBytes);
  for (std::size_t k = 0; k < kRecordBytes; ++k) {
    record[k] = image[places.directoryByte(static_cast<std::size_t>(square->number) * kRecordBytes + k)];
  }
  const std::vector<std::uint8_t> name = akaiCodes("FAR");
  std::copy(name.begin(), name.end(), record.begin());
  record[20] = kBlock;
  record[21] = 0;
  for (std::size_t k = 0; k < kRecordBytes; ++k) image[places.directoryByte(341 * kRecordBytes + k)] = record[k];
}

struct WorkCase {
  const char* image;
  char partition;
  const char* volume;
  const char* file;  // deleted, and renamed to NEWNAME
  bool straddling;   // the file is the one planted in record 341
};

class HardDiskWork : public ::testing::TestWithParam<WorkCase> {
 protected:
  CapturedRun run(const std::vector<std::string>& args) { return testing::runTool(args, {dir.path().string(), nullptr, ""}); }

  std::string copy() {
    const WorkCase c = GetParam();
    std::vector<std::uint8_t> bytes = readFile(testing::testHardDisk(c.image));
    if (c.straddling) plantStraddlingRecord(bytes);
    const std::string image = dir.file("disk.img");
    testing::writeFile(image, bytes);
    return image;
  }
  std::vector<std::string> on(const std::string& image, std::vector<std::string> job) const {
    const WorkCase c = GetParam();
    std::vector<std::string> args{"-i", image, "--volume", std::string(1, c.partition) + "/" + c.volume};
    args.insert(args.end(), job.begin(), job.end());
    return args;
  }

  TempDir dir;
};

TEST_P(HardDiskWork, DeleteZeroesTheRecordAndFreesTheChainAndTheNextFileTakesTheHole) {
  const WorkCase c = GetParam();
  const std::string image = copy();
  const std::vector<std::uint8_t> before = readFile(image);
  const Places was(before, c.partition, c.volume);
  const DirectoryRecord* file = was.record(c.file);
  ASSERT_NE(file, nullptr);
  const std::vector<int> chain = was.chain(*file);
  ASSERT_FALSE(chain.empty());

  const CapturedRun deleted = run(on(image, {"--delete", c.file}));
  ASSERT_EQ(deleted.exit, 0) << deleted.out << deleted.err;
  const std::vector<std::uint8_t> after = readFile(image);
  std::set<std::size_t> allowed;
  was.allowRecord(file->number, 0, kRecordBytes, allowed);
  for (const int b : chain) {
    for (const std::size_t at : was.mapBytes(b)) allowed.insert(at);
  }
  EXPECT_EQ(strayChanges(before, after, allowed), "");
  for (std::size_t k = 0; k < kRecordBytes; ++k) {
    EXPECT_EQ(after[was.directoryByte(static_cast<std::size_t>(file->number) * kRecordBytes + k)], 0) << k;
  }
  for (const int b : chain) {
    for (const std::size_t at : was.mapBytes(b)) EXPECT_EQ(after[at], 0) << b;
  }
  const Places now(after, c.partition, c.volume);
  EXPECT_EQ(now.record(c.file), nullptr);
  EXPECT_EQ(now.directory.files.size() + 1, was.directory.files.size());

  // The records behind the hole stay where they were; a new file fills the hole when it is the
  // lowest free record.
  testing::writeFile(dir.file("FILL.wav"), testing::wav16(22050, testing::testSamples(100, 4)));
  ASSERT_EQ(run(on(image, {"--add", dir.file("FILL.wav")})).exit, 0);
  const std::vector<std::uint8_t> filled = readFile(image);
  const Places refilled(filled, c.partition, c.volume);
  const DirectoryRecord* fill = refilled.record("FILL");
  ASSERT_NE(fill, nullptr);
  int lowestFree = 0;
  while (std::any_of(now.directory.files.begin(), now.directory.files.end(),
                     [&](const DirectoryRecord& r) { return r.number == lowestFree; })) {
    ++lowestFree;
  }
  EXPECT_EQ(fill->number, lowestFree);
  if (!c.straddling) {
    EXPECT_EQ(fill->number, file->number);
  }
}

TEST_P(HardDiskWork, RenameChangesTheNameBytesOfTheRecordAndOfTheSampleHeaderAlone) {
  const WorkCase c = GetParam();
  const std::string image = copy();
  const std::vector<std::uint8_t> before = readFile(image);
  const Places was(before, c.partition, c.volume);
  const DirectoryRecord* file = was.record(c.file);
  ASSERT_NE(file, nullptr);

  const CapturedRun renamed = run(on(image, {"--rename", c.file, "NEW.NAME-2"}));
  ASSERT_EQ(renamed.exit, 0) << renamed.out << renamed.err;
  const std::vector<std::uint8_t> after = readFile(image);
  std::set<std::size_t> allowed;
  was.allowRecord(file->number, 0, was.nameChars(), allowed);
  const std::size_t header = was.blockByte(file->entry.start) + was.headerName();
  for (std::size_t k = 0; k < was.nameChars(); ++k) allowed.insert(header + k);
  EXPECT_EQ(strayChanges(before, after, allowed), "");
  const std::vector<std::uint8_t> codes = was.stored("NEW.NAME-2");
  for (std::size_t k = 0; k < was.nameChars(); ++k) {
    EXPECT_EQ(after[was.directoryByte(static_cast<std::size_t>(file->number) * kRecordBytes + k)], codes[k]) << k;
    EXPECT_EQ(after[header + k], codes[k]) << k;
  }
  const Places now(after, c.partition, c.volume);
  ASSERT_NE(now.record("NEW.NAME-2"), nullptr);
  EXPECT_EQ(now.record("NEW.NAME-2")->number, file->number);
  EXPECT_EQ(run(on(image, {"--check"})).exit, 0);
}

TEST_P(HardDiskWork, RelabelChangesTheVolumesNameInThePartitionsTableAlone) {
  const WorkCase c = GetParam();
  const std::string image = copy();
  const std::vector<std::uint8_t> before = readFile(image);
  const Places was(before, c.partition, c.volume);

  const CapturedRun relabelled = run(on(image, {"--label", "renamed vol"}));
  ASSERT_EQ(relabelled.exit, 0) << relabelled.out << relabelled.err;
  const std::vector<std::uint8_t> after = readFile(image);
  std::set<std::size_t> allowed;
  for (std::size_t k = 0; k < was.nameChars(); ++k) allowed.insert(was.volumeNameByte() + k);
  EXPECT_EQ(strayChanges(before, after, allowed), "");
  // An S900 disk keeps 10 characters of it.
  const std::string name = std::string("RENAMED VOL").substr(0, was.nameChars());
  const std::vector<std::uint8_t> codes = was.stored(name);
  EXPECT_TRUE(std::equal(codes.begin(), codes.end(), after.begin() + static_cast<std::ptrdiff_t>(was.volumeNameByte())));
  // The volume goes by its new name.
  const CapturedRun listed = run({"-i", image, "--volume", std::string(1, c.partition) + "/" + name});
  EXPECT_EQ(listed.exit, 0) << listed.err;
  EXPECT_NE(listed.out.find(c.file), std::string::npos) << listed.out;
}

INSTANTIATE_TEST_SUITE_P(Volumes, HardDiskWork,
                         ::testing::Values(WorkCase{"s1000_hd_2parts", 'A', "S1 VOL ONE", "LONGFRAG", false},
                                           WorkCase{"s1000_hd_2parts", 'A', "S1 VOL TWO", "NOISE", false},
                                           WorkCase{"s1000_hd_2parts", 'B', "S1 PART B", "SQUARE", false},
                                           WorkCase{"s3000_hd_dd", 'A', "S3 BEFORE DD", "SQUARE", false},
                                           WorkCase{"s3000_hd_dd", 'A', "S3 BEFORE DD", "FAR", true},
                                           WorkCase{"s900_hd", 'A', "S9 VOL ONE", "TRI", false},
                                           WorkCase{"s900_hd", 'A', "S9 VOL TWO", "SQUARE", false}));

// A pair goes by its base name with --stereo, typed with accents as a user types it: the rename
// changes both records' name bytes and both headers', the delete both records and chains, and a
// half's name is taken for a rename of another file.
TEST(HardDiskWorkPairs, StereoRenamesAndDeletesBothHalvesAlone) {
  TempDir dir;
  const std::string image = dir.file("disk.img");
  std::filesystem::copy_file(testing::testHardDisk("s3000_hd_dd"), image);
  const std::vector<std::string> on{"-i", image, "--volume", "A/S3 BEFORE DD"};
  const auto run = [&](std::vector<std::string> job) {
    job.insert(job.begin(), on.begin(), on.end());
    return testing::runTool(job, {dir.path().string(), nullptr, ""});
  };
  std::filesystem::copy_file(std::string(TOVIX_TEST_DATA) + "/src_stereo.wav", dir.file("PAIR.wav"));
  ASSERT_EQ(run({"--add", dir.file("PAIR.wav")}).exit, 0);

  const std::vector<std::uint8_t> added = readFile(image);
  const Places was(added, 'A', "S3 BEFORE DD");
  const DirectoryRecord* halves[] = {was.record("PAIR      -L"), was.record("PAIR      -R")};
  ASSERT_NE(halves[0], nullptr);
  ASSERT_NE(halves[1], nullptr);
  const CapturedRun renamed = run({"--stereo", "--rename", "PAIR", "\u00c9t\u00e9"});
  ASSERT_EQ(renamed.exit, 0) << renamed.out << renamed.err;
  const std::vector<std::uint8_t> after = readFile(image);
  const CapturedRun taken = run({"--rename", "SQUARE", "\u00e9t\u00e9       -L"});
  EXPECT_EQ(taken.exit, 1);
  EXPECT_NE(taken.out.find("\"ETE       -L\" is there already"), std::string::npos) << taken.out;
  EXPECT_TRUE(readFile(image) == after);
  std::set<std::size_t> allowed;
  for (const DirectoryRecord* half : halves) {
    was.allowRecord(half->number, 0, kNameChars, allowed);
    for (std::size_t k = 0; k < kNameChars; ++k) allowed.insert(was.blockByte(half->entry.start) + 3 + k);
  }
  EXPECT_EQ(strayChanges(added, after, allowed), "");
  for (const char side : {'L', 'R'}) {
    const std::vector<std::uint8_t> codes = akaiCodes(std::string("ETE       -") + side);
    const DirectoryRecord* half = halves[side == 'L' ? 0 : 1];
    for (std::size_t k = 0; k < kNameChars; ++k) {
      EXPECT_EQ(after[was.directoryByte(static_cast<std::size_t>(half->number) * kRecordBytes + k)], codes[k]) << k;
      EXPECT_EQ(after[was.blockByte(half->entry.start) + 3 + k], codes[k]) << k;
    }
  }

  const CapturedRun deleted = run({"--stereo", "--delete", "\u00e9t\u00e9"});
  ASSERT_EQ(deleted.exit, 0) << deleted.out << deleted.err;
  EXPECT_NE(deleted.out.find("2 file(s) deleted"), std::string::npos) << deleted.out;
  const std::vector<std::uint8_t> gone = readFile(image);
  allowed.clear();
  for (const DirectoryRecord* half : halves) {
    was.allowRecord(half->number, 0, kRecordBytes, allowed);
    for (const int b : was.chain(*half)) {
      for (const std::size_t at : was.mapBytes(b)) allowed.insert(at);
    }
  }
  EXPECT_EQ(strayChanges(after, gone, allowed), "");
  const Places now(gone, 'A', "S3 BEFORE DD");
  EXPECT_EQ(now.directory.files.size() + 2, was.directory.files.size());
  EXPECT_NE(now.record("SQUARE"), nullptr);
  EXPECT_EQ(testing::runTool({"-i", image, "--volume", "A/S3 BEFORE DD", "--check"}, {dir.path().string(), nullptr, ""}).exit, 0);
}

// What cannot be done is refused with its reason before anything is written.
TEST(HardDiskWorkRefused, LeavesTheImageAsItWas) {
  struct Refused {
    const char* image;
    std::vector<std::string> job;
    int exit;
    const char* says;
  };
  const Refused cases[] = {
      // A name that is not there is an error, even beside one that is; a prefix is no name.
      {"s1000_hd_2parts", {"--volume", "A/S1 VOL ONE", "--delete", "SINE", "NOSUCH"}, 1, "File not found"},
      {"s1000_hd_2parts", {"--volume", "A/S1 VOL ONE", "--delete", "LONG"}, 1, "File not found"},
      {"s1000_hd_2parts", {"--volume", "A/S1 VOL ONE", "--rename", "SINE", "RAMP"}, 1, "\"RAMP\" is there already"},
      {"s1000_hd_2parts", {"--volume", "A/S1 VOL ONE", "--rename", "NOSUCH", "OTHER"}, 1, "File not found"},
      // A volume's label is its name, by which --volume finds it.
      {"s1000_hd_2parts", {"--volume", "A/S1 VOL ONE", "--label", "S1 VOL TWO"}, 1, "A/S1 VOL TWO has that name already"},
      {"s1000_hd_2parts", {"--volume", "A/S1 VOL ONE", "--label", "   "}, 1, "needs a character"},
      {"s3000_cd", {"--volume", "A/CD VOLUME", "--delete", "SINE"}, 1, "CD3000 volume, which is only read"},
      {"s3000_cd", {"--volume", "A/CD VOLUME", "--rename", "SINE", "OTHER"}, 1, "CD3000 volume, which is only read"},
      {"s3000_cd", {"--volume", "A/CD VOLUME", "--label", "OTHER"}, 1, "CD3000 volume, which is only read"},
      {"s900_hd", {"--volume", "A/S9 VOL ONE", "--label", "s9 vol two"}, 1, "A/S9 VOL TWO has that name already"},
      // Ten characters of the label are kept, which are another volume's name.
      {"s900_hd", {"--volume", "A/S9 VOL ONE", "--label", "S9 VOL TWOS"}, 1, "A/S9 VOL TWO has that name already"},
      {"s900_hd", {"--volume", "A/S9 VOL ONE", "--format", "s900", "EMPTY"}, 1, "an S900 volume is not formatted"},
      {"s1000_hd_2parts", {"--delete", "SINE"}, 2, "choose one with --volume"},
  };
  TempDir dir;
  for (const Refused& c : cases) {
    SCOPED_TRACE(std::string(c.image) + " " + c.job.back());
    const std::string image = dir.file("disk.img");
    std::filesystem::copy_file(testing::testHardDisk(c.image), image, std::filesystem::copy_options::overwrite_existing);
    std::vector<std::string> args{"-i", image};
    args.insert(args.end(), c.job.begin(), c.job.end());
    const CapturedRun refused = testing::runTool(args, {dir.path().string(), nullptr, ""});
    EXPECT_EQ(refused.exit, c.exit);
    EXPECT_NE((refused.out + refused.err).find(c.says), std::string::npos) << refused.out << refused.err;
    EXPECT_TRUE(readFile(image) == readFile(testing::testHardDisk(c.image)));
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
      EXPECT_NE(e.path().filename().string()[0], '.') << "left behind: " << e.path();
    }
  }
}

// A new label or file name is refused where it is another volume's or file's name in small
// letters: --volume and a file's name take a capital for its small letter, and the other would
// no longer be found by its own name. An S900 disk keeps ASCII as written, small letters too.
TEST(HardDiskWorkRefused, ANameThatIsAnothersInOtherCase) {
  struct Case {
    const char* what;
    std::size_t from;     // where the name made small is looked for
    std::string name;
    std::vector<std::string> job;
    const char* says;
  };
  const Case cases[] = {
      {"a label", 0, "S9 VOL TWO", {"--volume", "A/S9 VOL ONE", "--label", "S9 VOL TWO"}, "A/s9 vol two has that name already"},
      {"a file's new name", 4 * kHardDiskBlockBytes, "RAMP      ", {"--volume", "A/S9 VOL ONE", "--rename", "SINE", "RAMP"},
       "A file named \"RAMP\" is there already"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string image = dir.file("disk.img");
    std::vector<std::uint8_t> bytes = readFile(testing::testHardDisk("s900_hd"));
    const auto from = bytes.begin() + static_cast<std::ptrdiff_t>(c.from);
    const auto at = std::search(from, from + 0x600, c.name.begin(), c.name.end());
    ASSERT_NE(at, from + 0x600);
    std::transform(at, at + 10, at, [](std::uint8_t ch) { return static_cast<std::uint8_t>(std::tolower(ch)); });
    testing::writeFile(image, bytes);
    std::vector<std::string> args{"-i", image};
    args.insert(args.end(), c.job.begin(), c.job.end());
    const CapturedRun refused = testing::runTool(args, {dir.path().string(), nullptr, ""});
    EXPECT_EQ(refused.exit, 1);
    EXPECT_NE((refused.out + refused.err).find(c.says), std::string::npos) << refused.out << refused.err;
    EXPECT_TRUE(readFile(image) == bytes);
  }
}

}  // namespace
}  // namespace tovix
