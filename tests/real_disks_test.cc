// Volumes another tool wrote, run as a user runs the tool on them: listings, exports compared
// with that tool's own exports, raw copies and the check; then sample files whose header
// counts more words than the file holds, and a compressed S900 sample replaced by an import.
#include <algorithm>
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "floppy/status.h"
#include "support/akai_disk.h"
#include "support/captured_run.h"
#include "support/fake_drive.h"
#include "support/temp_dir.h"

namespace tovix {
namespace {

namespace fs = std::filesystem;
using testing::testData;
using testing::testImage;
using testing::AkaiDisk;
using testing::CapturedRun;
using testing::kS1000;
using testing::kS3000;
using testing::kS900;
using testing::readFile;
using testing::runTool;
using testing::sameBytes;
using testing::TempDir;
using testing::withoutTrailingChunks;
using testing::writeFile;

using Bytes = std::vector<std::uint8_t>;


// A folder holding a copy of an image; runs on it leave their PC files there.
class Folder {
 public:
  explicit Folder(const Bytes& image) { writeFile(imagePath(), image); }
  std::string imagePath() const { return dir_.file("disk.img"); }
  std::string pcFile() const { return dir_.file("out.bin"); }
  CapturedRun run(std::vector<std::string> args, bool logForm = false) const {
    if (logForm) args.insert(args.begin(), "/L");
    args.insert(args.begin(), {"-i", imagePath()});
    return runTool(args, {dir_.path().string(), nullptr, {}});
  }
  // The files in the folder besides the image and the log.
  std::vector<std::string> others() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_.path())) {
      const std::string name = entry.path().filename().string();
      if (name != "disk.img" && name != "tovixlog.log") names.push_back(name);
    }
    return names;
  }

 private:
  TempDir dir_;
};

// Every "OUT" in `text` becomes `path`.
std::string withPath(std::string text, const std::string& path) {
  for (std::size_t at = text.find("OUT"); at != std::string::npos; at = text.find("OUT", at + path.size())) {
    text.replace(at, 3, path);
  }
  return text;
}

std::vector<std::string> withPath(std::vector<std::string> args, const std::string& path) {
  for (std::string& arg : args) arg = withPath(arg, path);
  return args;
}

// A WAV file as the export writes it: another tool's export without the chunk that follows its
// data (a copy of the sample header), and with the RIFF size that leaves.
std::string copying(const std::string& slotName) { return "\n Copying \"" + slotName + "\" to OUT"; }
std::string exported(const std::string& slotName, int fs) {
  return copying(slotName) + "\nFs=" + std::to_string(fs) + "\nFinished!\n";
}
std::string copiedRaw(const std::string& slotName) { return copying(slotName) + " (as type S)\nFinished!\n"; }
const std::string kConsistent = "Volume is consistent\n";

TEST(RealDisks, FixturesAsAUserSeesThem) {
  struct Row {
    std::string image;
    std::vector<std::string> job;  // after -i IMAGE; OUT is the PC file
    int exit;
    std::string out;  // all of standard output; for a listing, lines it shows
    std::string wav;  // the other tool's export, or the sound file the sample was made from
    int rawSlot;      // a raw copy: the slot whose bytes the PC file must hold
    int kind;
  };
  const Row rows[] = {
      {"s900_dd_compressed", {}, 0, "SINE2K      S   3060    \nSINE2KC     S   1626    \n", "", -1, kS900},
      {"s900_dd_compressed", {"SINE2KC", "OUT"}, 0, exported("SINE2KC   ", 22050), "s900_dd_compressed__SINE2KC.wav", -1, kS900},
      {"s900_dd_compressed", {"sine2k", "OUT"}, 0, exported("SINE2K    ", 22050), "s900_dd_compressed__SINE2K.wav", -1, kS900},
      {"s900_dd_compressed", {"/R", "SINE2KC", "OUT"}, 0, copiedRaw("SINE2KC   "), "", 1, kS900},
      {"s900_dd_compressed", {"--check"}, 0, kConsistent, "", -1, kS900},
      {"s1000_hd_3samples", {}, 0, "SINE440       S   4560    \nNOISE         S  44250    \nRAMP          S   2150    \n", "", -1, kS1000},
      {"s1000_hd_3samples", {"SINE440", "OUT"}, 0, exported("SINE440     ", 22050), "sine440.wav", -1, kS1000},
      {"s1000_hd_3samples", {"NOISE", "OUT"}, 0, exported("NOISE       ", 44100), "noise.wav", -1, kS1000},
      {"s1000_hd_3samples", {"RAMP", "OUT"}, 0, exported("RAMP        ", 32000), "ramp.wav", -1, kS1000},
      {"s1000_hd_3samples", {"--check"}, 0, kConsistent, "", -1, kS1000},
      {"s3000_hd_3samples", {"SINE440", "OUT"}, 0, exported("SINE440     ", 22050), "sine440.wav", -1, kS3000},
      {"s3000_hd_3samples", {"RAMP", "OUT"}, 0, exported("RAMP        ", 32000), "ramp.wav", -1, kS3000},
      {"s3000_hd_3samples", {"/R", "SQ8BIT", "OUT"}, 0, copiedRaw("SQ8BIT      "), "", 2, kS3000},
      {"s3000_hd_3samples", {"--check"}, 0, kConsistent, "", -1, kS3000},
      {"s1000_hd_loops", {"LOOPA", "OUT"}, 0, exported("LOOPA       ", 22050), "s1000_hd_loops__LOOPA.wav", -1, kS1000},
      {"s1000_hd_loops", {"LOOPB", "OUT"}, 0, exported("LOOPB       ", 22050), "s1000_hd_loops__LOOPB.wav", -1, kS1000},
      {"s1000_hd_loops", {"--check"}, 0, kConsistent, "", -1, kS1000},
      {"s3000_hd_loops", {"LOOPA", "OUT"}, 0, exported("LOOPA       ", 22050), "s3000_hd_loops__LOOPA.wav", -1, kS3000},
      {"s3000_hd_loops", {"LOOPB", "OUT"}, 0, exported("LOOPB       ", 22050), "s3000_hd_loops__LOOPB.wav", -1, kS3000},
      {"s3000_hd_loops", {"--check"}, 0, kConsistent, "", -1, kS3000},
      {"s1000_hd_stereo", {"STEREO", "OUT"}, 0, exported("STEREO    -L", 44100), "s1000_hd_stereo__STEREO-L.wav", -1, kS1000},
      {"s1000_hd_stereo", {"STEREO    -R", "OUT"}, 0, exported("STEREO    -R", 44100), "s1000_hd_stereo__STEREO-R.wav", -1, kS1000},
      {"s1000_hd_stereo", {"--check"}, 0, kConsistent, "", -1, kS1000},
      {"s3000_hd_stereo", {"STEREO    -L", "OUT"}, 0, exported("STEREO    -L", 44100), "s3000_hd_stereo__STEREO-L.wav", -1, kS3000},
      {"s3000_hd_stereo", {"STEREO    -R", "OUT"}, 0, exported("STEREO    -R", 44100), "s3000_hd_stereo__STEREO-R.wav", -1, kS3000},
      {"s3000_hd_stereo", {"--check"}, 0, kConsistent, "", -1, kS3000},
      {"s3000_hd_70samples", {}, 0, "W64           S    392    W65           S    392    ", "", -1, kS3000},
      {"s3000_hd_70samples", {"W65", "OUT"}, 0, exported("W65         ", 22050), "s3000_hd_70samples__W65.wav", -1, kS3000},
      {"s3000_hd_70samples", {"--check"}, 0, kConsistent, "", -1, kS3000},
      {"s3000_dd_70samples", {"W65", "OUT"}, 0, exported("W65         ", 22050), "s3000_dd_70samples__W65.wav", -1, kS3000},
      {"s3000_dd_70samples", {"/R", "W70", "OUT"}, 0, copiedRaw("W70         "), "", 69, kS3000},
      {"s3000_dd_70samples", {"--check"}, 0, kConsistent, "", -1, kS3000},
      {"s900_dd_empty", {}, 0, "No files found\n", "", -1, kS900},
      {"s900_dd_empty", {"--check"}, 0, kConsistent, "", -1, kS900},
      {"s1000_dd_empty", {"--check"}, 0, kConsistent, "", -1, kS1000},
      {"s3000_dd_empty", {}, 0, "No files found\n", "", -1, kS3000},
      {"s3000_dd_empty", {"--check"}, 0, kConsistent, "", -1, kS3000},
  };
  for (const Row& row : rows) {
    std::string what = row.image;
    for (const std::string& arg : row.job) what += " " + arg;
    SCOPED_TRACE(what);
    const Bytes image = readFile(testImage(row.image));
    ASSERT_FALSE(image.empty());
    Folder folder(image);
    const CapturedRun run = folder.run(withPath(row.job, folder.pcFile()));
    EXPECT_EQ(run.exit, row.exit);
    if (row.job.empty()) {
      EXPECT_NE(run.out.find(row.out), std::string::npos) << run.out;
    } else {
      EXPECT_EQ(run.out, withPath(row.out, folder.pcFile()));
    }
    if (!row.wav.empty()) {
      // The other tool's export, its header chunk too; a looped sample's export has a smpl
      // chunk after that (loops_test reads it), which the RIFF size counts.
      Bytes out = readFile(folder.pcFile());
      const Bytes theirs = readFile(testData(row.wav));
      if (row.image.find("loops") != std::string::npos && out.size() > theirs.size()) {
        EXPECT_EQ(std::string(out.begin() + static_cast<std::ptrdiff_t>(theirs.size()),
                              out.begin() + static_cast<std::ptrdiff_t>(theirs.size()) + 4), "smpl");
        out.resize(theirs.size());
        const auto riff = static_cast<std::uint32_t>(out.size() - 8);
        for (int i = 0; i < 4; ++i) out[4 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(riff >> 8 * i);
      }
      // A source WAV of the fixture has no chunk after the data: the export's are left out.
      const bool sourceFile = theirs.size() == withoutTrailingChunks(theirs).size();
      EXPECT_TRUE(sameBytes(sourceFile ? withoutTrailingChunks(out) : out, theirs));
    }
    if (row.rawSlot >= 0) {
      EXPECT_TRUE(sameBytes(readFile(folder.pcFile()), testing::storedFile(image, row.kind, row.rawSlot).bytes));
    }
    EXPECT_TRUE(sameBytes(readFile(folder.imagePath()), image)) << "a run that only reads changed the image";
  }
}

// The bytes of a sample file: a header of `header` bytes with the rate and the word count at
// their places, then `data`.
Bytes sampleFile(int kind, std::uint8_t typeByte, long counted, const Bytes& data) {
  const int header = kind == kS900 ? 60 : typeByte == 0x73 ? 150 : 192;
  Bytes file = testing::sampleFile(header, kind == kS900 ? 20 : 138, 22050, data);
  const std::size_t at = kind == kS900 ? 16 : 26;
  for (int i = 0; i < 4; ++i) file[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(counted >> 8 * i);
  return file;
}

Bytes pattern(std::size_t size) {
  Bytes bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 37 + i / 256);
  return bytes;
}

// One sample "TRUMPET" in slot 2, from block 20 on.
Bytes diskWith(int kind, std::uint8_t typeByte, const Bytes& file, bool compressed = false,
               std::optional<std::int32_t> length = std::nullopt) {
  AkaiDisk disk(kind);
  std::vector<int> chain;
  for (std::size_t b = 0; b * 1024 < file.size() || b == 0; ++b) chain.push_back(20 + static_cast<int>(b));
  disk.addFile(2, "TRUMPET", typeByte, file, chain, length);
  if (compressed) {
    // The mark: the blocks the plain packed form of the words the header counts takes.
    const std::uint32_t counted = file[16] | file[17] << 8 | file[18] << 16 | static_cast<std::uint32_t>(file[19]) << 24;
    const std::uint32_t blocks = std::max<std::uint32_t>(1, (3 * ((counted + 1) / 2) + 1023) / 1024);
    disk.record(2)[22] = static_cast<std::uint8_t>(blocks);
    disk.record(2)[23] = static_cast<std::uint8_t>(blocks >> 8);
  }
  return disk.image();
}

// An S900 image of diskWith with the compressed mark of slot 2 set to `mark`.
Bytes withMark(Bytes image, std::uint16_t mark) {
  image[2 * 24 + 22] = static_cast<std::uint8_t>(mark);
  image[2 * 24 + 23] = static_cast<std::uint8_t>(mark >> 8);
  return image;
}

// The compressed SINE2KC of the other tool's volume with its record's length changed.
Bytes compressedCutTo(std::int32_t length) {
  Bytes image = readFile(testImage("s900_dd_compressed"));
  for (int i = 0; i < 3; ++i) image[24 + 17 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(length >> 8 * i);
  return image;
}

// A header that counts more words than the file holds makes the file damaged: the export
// leaves no PC file and the check names it. One that counts as many as it holds is sound.
TEST(RealDisks, SampleHeaderCountingMoreWordsThanTheFileHolds) {
  struct Case {
    std::string what;
    Bytes image;
    std::string slotName;
    bool rateShown;     // the export read the first block and began the WAV before it stopped
    std::string check;  // the check's line; empty: the sample is sound
  };
  const std::string trumpet = "slot 2 \"TRUMPET     \": ";
  const Bytes zeroByte = {0x00};  // a stream of two groups of code 0: 20 samples
  const Case cases[] = {
      {"S900, 1000 cells, 2000 words counted", diskWith(kS900, 0x53, sampleFile(kS900, 0x53, 2000, pattern(3000))),
       "TRUMPET   ", true, ""},
      {"S900, 1000 cells, 2001 words counted", diskWith(kS900, 0x53, sampleFile(kS900, 0x53, 2001, pattern(3000))),
       "TRUMPET   ", false, "sample header counts 2001 words, the file holds 2000"},
      // A part cell holds no sample.
      {"S900, 1000 cells and 2 bytes, 2001 words counted",
       diskWith(kS900, 0x53, sampleFile(kS900, 0x53, 2001, pattern(3002))), "TRUMPET   ", false,
       "sample header counts 2001 words, the file holds 2000"},
      {"S1000, 1000 words counted", diskWith(kS1000, 0x73, sampleFile(kS1000, 0x73, 1000, pattern(2000))),
       "TRUMPET     ", true, ""},
      // Writers differ on whether the count takes in the end frame: one over is no damage.
      {"S1000, 1001 words counted", diskWith(kS1000, 0x73, sampleFile(kS1000, 0x73, 1001, pattern(2000))),
       "TRUMPET     ", true, ""},
      {"S1000, 1002 words counted", diskWith(kS1000, 0x73, sampleFile(kS1000, 0x73, 1002, pattern(2000))),
       "TRUMPET     ", false, "sample header counts 1002 words, the file holds 1000"},
      {"S3000, 1002 words counted, a byte over", diskWith(kS3000, 0xF3, sampleFile(kS3000, 0xF3, 1002, pattern(2001))),
       "TRUMPET     ", false, "sample header counts 1002 words, the file holds 1000"},
      {"S3000, all the words counted", diskWith(kS3000, 0xF3, sampleFile(kS3000, 0xF3, 0xFFFFFFFF, pattern(2000))),
       "TRUMPET     ", false, "sample header counts 4294967295 words, the file holds 1000"},
      // An S1000 file keeps its 150-byte header on an S3000 volume.
      {"S1000 file on S3000, 1000 words counted", diskWith(kS3000, 0x73, sampleFile(kS3000, 0x73, 1000, pattern(2000))),
       "TRUMPET     ", true, ""},
      {"S1000 file on S3000, 1002 words counted", diskWith(kS3000, 0x73, sampleFile(kS3000, 0x73, 1002, pattern(2000))),
       "TRUMPET     ", false, "sample header counts 1002 words, the file holds 1000"},
      {"S3000, shorter than its header", diskWith(kS3000, 0xF3, pattern(191)), "TRUMPET     ", false,
       "file of 191 bytes is shorter than its 192-byte sample header"},
      {"S900, shorter than its header", diskWith(kS900, 0x53, pattern(59)), "TRUMPET   ", false,
       "file of 59 bytes is shorter than its 60-byte sample header"},
      {"compressed, 20 words coded, 20 counted", diskWith(kS900, 0x53, sampleFile(kS900, 0x53, 20, zeroByte), true),
       "TRUMPET   ", true, ""},
      // More than a byte can code: known before the stream is read.
      {"compressed, 20 words coded, 21 counted", diskWith(kS900, 0x53, sampleFile(kS900, 0x53, 21, zeroByte), true),
       "TRUMPET   ", false, "sample header counts 21 words, the file holds 20"},
      // Found only by decoding: a group of code 0, then one of code 15 whose sign bits the
      // second byte does not hold.
      {"compressed, 10 of 12 words coded", diskWith(kS900, 0x53, sampleFile(kS900, 0x53, 12, {0x0F, 0x00}), true),
       "TRUMPET   ", true, "sample header counts 12 words, the file holds 10"},
      // The mark counts the blocks of the plain packed form: one block holds 682 words.
      {"compressed, 682 counted, a mark of one block",
       withMark(diskWith(kS900, 0x53, sampleFile(kS900, 0x53, 682, Bytes(40, 0)), true), 1), "TRUMPET   ", true, ""},
      {"compressed, 683 counted, a mark of one block",
       withMark(diskWith(kS900, 0x53, sampleFile(kS900, 0x53, 683, Bytes(40, 0)), true), 1), "TRUMPET   ", false,
       "sample header counts 683 words, the file holds 682"},
      {"compressed SINE2KC without its last byte", compressedCutTo(1625), "SINE2KC   ", true, ""},
      {"compressed SINE2KC cut to 1000 bytes of stream", compressedCutTo(1060), "SINE2KC   ", true,
       "sample header counts 2000 words, the file holds 1284"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Folder folder(c.image);
    const std::string name = c.slotName.substr(0, c.slotName.find(' '));
    const std::string out = folder.pcFile();
    const std::string begun = copying(c.slotName) + (c.rateShown ? "\nFs=22050\n" : "");
    const CapturedRun run = folder.run({name, out});
    if (c.check.empty()) {
      EXPECT_EQ(run.out, withPath(begun + "Finished!\n", out));
      EXPECT_EQ(run.exit, 0);
      EXPECT_TRUE(fs::exists(out));
    } else {
      EXPECT_EQ(run.out, withPath(begun + "\nFile is damaged!\n", out));
      EXPECT_EQ(run.exit, 1);
      EXPECT_TRUE(folder.others().empty());
      const CapturedRun logged = folder.run({name, out}, true);
      EXPECT_EQ(logged.log, "** Couldn't Read Disk **\r\n");
      EXPECT_EQ(logged.exit, 1);
      EXPECT_TRUE(folder.others().empty());
    }
    const std::string slot = c.slotName[0] == 'S' ? "slot 1 \"SINE2KC   \": " : "slot 2 \"" + c.slotName + "\": ";
    const CapturedRun check = folder.run({"--check"});
    EXPECT_EQ(check.out, c.check.empty() ? kConsistent : slot + c.check + "\n");
    EXPECT_EQ(check.exit, c.check.empty() ? 0 : 1);
  }
}

// A sample block that cannot be read leaves the check unable to vouch for the sample: it says
// which, and why, for the first block and for a compressed stream's later ones alike.
TEST(RealDisks, CheckNamesASampleItCannotRead) {
  struct Case {
    std::string what;
    int kind;
    Bytes image;
    int failing;
  };
  const Case cases[] = {
      {"S3000, first block", kS3000, diskWith(kS3000, 0xF3, sampleFile(kS3000, 0xF3, 1000, pattern(2000))), 20},
      {"compressed S900, second block", kS900, diskWith(kS900, 0x53, sampleFile(kS900, 0x53, 20000, Bytes(1500, 0)), true),
       21},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::FakeDrive drive(10);
    drive.bytes() = c.image;
    drive.answerBlock(testing::Op::Read, c.failing, status::kUncorrectableRead);
    TempDir dir;
    const CapturedRun check = runTool({"--check"}, {dir.path().string(), &drive, {}});
    const std::string name = c.kind == kS900 ? "TRUMPET   " : "TRUMPET     ";
    EXPECT_EQ(check.out, "slot 2 \"" + name + "\": sample could not be read: Uncorrectable read error!\n");
    EXPECT_EQ(check.exit, 1);
  }
}

// The import writes plain samples only: a compressed sample it replaces loses its mark, and
// exports as the samples imported; the plain sample beside it stays as it was.
TEST(RealDisks, ImportReplacesACompressedSampleByAPlainOne) {
  Folder folder(readFile(testImage("s900_dd_compressed")));
  const std::vector<std::int16_t> samples = testing::testSamples(1501);
  writeFile(folder.pcFile() + ".in.wav", testing::wav16(16000, samples));
  const CapturedRun import = folder.run({"/W", folder.pcFile() + ".in.wav", "SINE2KC"});
  ASSERT_EQ(import.exit, 0) << import.out;

  const Bytes image = readFile(folder.imagePath());
  const testing::StoredFile replaced = testing::storedFile(image, kS900, 1);
  EXPECT_EQ(replaced.record[22], 0);
  EXPECT_EQ(replaced.record[23], 0);
  EXPECT_EQ(replaced.bytes.size(), 60u + 3 * 751);

  const CapturedRun again = folder.run({"SINE2KC", folder.pcFile()});
  EXPECT_EQ(again.exit, 0) << again.out;
  std::vector<std::int16_t> twelveBits = samples;
  for (std::int16_t& s : twelveBits) s = static_cast<std::int16_t>(s & ~0xF);
  twelveBits.push_back(0);  // the second half of the last cell
  EXPECT_TRUE(sameBytes(withoutTrailingChunks(readFile(folder.pcFile())), testing::exportedWav(16000, twelveBits)));

  EXPECT_EQ(folder.run({"SINE2K", folder.pcFile()}).exit, 0);
  EXPECT_TRUE(sameBytes(readFile(folder.pcFile()), readFile(testData("s900_dd_compressed__SINE2K.wav"))));
  EXPECT_EQ(folder.run({"--check"}).out, kConsistent);
}

}  // namespace
}  // namespace tovix
