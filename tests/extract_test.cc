// --extract DIR and --add FILE... as whole runs: every fixture volume extracted and built again
// from its files gives the same files, the PC names are safe and unique, pairs of alike halves
// become one stereo file, the bad cases lose nothing, and the progress line shows only where it
// belongs.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "support/akai_disk.h"
#include "support/captured_run.h"
#include "support/folder_contents.h"
#include "support/simulated_floppy.h"
#include "support/temp_dir.h"
#include "support/tool_process.h"

namespace tovix {
namespace {

namespace fs = std::filesystem;
using testing::AkaiDisk;
using testing::CapturedRun;
using testing::FolderContents;
using testing::folderContents;
using testing::readFile;
using testing::RunSetting;
using testing::TempDir;
using testing::writeFile;
using Bytes = std::vector<std::uint8_t>;

// Takes the bare image name, as in Fixture::image, and gives the path of the .img file in the
// folder the macro TOVIX_TEST_IMAGES names. The tests read these images and write to copies or new
// files in a temporary folder.
std::string fixture(const std::string& name) { return std::string(TOVIX_TEST_IMAGES) + "/" + name + ".img"; }

// One whole run of the tool on images or folders, with no floppy set. errTerminal stands for
// standard error being a terminal, which the progress line depends on; it is off unless a test
// asks for it.
CapturedRun run(const TempDir& dir, const std::vector<std::string>& args, bool errTerminal = false) {
  RunSetting setting;
  setting.folder = dir.path().string();
  setting.errTerminal = errTerminal;
  return testing::runTool(args, setting);
}

// Takes the map by value, so the caller's own contents keep their listing. Erasing a name that is
// not there does nothing, so a folder without volume.txt passes through unchanged.
FolderContents withoutListing(FolderContents files) {
  files.erase("volume.txt");
  return files;
}

// One volume of the round trips. kind and density go to --format and --density as they stand, so
// they must be words the command line takes; the second character of kind also picks the disk kind
// in the header test.
struct Fixture {
  const char* image;
  const char* kind;
  const char* density;
  // A stereo pair that becomes one PC file counts once here.
  std::size_t files;  // PC files of the extract, the listing left out
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Fixture.
// Without it a failing case would be shown as the raw bytes of the struct, pointers included.
void PrintTo(const Fixture& f, std::ostream* out) { *out << f.image; }

// Holds no state: each test makes its own temporary folder, so the fixtures can run in any order.
class ExtractAndAdd : public ::testing::TestWithParam<Fixture> {};

// Extracts the fixture, builds a new volume from those PC files, extracts that one too and
// compares the two folders. What the first extract got wrong in the same way as the second is not
// seen here; the header test looks at the volumes themselves.
TEST_P(ExtractAndAdd, GiveTheSameFilesByteForByte) {
  const Fixture& f = GetParam();
  TempDir dir;
  const std::string first = dir.file("first");
  const std::string copy = dir.file("copy.img");
  const std::string second = dir.file("second");

  const CapturedRun extracted = run(dir, {"-i", fixture(f.image), "--extract", first});
  ASSERT_EQ(extracted.exit, 0) << extracted.out << extracted.err;
  const FolderContents files = withoutListing(folderContents(first));
  EXPECT_EQ(files.size(), f.files);
  // The listing is counted among the files written, hence the one more: three samples give "4
  // file(s) written".
  EXPECT_EQ(extracted.out, "\n" + std::to_string(f.files + 1) + " file(s) written, 0 failed\n");

  // copy.img does not exist yet, so this run has to create it at the given density. The folder
  // still holds volume.txt, which --add must pass over; for the empty fixtures it is all the
  // folder holds, and the run must still end with 0.
  const CapturedRun added =
      run(dir, {"-i", copy, "--density", f.density, "--format", f.kind, "COPY", "--add", first});
  ASSERT_EQ(added.exit, 0) << added.out << added.err;
  ASSERT_EQ(run(dir, {"-i", copy, "--extract", second}).exit, 0);

  const FolderContents again = withoutListing(folderContents(second));
  // Equal counts, together with each first name being found again below, mean the two sets of
  // names are the same, with nothing added.
  ASSERT_EQ(again.size(), files.size());
  for (const auto& [name, bytes] : files) {
    SCOPED_TRACE(name);
    ASSERT_EQ(again.count(name), 1u);
    EXPECT_TRUE(testing::sameBytes(again.at(name), bytes));
  }
}

// The sample files of an image by their stored names: the header of each, as long as its
// type byte makes it (60 bytes on the S900, 150 for type 73h, 192 for F3h).
std::map<std::string, Bytes> sampleHeaders(const Bytes& image, int kind) {
  std::map<std::string, Bytes> headers;
  // The number of directory entries looked at: 510 on an S3000 volume, 64 on the other two kinds.
  const int slots = kind == testing::kS3000 ? 510 : 64;
  for (int slot = 0; slot < slots; ++slot) {
    const testing::StoredFile file = testing::storedFile(image, kind, slot);
    const std::uint8_t type = file.record[16];
    // Leaves out programs, entries without a file and any other type byte, so that only types
    // whose header length is known below are compared.
    if (type != 0x53 && type != 0x73 && type != 0xF3) continue;
    const std::size_t length = kind == testing::kS900 ? 60 : type == 0x73 ? 150 : 192;
    // The key is the first 12 bytes of the record. An S900 name has 10 characters, so there the
    // key takes in the two bytes behind it, and the copy must match in those as well. Two samples
    // of one name would share an entry, the later slot winning.
    headers[std::string(file.record.begin(), file.record.begin() + 12)] =
        Bytes(file.bytes.begin(), file.bytes.begin() + static_cast<std::ptrdiff_t>(std::min(length, file.bytes.size())));
  }
  return headers;
}

// A whole-disk copy through the PC plays every sample as it played: the export carries the
// sample's header and the add starts from it, so that loop modes, play start, loop times and a
// one-shot come back byte for byte (a compressed S900 sample comes back plain, its header as it
// was; an S1000-type header on an S3000 volume comes back in its first 150 bytes).
TEST_P(ExtractAndAdd, GiveTheSameSampleHeaders) {
  // Goes the same way as the byte for byte test, but reads the two images directly instead of
  // extracting again, so a header field that the export loses or the add resets shows up even
  // where the sound is the same.
  const Fixture& f = GetParam();
  TempDir dir;
  const std::string folder = dir.file("pc");
  const std::string copy = dir.file("copy.img");
  ASSERT_EQ(run(dir, {"-i", fixture(f.image), "--extract", folder}).exit, 0);
  const CapturedRun added = run(dir, {"-i", copy, "--density", f.density, "--format", f.kind, "COPY", "--add", folder});
  ASSERT_EQ(added.exit, 0) << added.out << added.err;

  // The second character tells the kinds apart: '9' in "s900", '1' in "s1000", and '3' in "s3000"
  // by being neither.
  const int kind = f.kind[1] == '9' ? testing::kS900 : f.kind[1] == '1' ? testing::kS1000 : testing::kS3000;
  const std::map<std::string, Bytes> before = sampleHeaders(readFile(fixture(f.image)), kind);
  const std::map<std::string, Bytes> after = sampleHeaders(readFile(copy), kind);
  ASSERT_EQ(after.size(), before.size());
  for (const auto& [name, header] : before) {
    SCOPED_TRACE(name);
    ASSERT_EQ(after.count(name), 1u);
    const Bytes& again = after.at(name);
    // The copy's header may be the longer one: a 150-byte header from an S3000 volume can come
    // back as 192 bytes. The size is asserted first because the slice below would otherwise run
    // past the end.
    ASSERT_GE(again.size(), header.size());
    EXPECT_TRUE(testing::sameBytes(Bytes(again.begin(), again.begin() + static_cast<std::ptrdiff_t>(header.size())), header));
  }
}

// Each fixture runs through both tests. The last argument names the cases after their images;
// GoogleTest takes only letters, digits and underscores there, and each name must be unique, so a
// new image name has to keep to that.
INSTANTIATE_TEST_SUITE_P(
    EveryFixture, ExtractAndAdd,
    ::testing::Values(Fixture{"s900_dd_empty", "s900", "dd", 0}, Fixture{"s900_dd_compressed", "s900", "dd", 2},
                      Fixture{"s1000_dd_empty", "s1000", "dd", 0}, Fixture{"s1000_hd_3samples", "s1000", "hd", 3},
                      Fixture{"s1000_hd_loops", "s1000", "hd", 2}, Fixture{"s1000_hd_stereo", "s1000", "hd", 1},
                      Fixture{"s3000_dd_empty", "s3000", "dd", 0}, Fixture{"s3000_dd_70samples", "s3000", "dd", 70},
                      Fixture{"s3000_hd_3samples", "s3000", "hd", 3}, Fixture{"s3000_hd_70samples", "s3000", "hd", 70},
                      Fixture{"s3000_hd_loops", "s3000", "hd", 2}, Fixture{"s3000_hd_stereo", "s3000", "hd", 1}),
    [](const ::testing::TestParamInfo<Fixture>& info) { return std::string(info.param.image); });

// Each file holds one byte of its own, so a name given to the wrong file fails just as a wrong
// name does.
TEST(Extract, PcNamesAreSafeAndUnique) {
  AkaiDisk disk(testing::kS900);
  // The lengths are given where a name holds NULs, since a string made from the literal alone
  // would end at the first one.
  const std::vector<std::pair<std::string, Bytes>> files = {
      {"A/B", {1}}, {"A_B", {2}}, {"a_b", {3}}, {".HIDDEN", {4}}, {std::string("\x01\x7F\xE9X", 4), {5}}, {"", {6}},
      // A NUL within an S900 name is a control byte; the zeros after one end it.
      {std::string("SI\0E2K", 6), {8}}, {std::string("PAD\0\0\0\0\0\0\0", 10), {9}}};
  for (std::size_t i = 0; i < files.size(); ++i) {
    // Blocks 5 to 12, one for each file; the file added after the loop lies apart in block 20.
    disk.addFile(static_cast<int>(i), files[i].first, 'P', files[i].second, {5 + static_cast<int>(i)});
  }
  disk.addFile(8, "CR", '\n', {7}, {20});  // a type byte that is no letter
  TempDir dir;
  writeFile(dir.file("disk.img"), disk.image());
  const CapturedRun extracted = run(dir, {"-i", dir.file("disk.img"), "--extract", dir.file("out")});
  EXPECT_EQ(extracted.exit, 0) << extracted.out << extracted.err;

  // Names are settled in slot order and compared without regard to case: "A/B" becomes A_B, the
  // real "A_B" then has to be A_B~2, and "a_b" becomes a_b~3, since a PC folder may treat the last
  // two as one name. A leading dot becomes '_' and so does an empty name. The type letter is the
  // extension, '_' when it is no letter. Comparing the whole map also catches a file too many.
  FolderContents expected{{"A_B.P", {1}}, {"A_B~2.P", {2}}, {"a_b~3.P", {3}}, {"_HIDDEN.P", {4}},
                          {"___X.P", {5}}, {"_.P", {6}},     {"CR._", {7}},      {"SI_E2K.P", {8}}, {"PAD.P", {9}}};
  EXPECT_EQ(withoutListing(folderContents(dir.file("out"))), expected);
}

// A run with no job prints the listing on standard output; the text written by --extract must be
// that output to the byte.
TEST(Extract, ListingBesideTheFilesIsTheScreenListing) {
  TempDir dir;
  const CapturedRun listing = run(dir, {"-i", fixture("s3000_hd_70samples")});
  ASSERT_EQ(run(dir, {"-i", fixture("s3000_hd_70samples"), "--extract", dir.file("out")}).exit, 0);
  EXPECT_EQ(testing::readText(dir.file("out/volume.txt")), listing.out);
}

// The halves of a pair are one stereo file when they differ in their names alone; otherwise each
// is a file of its own, so that nothing either holds is lost.
TEST(Extract, PairsOfAlikeHalvesAreOneStereoFile) {
  struct Case {
    const char* what;
    // The left half always has 100 frames, so 90 here makes the two headers and lengths differ.
    std::size_t rightFrames;
    bool rightFirst;
    std::vector<std::string> files;
  };
  const Case cases[] = {{"alike", 100, false, {"DRUM.wav"}},
                        {"alike, the right half first", 100, true, {"DRUM.wav"}},
                        {"of two lengths", 90, false, {"DRUM      -L.wav", "DRUM      -R.wav"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AkaiDisk disk(testing::kS1000);
    const auto half = [](std::size_t frames) {
      return testing::sampleFile(150, 138, 22050, testing::le16(testing::testSamples(frames)));
    };
    // Only the slots change places, the blocks stay. The pair must be found whichever half the
    // directory names first.
    disk.addFile(c.rightFirst ? 1 : 0, "DRUM      -L", 0x73, half(100), {17});
    disk.addFile(c.rightFirst ? 0 : 1, "DRUM      -R", 0x73, half(c.rightFrames), {18});
    TempDir dir;
    writeFile(dir.file("disk.img"), disk.image());
    ASSERT_EQ(run(dir, {"-i", dir.file("disk.img"), "--extract", dir.file("out")}).exit, 0);
    const FolderContents out = withoutListing(folderContents(dir.file("out")));
    std::vector<std::string> names;
    for (const auto& [name, bytes] : out) names.push_back(name);
    EXPECT_EQ(names, c.files);
    for (const auto& [name, bytes] : out) {
      ASSERT_GE(bytes.size(), 44u);
      // Bytes 22 and 23 of a WAV header are the channel count, low byte first. One file for the
      // pair must have two channels, and each file of a split pair one.
      EXPECT_EQ(bytes[22], c.files.size() == 1 ? 2 : 1) << name << ": channels";
    }
  }
}

// Every bad case of a run over many files: what was there before stays, byte for byte.
TEST(ManyFiles, BadCasesLoseNothing) {
  // Bytes that no run here would write, so any replacement shows in the comparison.
  const Bytes precious = {'k', 'e', 'e', 'p'};
  // 300000 mono frames are 600000 bytes; with the 150-byte S1000 header that is 600150 bytes, or
  // 587 blocks of 1024.
  const auto bigWav = [] { return testing::wav16(22050, std::vector<std::int16_t>(300000, 1000)); };
  struct Case {
    const char* what;
    // Runs before the folder is recorded, so all it lays down counts as what must stay.
    std::function<void(const std::string&)> make;  // in the folder of the run
    std::vector<std::string> args;
    int exit;
    std::string out;
    std::string err;
    // Left null where the unchanged files and the output say enough.
    std::function<void(const std::string&)> check;  // beyond what did not change
  };
  // The comparison with the earlier contents looks only at names that were there before, so a
  // leftover working file would slip through it. rfind at position 0 tests for the prefix, and the
  // walk goes into subfolders such as out.
  const auto noTemporaryFiles = [](const std::string& folder) {
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
      EXPECT_EQ(entry.path().filename().string().rfind(".tovix-", 0), std::string::npos) << entry.path();
    }
  };
  const Case cases[] = {
      {"a file in DIR already exists",
       [&](const std::string& w) {
         // One name taken fails that file alone: the listing and the other two samples are the 3
         // written.
         fs::create_directory(w + "/out");
         writeFile(w + "/out/NOISE.wav", precious);
       },
       {"-i", fixture("s1000_hd_3samples"), "--extract", "out"}, 1,
       "\nout/NOISE.wav exists already!\n3 file(s) written, 1 failed\n",
       "tovix: out/NOISE.wav: it exists (--force replaces it)\n",
       [](const std::string& w) {
         EXPECT_TRUE(fs::exists(w + "/out/SINE440.wav"));
         EXPECT_TRUE(fs::exists(w + "/out/RAMP.wav"));
       }},
      {"DIR is a file", [&](const std::string& w) { writeFile(w + "/out", precious); },
       {"-i", fixture("s1000_hd_3samples"), "--extract", "out"}, 1, "\nError creating out\n",
       "tovix: out: Not a directory\n", nullptr},
      {"the image is a file of DIR, --force",
       [](const std::string& w) {
         // The image holds a sample KICK, so its PC file would be the very image being read.
         // --force must not reach that far; the one file written is the listing.
         fs::create_directory(w + "/out");
         writeFile(w + "/out/KICK.wav", testing::kickImage());
       },
       {"-i", "out/KICK.wav", "--force", "--extract", "out"}, 1,
       "\nError creating out/KICK.wav\n1 file(s) written, 1 failed\n",
       "tovix: out/KICK.wav: it is a file this run reads or writes\n", nullptr},
      {"one damaged sample among good ones",
       [](const std::string& w) {
         Bytes image = readFile(fixture("s1000_hd_3samples"));
         // The map begins at 0x600 with two bytes a block, so block 12 is at 0x618. It is the
         // third block of NOISE, so the sample starts well and breaks off partway.
         image[0x600 + 2 * 12] = 0;  // NOISE's chain, blocks 10 on: block 12 marked free
         image[0x600 + 2 * 12 + 1] = 0;
         writeFile(w + "/disk.img", image);
       },
       {"-i", "disk.img", "--extract", "out"}, 1, "\nout/NOISE.wav: File is damaged!\n3 file(s) written, 1 failed\n",
       "tovix: out/NOISE.wav: File is damaged!\n",
       [](const std::string& w) {
         // No partial WAV may stay under the name, and the samples around the damaged one are
         // still written.
         EXPECT_FALSE(fs::exists(w + "/out/NOISE.wav"));
         EXPECT_TRUE(fs::exists(w + "/out/SINE440.wav"));
         EXPECT_TRUE(fs::exists(w + "/out/RAMP.wav"));
       }},
      {"names that collide",
       [](const std::string& w) {
         AkaiDisk disk(testing::kS1000);
         // One sample each, 1 and 2, to tell the files apart: a WAV of 44 header bytes and 2 data
         // bytes, whose byte 44 is the low byte of that sample. The lower slot must get the plain
         // name.
         disk.addFile(0, "KICK", 0x73, testing::sampleFile(150, 138, 22050, {1, 0}), {17});
         disk.addFile(1, "KICK", 0x73, testing::sampleFile(150, 138, 22050, {2, 0}), {18});
         writeFile(w + "/disk.img", disk.image());
       },
       {"-i", "disk.img", "--extract", "out"}, 0, "\n3 file(s) written, 0 failed\n", "",
       [](const std::string& w) {
         const Bytes first = testing::withoutTrailingChunks(readFile(w + "/out/KICK.wav"));
         const Bytes second = testing::withoutTrailingChunks(readFile(w + "/out/KICK~2.wav"));
         ASSERT_EQ(first.size(), 46u);
         ASSERT_EQ(second.size(), 46u);
         EXPECT_EQ(first[44], 1);
         EXPECT_EQ(second[44], 2);
       }},
      {"--add of files that do not fit",
       [&](const std::string& w) {
         // The two need 1174 blocks, 378 more than are free, which is the 387072 bytes of the
         // message. The first would fit alone, yet the image must stay as it was: room is judged
         // for all files together.
         writeFile(w + "/disk.img", readFile(fixture("s1000_dd_empty")));
         for (const char* name : {"a.wav", "b.wav"}) writeFile(w + "/" + name, bigWav());
       },
       // 587 blocks each, 796 free.
       {"-i", "disk.img", "--add", "a.wav", "b.wav"}, 1, "\nNot enough room on disk: 387072 bytes more needed!\n",
       "", nullptr},
      {"--add of more files than free entries",
       [](const std::string& w) {
         AkaiDisk disk(testing::kS1000);
         // Fills 63 of the 64 entries with one block each, so one is free for three files and two
         // are lacking.
         for (int slot = 0; slot < 63; ++slot) disk.addFile(slot, "S" + std::to_string(slot), 0x73, {0}, {17 + slot});
         writeFile(w + "/disk.img", disk.image());
         for (const char* name : {"a.wav", "b.wav", "c.wav"}) writeFile(w + "/" + name, testing::wav16(22050, {1, 2}));
       },
       {"-i", "disk.img", "--add", "a.wav", "b.wav", "c.wav"}, 1, "\nToo many samples on disk: 2 more entries needed!\n",
       "", nullptr},
      {"--format and --add that do not fit keep the old volume",
       [&](const std::string& w) {
         // Three files need 1761 blocks and the message counts 166 too few, so it is the room of
         // the new S1000 volume that is measured. The format shows its full line of 80 marks, but
         // the old S3000 volume must still be in the image afterwards.
         writeFile(w + "/disk.img", readFile(fixture("s3000_hd_3samples")));
         for (const char* name : {"a.wav", "b.wav", "c.wav"}) writeFile(w + "/" + name, bigWav());
       },
       {"-i", "disk.img", "--format", "s1000", "NEW", "--add", "a.wav", "b.wav", "c.wav"}, 1,
       "\nFormatting drive A: as Akai S1000 \"NEW\"\n" + std::string(79, '_') + "\r" + [] {
         std::string marks;
         for (int i = 0; i < 80; ++i) marks += "\u25A0";
         return marks;
       }() + "\nNot enough room on disk: 169984 bytes more needed!\n",
       "", nullptr},
      {"a file that is not a sound file",
       [&](const std::string& w) {
         writeFile(w + "/disk.img", testing::kickImage());
         // The good file comes first on the command line, so adding file by file would already
         // have changed the image when notes.txt is refused.
         writeFile(w + "/good.wav", testing::wav16(22050, {1, 2, 3}));
         writeFile(w + "/notes.txt", precious);
       },
       {"-i", "disk.img", "--add", "good.wav", "notes.txt"}, 1, "\nError reading notes.txt!\n",
       "tovix: notes.txt: Format not recognised.\n", nullptr},
      {"two files that give one name",
       [&](const std::string& w) {
         writeFile(w + "/disk.img", testing::kickImage());
         fs::create_directory(w + "/a");
         // Sample names are in capitals and carry no extension, so both files come to SNARE, one
         // of them found through its folder. The clash stops the run before the image changes.
         writeFile(w + "/a/Snare.wav", testing::wav16(22050, {1, 2, 3}));
         writeFile(w + "/SNARE.aif", testing::wav16(22050, {1, 2, 3}));
       },
       {"-i", "disk.img", "--add", "a", "SNARE.aif"}, 1, "\nTwo files would be the sample \"SNARE\"!\n",
       "tovix: a/Snare.wav and SNARE.aif give one sample name\n", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string work = dir.path().string();
    // Must come before the contents are recorded; otherwise the files it makes would not be among
    // those checked.
    c.make(work);
    const FolderContents before = folderContents(work);
    RunSetting setting;
    setting.folder = work;
    // The arguments are relative, which keeps the expected messages free of the temporary path.
    // The process goes back to "/" right after the run, so it does not stand in a folder that
    // TempDir is about to remove.
    fs::current_path(work);
    const CapturedRun result = testing::runTool(c.args, setting);
    fs::current_path("/");
    EXPECT_EQ(result.exit, c.exit) << result.err;
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(result.err, c.err);
    const FolderContents after = folderContents(work);
    // New files are allowed here, since some cases write part of their output; the case's own
    // check looks at those.
    for (const auto& [name, bytes] : before) {
      ASSERT_EQ(after.count(name), 1u) << name;
      EXPECT_EQ(after.at(name), bytes) << name;
    }
    noTemporaryFiles(work);
    // Calling an empty std::function throws, hence the test.
    if (c.check) c.check(work);
  }
}

// A folder the user may not write: every file fails and the folder stays empty.
TEST(ManyFiles, FolderThatCannotBeWrittenIsLeftEmpty) {
  // Root may write to a folder whatever its permissions say, so the run needs another user; where
  // the tests cannot switch to one, there is nothing to show.
  if (const std::string why = testing::whyCannotRunAs(testing::kNobody); !why.empty()) GTEST_SKIP() << why;
  TempDir dir;
  const std::string work = dir.file("work");
  fs::create_directory(work);
  // The other user must be able to enter the folder and reach the image, so that out is the one
  // place that refuses.
  fs::permissions(work, fs::perms::all);
  writeFile(work + "/disk.img", testing::kickImage());
  fs::create_directory(work + "/out");
  // Mode 0754 with the last bit set too, that is 0755: others may list and enter the folder but
  // create nothing in it.
  fs::permissions(work + "/out", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                     fs::perms::others_read | fs::perms::others_exec);
  // A process of its own, because the user is a property of the whole process and the tests must
  // keep theirs.
  const testing::ProcessRun result =
      testing::runToolProcess({"-i", "disk.img", "--extract", "out"}, work, testing::kNobody);
  EXPECT_EQ(result.exit, 1);
  // The listing and the sample fail each on its own, so the run goes on after the first error and
  // counts both.
  EXPECT_EQ(result.out, "\nError creating out/volume.txt\nError creating out/KICK.wav\n0 file(s) written, 2 failed\n");
  EXPECT_TRUE(folderContents(work + "/out").empty());
}

TEST(ManyFiles, ForceReplacesWhatIsThere) {
  TempDir dir;
  fs::create_directory(dir.file("out"));
  writeFile(dir.file("out/KICK.wav"), {'o', 'l', 'd'});
  writeFile(dir.file("disk.img"), testing::kickImage());
  // This run is refused KICK.wav but writes volume.txt, so the forced run that follows has two
  // files to replace.
  EXPECT_EQ(run(dir, {"-i", dir.file("disk.img"), "--extract", dir.file("out")}).exit, 1);
  EXPECT_EQ(run(dir, {"-i", dir.file("disk.img"), "--force", "--extract", dir.file("out")}).exit, 0);
  // 44 header bytes and 2000 of sample data, where the old file had three bytes.
  EXPECT_EQ(testing::withoutTrailingChunks(readFile(dir.file("out/KICK.wav"))).size(), 2044u);
}

// The progress line: on standard error when it is a terminal, in the screen form only; a job
// of one file draws it on a floppy only, where it takes a while.
TEST(ProgressLine, ShowsBlocksDoneOfTotalWhereItBelongs) {
  const std::string image = fixture("s1000_hd_3samples");  // 5 + 44 + 3 blocks
  struct Case {
    const char* what;
    std::vector<std::string> args;
    bool terminal;
    bool drawn;
  };
  const Case cases[] = {
      {"extract on a terminal", {"-i", image, "--extract", "out"}, true, true},
      {"extract, standard error a file", {"-i", image, "--extract", "out"}, false, false},
      {"extract in the log form", {"-i", image, "--extract", "out", "/L"}, true, false},
      {"extract in the JSON form", {"--json", "-i", image, "--extract", "out"}, true, false},
      {"a single export from an image", {"-i", image, "NOISE", "noise.wav"}, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    std::vector<std::string> args = c.args;
    // Only the output names get the temporary folder; the other arguments pass as they are.
    for (std::string& a : args) {
      if (a == "out" || a == "noise.wav") a = dir.file(a);
    }
    const CapturedRun result = run(dir, args, c.terminal);
    EXPECT_EQ(result.exit, 0);
    if (c.drawn) {
      // The count moves on after each sample: 5, then 5 + 44, then 3 more. Each state starts with
      // a carriage return and overwrites the one before; at the end 16 blanks, the length of " 52
      // of 52 blocks", wipe the line.
      EXPECT_EQ(result.err, "\r 0 of 52 blocks\r 5 of 52 blocks\r 49 of 52 blocks\r 52 of 52 blocks\r" +
                                std::string(16, ' ') + "\r");
    } else {
      EXPECT_EQ(result.err, "");
    }
    // Whether drawn or not, the line must never get into standard output or the log, which may be
    // kept or read by other programs.
    EXPECT_EQ(result.out.find("blocks"), std::string::npos);
    EXPECT_EQ(result.log.find("blocks"), std::string::npos);
  }
}

// The counterpart of the undrawn image export above: the same sample, but with no -i, so that it
// is read from the drive. The total is the 44 blocks of NOISE, not the 52 of all samples.
TEST(ProgressLine, SingleExportOnAFloppyCountsItsBlocks) {
  testing::SimulatedFloppy floppy(testing::DiskKind::AkaiHigh);
  floppy.insert(testing::DiskKind::AkaiHigh, readFile(fixture("s1000_hd_3samples")));
  TempDir dir;
  RunSetting setting;
  setting.folder = dir.path().string();
  setting.floppy = &floppy;
  setting.errTerminal = true;
  const CapturedRun result = testing::runTool({"NOISE", dir.file("noise.wav")}, setting);
  EXPECT_EQ(result.exit, 0) << result.err;
  // Only the start and the end of the line are fixed, as the steps between depend on how the reads
  // are grouped. rfind at position 0 asks that nothing be printed before the first count.
  EXPECT_EQ(result.err.rfind("\r 0 of 44 blocks", 0), 0u) << result.err;
  EXPECT_NE(result.err.find("\r 44 of 44 blocks\r" + std::string(16, ' ') + "\r"), std::string::npos) << result.err;
}

}  // namespace
}  // namespace tovix
