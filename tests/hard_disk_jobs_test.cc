// The tool's own jobs on the hard disks and CD image another tool wrote: the disk listing (its
// JSON form held against that tool's listings), the volume --volume names, the exports of every
// sample that tool exported, and the jobs that are refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/captured_run.h"
#include "support/hard_disk_listing.h"
#include "support/json_value.h"
#include "support/raw_cd.h"
#include "support/akai_disk.h"
#include "support/temp_dir.h"

namespace tovix {
namespace {

using testing::trimmed;
using testing::CapturedRun;
using testing::HardDiskListing;
using testing::JsonValue;
using testing::ListedPartition;
using testing::ListedVolume;
using testing::readFile;
using testing::runIn;
using testing::TempDir;
using testing::testData;

JsonValue jsonOf(const CapturedRun& run) {
  std::string error;
  const std::optional<JsonValue> doc = testing::parseJson(run.out, error);
  EXPECT_TRUE(doc.has_value()) << error << "\n" << run.out;
  return doc.value_or(JsonValue{});
}

const JsonValue& member(const JsonValue& value, const std::string& key) {
  static const JsonValue kNone;
  const JsonValue* found = value.find(key);
  EXPECT_NE(found, nullptr) << key;
  return found != nullptr ? *found : kNone;
}

// The files of a listing's JSON against the other tool's list of that volume.
void expectFiles(const JsonValue& files, const ListedVolume& listed) {
  ASSERT_EQ(files.items.size(), listed.files.size());
  for (std::size_t i = 0; i < files.items.size(); ++i) {
    const JsonValue& file = files.items[i];
    SCOPED_TRACE(listed.files[i].name);
    EXPECT_EQ(member(file, "slot").number + 1, listed.files[i].number);
    EXPECT_EQ(trimmed(member(file, "name").text), listed.files[i].name);
    EXPECT_EQ(member(file, "length").number, listed.files[i].size);
    EXPECT_EQ(member(file, "start").number, listed.files[i].start);
  }
}

const char* const kImages[] = {"s1000_hd_2parts", "s3000_cd", "s900_hd", "s3000_hd_dd"};

// Partitions, their sizes and free bytes, the volumes with their numbers, names and kinds, and
// every file with its size and first block; the direct-to-disk area is no partition of the
// sampler's. The listing of each volume chosen with --volume holds the same files.
TEST(HardDiskJobs, EveryImageListsAsTheOtherToolListsIt) {
  for (const char* image : kImages) {
    SCOPED_TRACE(image);
    TempDir dir;
    const HardDiskListing listing = testing::readHardDiskListing(testData(std::string("hd/") + image + ".dir.txt"));
    const CapturedRun disk = runIn(dir, {"-i", testing::testHardDisk(image), "--json"});
    ASSERT_EQ(disk.exit, 0) << disk.err;
    const JsonValue doc = jsonOf(disk);
    const JsonValue& partitions = member(member(doc, "disk"), "partitions");
    std::vector<const ListedPartition*> listed;
    for (const ListedPartition& p : listing.partitions) {
      if (p.letter != "DD") listed.push_back(&p);
    }
    ASSERT_EQ(partitions.items.size(), listed.size());
    for (std::size_t k = 0; k < listed.size(); ++k) {
      const JsonValue& p = partitions.items[k];
      const ListedPartition& want = *listed[k];
      SCOPED_TRACE(want.letter);
      EXPECT_EQ(member(p, "letter").text, want.letter);
      EXPECT_EQ(member(p, "blocks").number, want.blocks);
      EXPECT_EQ(member(p, "free_bytes").number, want.freeBlocks * 8192.0);
      const JsonValue& volumes = member(p, "volumes");
      ASSERT_EQ(volumes.items.size(), want.volumes.size());
      for (std::size_t v = 0; v < want.volumes.size(); ++v) {
        const ListedVolume& volume = want.volumes[v];
        SCOPED_TRACE(volume.name);
        EXPECT_EQ(member(volumes.items[v], "number").number, volume.number);
        EXPECT_EQ(member(volumes.items[v], "name").text, volume.name);
        EXPECT_EQ(member(volumes.items[v], "kind").text, volume.type);
        expectFiles(member(volumes.items[v], "files"), volume);
        const CapturedRun one = runIn(dir, {"-i", testing::testHardDisk(image), "--json", "--volume", want.letter + "/" + volume.name});
        ASSERT_EQ(one.exit, 0) << one.err;
        const JsonValue chosen = jsonOf(one);
        EXPECT_EQ(member(member(chosen, "volume"), "label").text, volume.name);
        expectFiles(member(member(chosen, "volume"), "files"), volume);
      }
    }
  }
}

// Byte for byte as the other tool exported them: the fragmented LONGFRAG, a sample in the
// second partition, the CD's, the compressed S900 sample, and the one in front of the
// direct-to-disk area.
TEST(HardDiskJobs, EveryExportComesOutAsTheOtherToolWroteIt) {
  struct Case {
    const char* image;
    const char* volume;
    const char* name;
    const char* wav;
  };
  const Case cases[] = {
      {"s1000_hd_2parts", "A/S1 VOL ONE", "LONGFRAG", "s1000_hd_2parts__LONGFRAG.wav"},
      {"s1000_hd_2parts", "B/S1 PART B", "SQUARE", "s1000_hd_2parts__SQUARE.wav"},
      {"s3000_cd", "CD VOLUME", "SINE", "s3000_cd__SINE.wav"},
      {"s3000_cd", "A/CD VOLUME", "TRI", "s3000_cd__TRI.wav"},
      {"s900_hd", "S9 VOL ONE", "TRI", "s900_hd__TRI.S9C.wav"},
      {"s900_hd", "S9 VOL ONE", "RAMP", "s900_hd__RAMP.wav"},
      {"s3000_hd_dd", "S3 BEFORE DD", "SQUARE", "s3000_hd_dd__SQUARE.wav"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.wav);
    TempDir dir;
    const std::string out = dir.file("out.wav");
    const CapturedRun exported = runIn(dir, {"-i", testing::testHardDisk(c.image), "--volume", c.volume, c.name, out});
    ASSERT_EQ(exported.exit, 0) << exported.out << exported.err;
    EXPECT_EQ(readFile(out), readFile(testData(std::string("hd/") + c.wav)));
  }
}

// The partition letter in either case, or left out: then the one partition that answers the name
// gives the volume; the whole name before a name it begins; a volume that is not there, or a
// name two partitions answer, a usage error that names the volumes.
TEST(HardDiskJobs, VolumeIsChosenAsAFileIsFound) {
  struct Case {
    const char* image;
    const char* volume;
    const char* label;  // empty: no such volume
  };
  const Case cases[] = {
      {"s1000_hd_2parts", "A/S1 VOL TWO", "S1 VOL TWO"},
      {"s1000_hd_2parts", "b/s1 part b", "S1 PART B"},
      {"s1000_hd_2parts", "A/S1 VOL", "S1 VOL ONE"},
      {"s1000_hd_2parts", "S1 VOL ONE", "S1 VOL ONE"},  // two partitions, the name in one
      {"s1000_hd_2parts", "s1 part", "S1 PART B"},
      {"s1000_hd_2parts", "S1", ""},  // both partitions begin with it: not guessed
      {"s1000_hd_2parts", "C/S1 VOL ONE", ""},
      {"s1000_hd_2parts", "A/S1 PART B", ""},
      {"s900_hd", "S9 VOL TWO", "S9 VOL TWO"},
      {"s900_hd", "A/S9", "S9 VOL ONE"},
      {"s3000_cd", "cd", "CD VOLUME"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.volume);
    TempDir dir;
    const CapturedRun listed = runIn(dir, {"-i", testing::testHardDisk(c.image), "--json", "--volume", c.volume});
    if (*c.label == 0) {
      EXPECT_EQ(listed.exit, 2);
      EXPECT_NE(listed.err.find("the disk holds A/"), std::string::npos) << listed.err;
      continue;
    }
    ASSERT_EQ(listed.exit, 0) << listed.err;
    EXPECT_EQ(member(member(jsonOf(listed), "volume"), "label").text, c.label);
  }
  // One whole name in two partitions is not guessed between, even with the letter left out.
  TempDir dir;
  const std::string disk = dir.file("twice.hda");
  ASSERT_EQ(runIn(dir, {"-i", disk, "--format", "s1000", "TWICE", "--size", "100M"}).exit, 0);
  ASSERT_EQ(runIn(dir, {"-i", disk, "--volume", "B/TWICE", "--add", testData("sine440.wav")}).exit, 0);
  const CapturedRun twice = runIn(dir, {"-i", disk, "--json", "--volume", "TWICE"});
  EXPECT_EQ(twice.exit, 2);
  EXPECT_NE(twice.err.find("A/TWICE, B/TWICE"), std::string::npos) << twice.err;
}

// A name without its letter that volumes of two partitions answer is told as such, with the
// volumes it answers, whatever job it was given to.
TEST(HardDiskJobs, ANameTwoPartitionsAnswerSaysWhichTheyAre) {
  TempDir dir;
  const std::string image = dir.file("disk.img");
  const std::string floppy = dir.file("floppy.img");
  std::filesystem::copy_file(std::string(TOVIX_TEST_IMAGES) + "/s1000_hd_3samples.img", floppy);
  const std::string says = "S1 answers volumes of more than one partition (A/S1 VOL ONE, B/S1 PART B): "
                           "put the letter of its partition before the name";
  const std::vector<std::vector<std::string>> runs = {
      {"-i", image, "--volume", "S1"},
      {"-i", image, "--volume", "S1", "/W", testData("sine440.wav"), "NEW"},
      {"-i", image, "--volume", "S1", "--add", testData("sine440.wav")},
      {"-i", floppy, "--to-volume", "S1", "--copy-to", image, "RAMP"},
  };
  for (const std::vector<std::string>& args : runs) {
    SCOPED_TRACE(args.back());
    std::filesystem::copy_file(testing::testHardDisk("s1000_hd_2parts"), image, std::filesystem::copy_options::overwrite_existing);
    const CapturedRun refused = runIn(dir, args);
    EXPECT_EQ(refused.exit, 2) << refused.out;
    EXPECT_NE(refused.err.find(says), std::string::npos) << refused.err;
    EXPECT_EQ(readFile(image), readFile(testing::testHardDisk("s1000_hd_2parts")));
  }
}

// A job that works in one volume asks for --volume and names the volumes (a usage error); with
// one, a job that would write is refused and the image stays as it was.
TEST(HardDiskJobs, JobsOfOneVolumeAskForItAndWritesAreRefused) {
  TempDir dir;
  const std::string wav = testData("hd/s1000_hd_2parts__SQUARE.wav");
  struct Case {
    std::vector<std::string> args;
    int exit;
    const char* says;  // on standard error
  };
  const std::string image = dir.file("disk.img");
  const Case cases[] = {
      {{"SINE", dir.file("x.wav")}, 2, "the job works in one volume"},
      {{"/W", wav, "NEW"}, 2, "the job works in one volume"},
      {{"--add", wav}, 2, "the job works in one volume"},
      {{"/F", "NEW"}, 2, "the job works in one volume"},
      {{"--volume", "A/S1 VOL ONE", "/F9", "NEW"}, 1, "formatted as an S1000 or S3000 volume only"},
      {{"--volume", "A/S1 VOL ONE", "--format", "s900", "NEW"}, 1, "formatted as an S1000 or S3000 volume only"},
      {{"--volume", "A/S1 VOL ONE", "--convert", dir.file("floppy.img")}, 1, "only read"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.front() + " " + c.args.back());
    std::filesystem::copy_file(testing::testHardDisk("s1000_hd_2parts"), image, std::filesystem::copy_options::overwrite_existing);
    std::vector<std::string> args{"-i", image};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const CapturedRun refused = runIn(dir, args);
    EXPECT_EQ(refused.exit, c.exit) << refused.out;
    EXPECT_NE(refused.err.find(c.says), std::string::npos) << refused.err;
    if (c.exit == 2) {
      EXPECT_NE(refused.out.find("A/S1 VOL ONE, A/S1 VOL TWO, B/S1 PART B"), std::string::npos) << refused.out;
    }
    EXPECT_EQ(readFile(image), readFile(testing::testHardDisk("s1000_hd_2parts")));
    EXPECT_FALSE(std::filesystem::exists(dir.file("x.wav")));
    EXPECT_FALSE(std::filesystem::exists(dir.file("floppy.img")));
  }
}

// A floppy image holds one volume and no partitions: a --volume given with it names nothing
// there, and no job goes on in the volume it holds in its place.
TEST(HardDiskJobs, VolumeOnAFloppyImageIsRefused) {
  TempDir dir;
  const std::string image = dir.file("floppy.img");
  const std::string floppy = std::string(TOVIX_TEST_IMAGES) + "/s1000_hd_3samples.img";
  const std::vector<std::vector<std::string>> jobs = {
      {},
      {"RAMP", dir.file("x.wav")},
      {"/W", testData("sine440.wav"), "NEW"},
      {"--add", testData("sine440.wav")},
      {"--delete", "RAMP"},
      {"--rename", "RAMP", "SLOPE"},
      {"--label", "NEW LABEL"},
      {"--format", "s3000", "EMPTIED"},
      {"--extract", dir.file("out")},
      {"--check"},
  };
  for (const std::vector<std::string>& job : jobs) {
    SCOPED_TRACE(job.empty() ? "the listing" : job.front());
    std::filesystem::copy_file(floppy, image, std::filesystem::copy_options::overwrite_existing);
    std::vector<std::string> args{"-i", image, "--volume", "A/ORACLE S1000"};
    args.insert(args.end(), job.begin(), job.end());
    const CapturedRun refused = runIn(dir, args);
    EXPECT_EQ(refused.exit, 2) << refused.out;
    EXPECT_NE(refused.out.find("No volume A/ORACLE S1000 on this disk!"), std::string::npos) << refused.out;
    EXPECT_NE(refused.err.find("floppy.img is a floppy image, whose one volume takes no --volume"), std::string::npos)
        << refused.err;
    EXPECT_EQ(readFile(image), readFile(floppy));
    EXPECT_FALSE(std::filesystem::exists(dir.file("x.wav")));
    EXPECT_FALSE(std::filesystem::exists(dir.file("out")));
  }
}

// The log form of the disk listing, and a short image: what it holds listed, the partitions it
// lacks told on standard error.
TEST(HardDiskJobs, LogFormAndShortImage) {
  TempDir dir;
  const CapturedRun logged = runIn(dir, {"-i", testing::testHardDisk("s1000_hd_2parts"), "/L"});
  ASSERT_EQ(logged.exit, 0) << logged.err;
  EXPECT_EQ(logged.log,
            "[Disk]\r\nkind=hard_disk\r\nbytes=393216\r\npartitions=2\r\n\r\n"
            "[Partitions]\r\nA 32 180224\r\nB 16 90112\r\n\r\n"
            "[Volumes]\r\nA   1 S1000   3 S1 VOL ONE\r\nA   2 S1000   1 S1 VOL TWO\r\nB   1 S1000   1 S1 PART B\r\n");

  const std::vector<std::uint8_t> whole = readFile(testing::testHardDisk("s1000_hd_2parts"));
  const std::string image = dir.file("short.img");
  testing::writeFile(image, std::vector<std::uint8_t>(whole.begin(), whole.begin() + 32 * 8192));
  const CapturedRun shortRun = runIn(dir, {"-i", image, "--json"});
  ASSERT_EQ(shortRun.exit, 0) << shortRun.err;
  EXPECT_NE(shortRun.err.find("2 partitions declared, 1 present"), std::string::npos) << shortRun.err;
  const JsonValue doc = jsonOf(shortRun);
  const JsonValue& partitions = member(member(doc, "disk"), "partitions");
  ASSERT_EQ(partitions.items.size(), 1u);
  EXPECT_EQ(member(partitions.items[0], "volumes").items.size(), 2u);
}

// A disk that ends inside its last block lists the bytes it holds and says that block is cut
// short; one of whole blocks, however few, lists them as they are.
TEST(HardDiskJobs, ADiskEndingInsideItsLastBlockListsTheBytesItHolds) {
  struct Case {
    const char* what;
    std::size_t bytes;
    long blocks;
    const char* screen;  // the disk's line
  };
  const Case cases[] = {
      {"whole", 48 * 8192, 48, " Disk is an Akai S1000/S3000 hard disk, 48 blocks (393216 bytes) in 2 partitions\n"},
      {"100 bytes short", 48 * 8192 - 100, 48,
       " Disk is an Akai S1000/S3000 hard disk, 48 blocks (393116 bytes, the last block cut short) in 2 partitions\n"},
      {"one byte into its 48th block", 47 * 8192 + 1, 48,
       " Disk is an Akai S1000/S3000 hard disk, 48 blocks (385025 bytes, the last block cut short) in 2 partitions\n"},
      {"47 whole blocks", 47 * 8192, 47, " Disk is an Akai S1000/S3000 hard disk, 47 blocks (385024 bytes) in 2 partitions\n"},
  };
  const std::vector<std::uint8_t> whole = readFile(testing::testHardDisk("s1000_hd_2parts"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string image = dir.file("cut.img");
    testing::writeFile(image, std::vector<std::uint8_t>(whole.begin(), whole.begin() + static_cast<long>(c.bytes)));
    const CapturedRun screen = runIn(dir, {"-i", image});
    EXPECT_EQ(screen.exit, 0) << screen.err;
    EXPECT_NE(screen.out.find(c.screen), std::string::npos) << screen.out;
    const CapturedRun logged = runIn(dir, {"-i", image, "/L"});
    EXPECT_NE(logged.log.find("\r\nbytes=" + std::to_string(c.bytes) + "\r\n"), std::string::npos) << logged.log;
    const JsonValue doc = jsonOf(runIn(dir, {"-i", image, "--json"}));
    EXPECT_EQ(member(member(doc, "disk"), "bytes").number, static_cast<double>(c.bytes));
    EXPECT_EQ(member(member(doc, "disk"), "blocks").number, c.blocks);
  }
}

}  // namespace
}  // namespace tovix

namespace tovix {
namespace {

// --check in a volume of a hard disk walks that volume's chains through the partition's map:
// a planted fault is found in the volume that holds it, and the other volume of the partition
// stays consistent.
TEST(HardDiskJobs, CheckFindsAFaultInTheChainsOfTheVolume) {
  constexpr int kMap = 0x070A;  // the partition's map, one 16-bit entry per block
  struct Case {
    const char* fault;
    int block;
    int entry;
    const char* line;  // empty: consistent
  };
  const Case cases[] = {
      {"none", 0, -1, ""},
      {"LONGFRAG's last block links back to its first", 9, 6, "slot 1 \"LONGFRAG    \": chain loops back to block 6"},
      {"RAMP's block marked free", 7, 0, "slot 2 \"RAMP        \": block 7 is marked free"},
      {"SINE's block linked out of the partition", 5, 40, "slot 0 \"SINE        \""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    TempDir dir;
    std::vector<std::uint8_t> bytes = readFile(testing::testHardDisk("s1000_hd_2parts"));
    if (c.entry >= 0) {
      bytes[static_cast<std::size_t>(kMap + 2 * c.block)] = static_cast<std::uint8_t>(c.entry);
      bytes[static_cast<std::size_t>(kMap + 2 * c.block + 1)] = static_cast<std::uint8_t>(c.entry >> 8);
    }
    const std::string image = dir.file("disk.img");
    testing::writeFile(image, bytes);
    const CapturedRun one = runIn(dir, {"--check", "-i", image, "--volume", "A/S1 VOL ONE"});
    const CapturedRun two = runIn(dir, {"--check", "-i", image, "--volume", "A/S1 VOL TWO"});
    EXPECT_EQ(two.exit, 0) << two.out;
    if (*c.line == 0) {
      EXPECT_EQ(one.exit, 0) << one.out;
      EXPECT_EQ(one.out, "Volume is consistent\n");
      continue;
    }
    EXPECT_EQ(one.exit, 1) << one.out;
    EXPECT_NE(one.out.find(c.line), std::string::npos) << one.out;
  }
}

}  // namespace
}  // namespace tovix

namespace tovix {
namespace {

// A file whose chain runs into a block of its volume's own directory, which a write of the
// directory would go over: the volume's check says so, and an import into it is refused with
// the image as it was.
TEST(HardDiskJobs, CheckFindsAFileInItsVolumesDirectory) {
  TempDir dir;
  std::vector<std::uint8_t> bytes = readFile(testing::testHardDisk("s3000_hd_dd"));
  // The map sends the two-block S3000 directory (blocks 3, 4) on from block 3 into SQUARE's 5.
  constexpr std::size_t kDirectoryLink = 0x070A + 2 * 3;
  ASSERT_EQ(bytes[kDirectoryLink], 4);
  bytes[kDirectoryLink] = 5;
  const std::string image = dir.file("disk.img");
  testing::writeFile(image, bytes);
  const CapturedRun checked = runIn(dir, {"--check", "-i", image, "--volume", "A/S3 BEFORE DD"});
  EXPECT_EQ(checked.exit, 1) << checked.out;
  EXPECT_NE(checked.out.find("slot 0 \"SQUARE      \": block 5 holds the volume's directory"), std::string::npos) << checked.out;
  const CapturedRun imported = runIn(dir, {"-i", image, "--volume", "A/S3 BEFORE DD", "/W", testData("sine440.wav"), "NEW"});
  EXPECT_EQ(imported.exit, 1) << imported.out;
  EXPECT_NE(imported.out.find("Disk is damaged"), std::string::npos) << imported.out;
  EXPECT_TRUE(readFile(image) == bytes);
}

// --check without --volume checks the whole disk: its lines on the screen and as the JSON
// listing's problems, blocks that no file holds told but the disk still consistent.
TEST(HardDiskJobs, CheckOfTheWholeDiskTellsEachFinding) {
  constexpr int kMap = 0x070A;
  struct Case {
    const char* fault;
    int block;
    int entry;
    int exit;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"none", 0, -1, 0, {}},
      {"RAMP's block taken by LONGFRAG too", 6, 7, 1,
       {"A/S1 VOL ONE/RAMP: block 7 belongs to A/S1 VOL ONE/LONGFRAG as well",
        "partition A: 1 block is marked used but belongs to no file"}},
      {"a block marked used that no file holds", 20, 0xC000, 0,
       {"partition A: 1 block is marked used but belongs to no file"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    TempDir dir;
    std::vector<std::uint8_t> bytes = readFile(testing::testHardDisk("s1000_hd_2parts"));
    if (c.entry >= 0) {
      bytes[static_cast<std::size_t>(kMap + 2 * c.block)] = static_cast<std::uint8_t>(c.entry);
      bytes[static_cast<std::size_t>(kMap + 2 * c.block + 1)] = static_cast<std::uint8_t>(c.entry >> 8);
    }
    const std::string image = dir.file("disk.img");
    testing::writeFile(image, bytes);
    const CapturedRun screen = runIn(dir, {"--check", "-i", image});
    EXPECT_EQ(screen.exit, c.exit) << screen.out;
    std::string expected;
    for (const std::string& line : c.lines) expected += line + "\n";
    if (c.exit == 0) expected += "Disk is consistent\n";
    EXPECT_EQ(screen.out, expected);
    const CapturedRun json = runIn(dir, {"--check", "-i", image, "--json"});
    EXPECT_EQ(json.exit, c.exit);
    const JsonValue doc = jsonOf(json);
    std::vector<std::string> problems;
    for (const JsonValue& line : member(doc, "problems").items) problems.push_back(line.text);
    EXPECT_EQ(problems, c.lines);
  }
}

}  // namespace
}  // namespace tovix

namespace tovix {
namespace {

// The CD image as raw 2352-byte sectors, of mode 1 and of mode 2 form 1, and through a cue
// sheet beside its bin file: the same disk, the same volume, the same sample.
TEST(HardDiskJobs, RawSectorsOfACdImageReadAsItsPlainImage) {
  const std::vector<std::uint8_t> plain = readFile(testing::testHardDisk("s3000_cd"));
  const std::vector<std::uint8_t> sine = readFile(testData("hd/s3000_cd__SINE.wav"));
  for (const CdSectorForm form : {CdSectorForm::Mode1, CdSectorForm::Mode2Form1}) {
    TempDir dir;
    testing::writeFile(dir.file("cd.bin"), testing::rawCdSectors(plain, form));
    const std::string mode = form == CdSectorForm::Mode1 ? "MODE1/2352" : "MODE2/2352";
    const std::string cue = "FILE \"cd.bin\" BINARY\r\n  TRACK 01 " + mode + "\r\n    INDEX 01 00:00:00\r\n";
    testing::writeFile(dir.file("cd.cue"), std::vector<std::uint8_t>(cue.begin(), cue.end()));
    for (const char* image : {"cd.bin", "cd.cue"}) {
      SCOPED_TRACE(std::string(image) + " " + mode);
      const CapturedRun listed = runIn(dir, {"-i", dir.file(image), "--json"});
      ASSERT_EQ(listed.exit, 0) << listed.err;
      const JsonValue doc = jsonOf(listed);
      EXPECT_EQ(member(member(doc, "disk"), "kind").text, "cd");
      const JsonValue& partitions = member(member(doc, "disk"), "partitions");
      ASSERT_EQ(partitions.items.size(), 1u);
      ASSERT_EQ(member(partitions.items[0], "volumes").items.size(), 1u);
      EXPECT_EQ(member(member(partitions.items[0], "volumes").items[0], "name").text, "CD VOLUME");
      const std::string out = dir.file("sine.wav");
      const CapturedRun exported = runIn(dir, {"-i", dir.file(image), "--volume", "CD VOLUME", "SINE", out});
      ASSERT_EQ(exported.exit, 0) << exported.out << exported.err;
      EXPECT_EQ(readFile(out), sine);
    }
  }
}

}  // namespace
}  // namespace tovix

namespace tovix {
namespace {

// A damaged partition after the first is told once and left out, the others listed; a damaged
// first partition makes the disk unreadable, told once.
TEST(HardDiskJobs, DamagedPartitionIsToldOnce) {
  constexpr std::size_t kChecksum = 0xC6;
  struct Case {
    std::size_t partitionAt;
    int exit;
    std::size_t partitions;
    const char* says;
  };
  const Case cases[] = {
      {32 * 8192, 0, 1, "partition B: its header's checksum does not match its size (16 blocks)"},
      {0, 1, 0, "partition A: its header's checksum does not match its size (32 blocks)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.says);
    TempDir dir;
    std::vector<std::uint8_t> bytes = readFile(testing::testHardDisk("s1000_hd_2parts"));
    bytes[c.partitionAt + kChecksum] ^= 1;
    const std::string image = dir.file("disk.img");
    testing::writeFile(image, bytes);
    const CapturedRun listed = runIn(dir, {"-i", image, "--json"});
    EXPECT_EQ(listed.exit, c.exit) << listed.out;
    const std::size_t at = listed.err.find(c.says);
    ASSERT_NE(at, std::string::npos) << listed.err;
    EXPECT_EQ(listed.err.find(c.says, at + 1), std::string::npos) << listed.err;
    const JsonValue doc = jsonOf(listed);
    const JsonValue* disk = doc.find("disk");
    EXPECT_EQ(disk != nullptr ? disk->find("partitions")->items.size() : 0u, c.partitions);
  }
}

}  // namespace
}  // namespace tovix

namespace tovix {
namespace {

// A volume whose last file was deleted lists with 0 files in the screen and the log form, as
// the other volumes list with their counts.
TEST(HardDiskJobs, EmptyVolumeListsWithNoFiles) {
  TempDir dir;
  const std::string image = dir.file("disk.img");
  std::filesystem::copy_file(testing::testHardDisk("s1000_hd_2parts"), image);
  const CapturedRun deleted = runIn(dir, {"-i", image, "--volume", "A/S1 VOL TWO", "--delete", "NOISE"});
  ASSERT_EQ(deleted.exit, 0) << deleted.err;
  struct Case {
    std::vector<std::string> args;
    bool log;
    std::string line;
  };
  const Case cases[] = {
      {{"-i", image}, false, "     2  S1000   S1 VOL TWO      0 files\n"},
      {{"-i", image, "/L"}, true, "A   2 S1000   0 S1 VOL TWO\r\n"},
  };
  for (const Case& c : cases) {
    const CapturedRun listed = runIn(dir, c.args);
    ASSERT_EQ(listed.exit, 0) << listed.err;
    const std::string& shown = c.log ? listed.log : listed.out;
    EXPECT_NE(shown.find(c.line), std::string::npos) << shown;
    EXPECT_NE(shown.find(c.log ? "A   1 S1000   3 S1 VOL ONE\r\n" : "S1 VOL ONE      3 files\n"), std::string::npos) << shown;
  }
}

}  // namespace
}  // namespace tovix
