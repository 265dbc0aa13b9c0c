// --add FILE... as whole runs: the samples are named after their files, a folder gives its
// sound files in name order, a stereo file gives a pair, a sample of the same name is replaced
// and gives its room back, --format makes the volume new, and the whole batch goes to the disk
// in one commit: a fault at any write leaves the image as it was.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "floppy/image_drive.h"
#include "support/akai_disk.h"
#include "support/captured_run.h"
#include "support/faulty_drive.h"
#include "support/json_value.h"
#include "support/temp_dir.h"
#include "support/tool_process.h"

namespace tovix {
namespace {

namespace fs = std::filesystem;
using testing::CapturedRun;
using testing::JsonValue;
using testing::readFile;
using testing::RunSetting;
using testing::TempDir;
using testing::writeFile;
using Bytes = std::vector<std::uint8_t>;

// Tests copy the fixture into their own folder and run on the copy, so the fixture itself is not
// changed.
std::string fixture(const std::string& name) { return std::string(TOVIX_TEST_IMAGES) + "/" + name + ".img"; }

// Runs the tool with the test's folder as its setting. Tests that count or cut writes pass a
// drive; the others leave it null.
CapturedRun run(const TempDir& dir, const std::vector<std::string>& args, Drive* drive = nullptr) {
  RunSetting setting;
  setting.folder = dir.path().string();
  setting.drive = drive;
  return testing::runTool(args, setting);
}

// The files the JSON outcome of a run names.
std::vector<std::string> filesWritten(const CapturedRun& result) {
  std::string error;
  const std::optional<JsonValue> doc = testing::parseJson(result.out, error);
  std::vector<std::string> files;
  // Output that is no JSON fails the test here, with the output shown. A missing outcome or file
  // list only gives an empty result, which the caller's comparison then catches.
  if (!doc) {
    ADD_FAILURE() << error << "\n" << result.out;
    return files;
  }
  const JsonValue* outcome = doc->find("outcome");
  const JsonValue* list = outcome != nullptr ? outcome->find("files") : nullptr;
  if (list == nullptr) return files;
  for (const JsonValue& item : list->items) files.push_back(item.text);
  return files;
}

// The names of the listing's files, in slot order.
std::vector<std::string> listedNames(const TempDir& dir, const std::string& image) {
  std::vector<std::string> names;
  std::string error;
  // The listing comes from a second run on the image, so it shows what reached the file and not
  // what the adding run claimed.
  const std::optional<JsonValue> doc = testing::parseJson(run(dir, {"--json", "-i", image}).out, error);
  if (!doc || doc->find("volume") == nullptr) return names;
  for (const JsonValue& file : doc->find("volume")->find("files")->items) names.push_back(file.find("name")->text);
  return names;
}

// A two-channel 16-bit PCM WAV of these frames, left sample first.
Bytes stereoWav(int fs, const std::vector<std::int16_t>& interleaved) {
  // wav16 lays out the header and the samples; only the header fields that depend on the channel
  // count are patched below. The sample bytes and their total size are the same for either count.
  Bytes mono = testing::wav16(fs, interleaved);
  const auto put = [&](std::size_t at, std::uint32_t value, int width) {
    // WAV header fields are little-endian, so the low byte goes first.
    for (int i = 0; i < width; ++i) mono[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
  };
  put(22, 2, 2);                                 // channels
  // Two channels of 2 bytes make 4 bytes a frame: 44100 frames a second give 176400, stored as 10
  // B1 02 00.
  put(28, static_cast<std::uint32_t>(fs * 4), 4);  // bytes a second
  put(32, 4, 2);                                 // bytes a frame
  return mono;
}

TEST(Add, SamplesAreNamedAfterTheirFiles) {
  struct Case {
    const char* image;
    std::string file;
    std::string name;
  };
  const Case cases[] = {
      {"s1000_dd_empty", "kick drum long name.wav", "KICK DRUM LO"},
      {"s3000_dd_empty", "Snare_1.final.WAV", "SNARE 1.FINA"},
      {"s900_dd_empty", "kick drum long name.wav", "kick drum"},  // S900: ASCII, 10 characters
      {"s3000_dd_empty", "noext", "NOEXT"},
      // Letters with accents, in UTF-8 or Latin-1, become the nearest Akai characters before the
      // cut; a character with none stays what it was, a blank for each of its bytes.
      {"s1000_dd_empty", "Ärger.wav", "ARGER"},
      {"s3000_dd_empty", "Crème brûlée.wav", "CREME BRULEE"},
      {"s3000_dd_empty", "Straße Ølund.wav", "STRASSE OLUN"},
      {"s1000_dd_empty", "Łódź Œuvre.wav", "LODZ OEUVRE"},
      {"s1000_dd_empty", "\xC4rger.wav", "ARGER"},
      {"s3000_dd_empty", "€uro.wav", "   URO"},
      {"s900_dd_empty", "Crème brûlée.wav", "Creme brul"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    TempDir dir;
    writeFile(dir.file("disk.img"), readFile(fixture(c.image)));
    writeFile(dir.file(c.file), testing::wav16(22050, {1, 2, 3}));
    const CapturedRun added = run(dir, {"--json", "-i", dir.file("disk.img"), "--add", dir.file(c.file)});
    EXPECT_EQ(added.exit, 0) << added.out << added.err;
    EXPECT_EQ(filesWritten(added), std::vector<std::string>{c.name});
  }
}

TEST(Add, FolderGivesItsSoundFilesInNameOrder) {
  TempDir dir;
  writeFile(dir.file("disk.img"), readFile(fixture("s1000_dd_empty")));
  fs::create_directories(dir.file("in/sub"));
  for (const char* name : {"b.wav", "a.WAV", "c.aiff", "sub/d.wav", ".hidden.wav"}) {
    writeFile(dir.file("in/") + name, testing::wav16(22050, {1, 2, 3}));
  }
  writeFile(dir.file("in/volume.txt"), {'x'});
  writeFile(dir.file("in/PROGRAM.sfz"), {'x'});  // the SFZ an extract writes beside its raw program
  const CapturedRun added = run(dir, {"-i", dir.file("disk.img"), "--add", dir.file("in")});
  EXPECT_EQ(added.exit, 0) << added.out << added.err;
  EXPECT_EQ(added.out, "\n3 sample(s) written\n");
  EXPECT_EQ(listedNames(dir, dir.file("disk.img")),
            (std::vector<std::string>{"A           ", "B           ", "C           "}));
}

// A folder that cannot be read fails naming it, and nothing is written; one without sound files
// gives none, as the extract of an empty volume leaves it. Run as a user whom permissions stop.
TEST(Add, FolderThatCannotBeReadFails) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run as another user";
  struct Case {
    std::string what;
    fs::perms perms;  // of the folder, which holds a sound file
    int exit;
    std::string out;
    std::string err;
  };
  const Case cases[] = {
      {"no permissions", fs::perms::none, 1, "\nError reading in!\n", "tovix: in: Permission denied\n"},
      // Its names can be read, its files not.
      {"read but not searched", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read, 1,
       "\nError reading in/a.wav!\n", "tovix: in/a.wav: Permission denied\n"},
      {"readable", fs::perms::all, 0, "\n1 sample(s) written\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string work = dir.file("work");
    fs::create_directories(work + "/in");
    fs::permissions(work, fs::perms::all);
    writeFile(work + "/disk.img", testing::kickImage());
    fs::permissions(work + "/disk.img", fs::perms::all);
    writeFile(work + "/in/a.wav", testing::wav16(22050, {1, 2, 3}));
    fs::permissions(work + "/in", c.perms);
    const testing::ProcessRun added = testing::runToolProcess({"-i", "disk.img", "--add", "in"}, work, testing::kNobody);
    fs::permissions(work + "/in", fs::perms::all);
    EXPECT_EQ(added.exit, c.exit);
    EXPECT_EQ(added.out, c.out);
    EXPECT_EQ(added.err, c.err);
    if (c.exit != 0) {
      EXPECT_EQ(readFile(work + "/disk.img"), testing::kickImage());
    }
  }
  TempDir dir;
  writeFile(dir.file("disk.img"), testing::kickImage());
  fs::create_directory(dir.file("empty"));
  const CapturedRun empty = run(dir, {"-i", dir.file("disk.img"), "--add", dir.file("empty")});
  EXPECT_EQ(empty.exit, 0);
  EXPECT_EQ(empty.out, "\n0 sample(s) written\n");
}

TEST(Add, StereoFileBecomesAPair) {
  TempDir dir;
  writeFile(dir.file("disk.img"), readFile(fixture("s3000_dd_empty")));
  writeFile(dir.file("Pad.wav"), stereoWav(44100, {1, -1, 2, -2, 3, -3}));
  const CapturedRun added = run(dir, {"--json", "-i", dir.file("disk.img"), "--add", dir.file("Pad.wav")});
  EXPECT_EQ(added.exit, 0) << added.out << added.err;
  EXPECT_EQ(filesWritten(added), (std::vector<std::string>{"PAD       -L", "PAD       -R"}));
  writeFile(dir.file("Âme.wav"), stereoWav(44100, {1, -1}));
  const CapturedRun accented = run(dir, {"--json", "-i", dir.file("disk.img"), "--add", dir.file("Âme.wav")});
  EXPECT_EQ(filesWritten(accented), (std::vector<std::string>{"AME       -L", "AME       -R"}));
}

// Files read past what the run holds in memory are set aside and come back for the write: every
// sample, of a mono file, both halves of a stereo one and the sample an SFZ file plays, comes
// out as it went in, whether it was held in memory or not.
TEST(Add, SamplesOfManyFilesComeOutAsTheyWentIn) {
  TempDir dir;
  const std::string image = dir.file("disk.img");
  struct Sound {
    std::string file;
    std::vector<std::int16_t> samples;  // interleaved for a stereo file
    bool stereo;
  };
  // 400000 samples in memory, then 160000, 50000 and 20000 beyond what it holds there.
  const Sound sounds[] = {
      {"A.wav", testing::testSamples(400000, 1), false},
      {"B.wav", testing::testSamples(160000, 2), true},
      {"C.wav", testing::testSamples(50000, 3), false},
      {"E.wav", testing::testSamples(20000, 4), false},
  };
  for (const Sound& sound : sounds) {
    writeFile(dir.file(sound.file), sound.stereo ? stereoWav(44100, sound.samples) : testing::wav16(44100, sound.samples));
  }
  writeFile(dir.file("D.sfz"), Bytes{'<', 'r', 'e', 'g', 'i', 'o', 'n', '>', ' ', 's', 'a', 'm', 'p', 'l', 'e', '=',
                                     'E', '.', 'w', 'a', 'v', '\n'});
  const CapturedRun added = run(dir, {"-i", image, "--format", "s3000", "MANY", "--add", dir.file("A.wav"),
                                      dir.file("B.wav"), dir.file("C.wav"), dir.file("D.sfz")});
  ASSERT_EQ(added.exit, 0) << added.out << added.err;

  struct Exported {
    std::string name;
    std::size_t sound;
    int half;  // -1 for a mono file, else the channel of the stereo one
  };
  const Exported exported[] = {{"A", 0, -1}, {"B         -L", 1, 0}, {"B         -R", 1, 1}, {"C", 2, -1}, {"E", 3, -1}};
  for (const Exported& e : exported) {
    SCOPED_TRACE(e.name);
    const std::vector<std::int16_t>& all = sounds[e.sound].samples;
    std::vector<std::int16_t> expected;
    for (std::size_t i = e.half < 0 ? 0 : static_cast<std::size_t>(e.half); i < all.size(); i += e.half < 0 ? 1 : 2) {
      expected.push_back(all[i]);
    }
    const std::string out = dir.file("out.wav");
    ASSERT_EQ(run(dir, {"-i", image, e.name, out}).exit, 0);
    EXPECT_TRUE(testing::sameBytes(testing::withoutTrailingChunks(readFile(out)), testing::exportedWav(44100, expected)));
  }
}

// A disk with room for one more sample of a size: adding the one of that name again fits, since
// it takes the place of the old one.
TEST(Add, ReplacedSampleGivesItsRoomBack) {
  TempDir dir;
  const std::string image = dir.file("disk.img");
  writeFile(image, readFile(fixture("s1000_dd_empty")));
  const std::vector<std::int16_t> samples(190000, 5);  // 372 blocks of the 796
  for (const char* name : {"ONE.wav", "TWO.wav", "THREE.wav"}) writeFile(dir.file(name), testing::wav16(22050, samples));
  ASSERT_EQ(run(dir, {"-i", image, "--add", dir.file("ONE.wav"), dir.file("TWO.wav")}).exit, 0);
  const Bytes full = readFile(image);
  EXPECT_EQ(run(dir, {"-i", image, "--add", dir.file("THREE.wav")}).out,
            "\nNot enough room on disk: 327680 bytes more needed!\n");
  EXPECT_EQ(readFile(image), full);
  const CapturedRun again = run(dir, {"-i", image, "--add", dir.file("TWO.wav"), dir.file("ONE.wav")});
  EXPECT_EQ(again.exit, 0) << again.out;
  EXPECT_EQ(listedNames(dir, image), (std::vector<std::string>{"ONE         ", "TWO         "}));
}

// A file takes one block for each 1024 bytes begun: a set that fills the free room exactly
// fits, and one more frame asks for one more block.
TEST(Add, SetThatFillsTheFreeRoomExactlyFits) {
  struct Case {
    const char* image;
    int header;
    long extraFrames;
    std::string out;
  };
  const Case cases[] = {
      {"s1000_dd_empty", 150, 0, "\n2 sample(s) written\n"},
      {"s1000_dd_empty", 150, 1, "\nNot enough room on disk: 1024 bytes more needed!\n"},
      {"s3000_dd_empty", 192, 0, "\n2 sample(s) written\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.image) + " and " + std::to_string(c.extraFrames) + " frame(s) more");
    TempDir dir;
    const std::string image = dir.file("disk.img");
    writeFile(image, readFile(fixture(c.image)));
    std::string error;
    const std::optional<JsonValue> listed = testing::parseJson(run(dir, {"--json", "-i", image}).out, error);
    ASSERT_TRUE(listed) << error;
    const long freeBlocks = static_cast<long>(listed->find("volume")->find("free_bytes")->number) / 1024;
    // One sample of a single block, the other of all the blocks left.
    const long oneBlock = (1024 - c.header) / 2;
    const long rest = ((freeBlocks - 1) * 1024 - c.header) / 2 + c.extraFrames;
    writeFile(dir.file("a.wav"), testing::wav16(22050, std::vector<std::int16_t>(static_cast<std::size_t>(oneBlock), 1)));
    writeFile(dir.file("b.wav"), testing::wav16(22050, std::vector<std::int16_t>(static_cast<std::size_t>(rest), 2)));
    const Bytes before = readFile(image);
    const CapturedRun added = run(dir, {"-i", image, "--add", dir.file("a.wav"), dir.file("b.wav")});
    EXPECT_EQ(added.out, c.out) << added.err;
    if (c.extraFrames > 0) {
      EXPECT_EQ(readFile(image), before);
    } else {
      EXPECT_EQ(run(dir, {"--check", "-i", image}).out, "Volume is consistent\n");
    }
  }
}

TEST(Add, WithFormatMakesANewDiskOrNone) {
  TempDir dir;
  writeFile(dir.file("kick.wav"), testing::wav16(22050, {1, 2, 3}));
  // 1800000 bytes of samples, more than the 1638400 that even 1600 blocks hold, so no density has
  // room.
  writeFile(dir.file("big.wav"), testing::wav16(22050, std::vector<std::int16_t>(900000, 7)));
  const std::string image = dir.file("new.img");
  const CapturedRun refused = run(dir, {"-i", image, "--format", "s3000", "NEW", "--add", dir.file("big.wav")});
  EXPECT_EQ(refused.exit, 1);
  // The refusal has to come before the image is created, not leave an empty volume behind.
  EXPECT_FALSE(fs::exists(image));

  const CapturedRun made = run(dir, {"-i", image, "--density", "dd", "--format", "S900", "NEW", "--add", dir.file("kick.wav")});
  EXPECT_EQ(made.exit, 0) << made.out << made.err;
  // 800 blocks of 1024 bytes, the size of a double-density disk.
  EXPECT_EQ(fs::file_size(image), 819200u);
  // An S900 name is listed with 10 characters, in the case of the file name.
  EXPECT_EQ(listedNames(dir, image), std::vector<std::string>{"kick      "});
}

// A volume another tool filled from the first file block of its kind to the last block goes
// onto a volume this tool formats, through --extract and --add: files start where the other
// tool starts them, so the same files take the same room.
TEST(Add, VolumeAnotherToolFilledFitsOntoANewOne) {
  struct Case {
    int kind;
    const char* option;
    int dens;
    int first;   // the first file block
    int header;
  };
  const Case cases[] = {
      {testing::kS1000, "s1000", 10, 5, 150},
      {testing::kS1000, "s1000", 5, 4, 150},
      {testing::kS3000, "s3000", 10, 17, 192},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.option) + (c.dens == 10 ? " HD" : " DD"));
    testing::AkaiDisk full(c.kind, c.dens, "FULL");
    const int blocks = 160 * c.dens;
    const int split = c.first + 300;
    int slot = 0;
    for (const auto& [from, to] : {std::pair{c.first, split}, std::pair{split, blocks}}) {
      std::vector<int> chain;
      for (int b = from; b < to; ++b) chain.push_back(b);
      const std::size_t frames = (chain.size() * 1024 - static_cast<std::size_t>(c.header)) / 2;
      const Bytes bytes = testing::sampleFile(c.header, 138, 22050, testing::le16(testing::testSamples(frames)));
      full.addFile(slot, slot == 0 ? "ONE" : "TWO", c.kind == testing::kS1000 ? 0x73 : 0xF3, bytes, chain);
      ++slot;
    }
    TempDir dir;
    writeFile(dir.file("full.img"), full.image());
    ASSERT_EQ(run(dir, {"-i", dir.file("full.img"), "--extract", dir.file("out")}).exit, 0);
    const std::string density = c.dens == 10 ? "hd" : "dd";
    const CapturedRun copied = run(dir, {"--json", "-i", dir.file("new.img"), "--density", density, "--format", c.option,
                                         "COPY", "--add", dir.file("out")});
    EXPECT_EQ(copied.exit, 0) << copied.out << copied.err;
    std::string error;
    const std::optional<JsonValue> listed = testing::parseJson(run(dir, {"--json", "-i", dir.file("new.img")}).out, error);
    ASSERT_TRUE(listed) << error;
    EXPECT_EQ(listed->find("volume")->find("free_bytes")->number, 0);
    EXPECT_EQ(listedNames(dir, dir.file("new.img")), (std::vector<std::string>{"ONE         ", "TWO         "}));
  }
}

// The samples reach the image with one flush; a write or the flush failing at any point leaves
// the image as it was.
TEST(Add, GoesToTheDiskInOneCommit) {
  TempDir dir;
  const std::string image = dir.file("disk.img");
  const Bytes before = testing::kickImage();
  for (const char* name : {"a.wav", "b.wav", "c.wav"}) {
    writeFile(dir.file(name), testing::wav16(22050, testing::testSamples(1500)));
  }
  const std::vector<std::string> args = {"-i", image, "--add", dir.file("a.wav"), dir.file("b.wav"), dir.file("c.wav")};
  writeFile(image, before);
  // A first run without faults counts the writes, so the loop below follows the tool when its
  // number of writes changes.
  int writes = 0;
  {
    ImageDrive drive(image, DriveAccess::Write);
    testing::FaultyDrive counted(drive);
    ASSERT_EQ(run(dir, args, &counted).exit, 0);
    EXPECT_EQ(counted.flushes(), 1);
    writes = counted.writes();
  }
  const Bytes after = readFile(image);
  // If the run changed nothing, finding the old bytes after a fault would prove nothing.
  ASSERT_NE(after, before);
  // One point for each write and a last one for the flush: with 7 writes, points 1 to 7 cut a
  // write and point 8 cuts the flush.
  for (int point = 1; point <= writes + 1; ++point) {
    SCOPED_TRACE("power cut at write " + std::to_string(point));
    // Every point starts from the same image, whatever the last one left.
    writeFile(image, before);
    {
      ImageDrive drive(image, DriveAccess::Write);
      testing::FaultyDrive faulty(drive);
      if (point <= writes) {
        faulty.cutPowerAtWrite(point);
      } else {
        faulty.cutPowerAtFlush();
      }
      EXPECT_EQ(run(dir, args, &faulty).exit, 1);
    }
    // Compared byte for byte, so a block of a new sample left in free space would fail too.
    EXPECT_EQ(readFile(image), before);
  }
}

// Runs started together on one image, as `xargs -P` starts them: each add loads what the one
// before it left, so none is lost, and each extract sees a whole volume.
TEST(ManyFiles, RunsStartedTogetherOnOneImageAllLand) {
  TempDir dir;
  const std::string image = dir.file("disk.img");
  writeFile(image, testing::kickImage());
  std::vector<pid_t> runs;
  // All twelve runs are started before any is waited for, so adds and extracts can overlap. Each
  // has output files of its own.
  for (int k = 0; k < 6; ++k) {
    const std::string n = std::to_string(k);
    writeFile(dir.file("S" + n + ".wav"), testing::wav16(22050, testing::testSamples(3000, static_cast<unsigned>(k))));
    runs.push_back(testing::startTool({"-i", image, "--add", dir.file("S" + n + ".wav")}, dir.path().string(),
                                      dir.file(n + ".out"), dir.file(n + ".err")));
    runs.push_back(testing::startTool({"-i", image, "--extract", dir.file("x" + n)}, dir.path().string(),
                                      dir.file(n + "x.out"), dir.file(n + "x.err")));
  }
  for (const pid_t pid : runs) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    // A run ended by a signal fails here as well, since WIFEXITED is then false.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  std::vector<std::string> names = listedNames(dir, image);
  // The order in which the adds get their turn is not fixed, so the slots are not either; only the
  // set of names is checked.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"KICK        ", "S0          ", "S1          ", "S2          ",
                                             "S3          ", "S4          ", "S5          "}));
  // KICK is in the image from the start, so each extract must find it however many adds came
  // before.
  for (int k = 0; k < 6; ++k) EXPECT_TRUE(fs::exists(dir.file("x" + std::to_string(k) + "/KICK.wav")));
}

TEST(ManyFiles, CommandLinesThatCannotBeUsed) {
  struct Case {
    std::vector<std::string> args;
    std::string why;
  };
  const Case cases[] = {
      {{"-i", "d.img", "--add"}, "option --add needs sound files or folders"},
      {{"-i", "d.img", "--extract"}, "option --extract needs a folder"},
      {{"-i", "d.img", "--format", "s2000", "X", "--add", "a.wav"}, "option --format needs s900, s1000 or s3000 and a label"},
      {{"-i", "d.img", "--format", "s1000"}, "option --format needs s900, s1000 or s3000 and a label"},
      {{"-i", "d.img", "--extract", "out", "--add", "a.wav"}, "--extract takes no --add or --format"},
      {{"-i", "d.img", "--force", "--add", "a.wav"}, "--force goes with --extract or --copy-to only"},
      {{"-i", "d.img", "--add", "a.wav", "--", "/W", "a.wav", "A"},
       "--extract, --add and --format take a drive letter and /L, but no job of their own"},
      {{"-i", "d.img", "--check", "--extract", "out"}, "--check stands alone: it takes a drive letter but no job"},
      {{"--json", "-i", "d.img", "/L"}, "--json and /L are two forms of the output: give one"},
      {{"--json", "-i", "d.img", "--extract", "out", "X"}, "--json needs a job: the command line names none"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    TempDir dir;
    const CapturedRun result = run(dir, c.args);
    EXPECT_EQ(result.exit, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "tovix: " + c.why + " (tovix /? shows the usage)\n");
    EXPECT_FALSE(result.logExists);
  }
}

TEST(ManyFiles, AddTakesTheDriveAndLogOfTheDosForm) {
  TempDir dir;
  writeFile(dir.file("disk.img"), testing::kickImage());
  writeFile(dir.file("a.wav"), testing::wav16(22050, {1, 2, 3}));
  // What follows -- is read in the DOS form: here a drive letter and /L.
  const CapturedRun added = run(dir, {"-i", dir.file("disk.img"), "--add", dir.file("a.wav"), "--", "B:", "/L"});
  EXPECT_EQ(added.exit, 0) << added.err;
  // With /L the result goes to the log, its lines ended by CR LF, and standard output stays empty.
  EXPECT_EQ(added.out, "");
  EXPECT_EQ(added.log, "** Samples Copied **\r\n");
}

}  // namespace
}  // namespace tovix
