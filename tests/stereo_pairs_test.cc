// Stereo files as the samplers keep them: two mono samples NAME-L and NAME-R, written in one
// commit, replaced together, joined again by --stereo on export; --channel takes one channel.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "floppy/image_drive.h"
#include "floppy/status.h"
#include "support/akai_disk.h"
#include "support/captured_run.h"
#include "support/faulty_drive.h"
#include "support/temp_dir.h"

namespace tovix {
namespace {

using testing::kindName;
using testing::testData;
using testing::testImage;
using testing::AkaiDisk;
using testing::CapturedRun;
using testing::FaultyDrive;
using testing::kS1000;
using testing::kS3000;
using testing::kS900;
using testing::readFile;
using testing::runTool;
using testing::sameBytes;
using testing::storedFile;
using testing::TempDir;
using testing::writeFile;
using Bytes = std::vector<std::uint8_t>;
using Samples = std::vector<std::int16_t>;

std::size_t headerOf(int kind) { return kind == kS900 ? 60 : kind == kS1000 ? 150 : 192; }
std::uint8_t sampleType(int kind) { return kind == kS900 ? 0x53 : kind == kS1000 ? 0x73 : 0xF3; }

// The source of the fixture pairs: 2000 frames at 44100 Hz, a tone left and a ramp right.
const Bytes& sourceWav() {
  static const Bytes wav = readFile(testData("src_stereo.wav"));
  return wav;
}

// Channel `c` of a canonical 16-bit stereo WAV.
Samples channel(const Bytes& wav, int c) {
  Samples samples;
  for (std::size_t at = 44 + 2 * static_cast<std::size_t>(c); at + 1 < wav.size(); at += 4) {
    samples.push_back(static_cast<std::int16_t>(wav[at] | wav[at + 1] << 8));
  }
  return samples;
}

// A canonical 16-bit stereo WAV.
Bytes stereoWav(int rate, const Samples& left, const Samples& right) {
  Bytes frames;
  for (std::size_t i = 0; i < left.size(); ++i) {
    for (const std::int16_t s : {left[i], right[i]}) {
      frames.push_back(static_cast<std::uint8_t>(s & 0xFF));
      frames.push_back(static_cast<std::uint8_t>(static_cast<std::uint16_t>(s) >> 8));
    }
  }
  Bytes wav = testing::wav16(rate, {});
  wav[22] = 2;
  wav[28] = static_cast<std::uint8_t>(rate * 4);
  wav[29] = static_cast<std::uint8_t>(rate * 4 >> 8);
  wav[30] = static_cast<std::uint8_t>(rate * 4 >> 16);
  wav[32] = 4;
  const auto size = static_cast<std::uint32_t>(frames.size());
  for (int i = 0; i < 4; ++i) {
    wav[4 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>((size + 36) >> (8 * i));
    wav[40 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(size >> (8 * i));
  }
  wav.insert(wav.end(), frames.begin(), frames.end());
  return wav;
}

// What the S900 keeps of a sample: its top 12 bits.
Samples twelveBits(Samples samples) {
  for (std::int16_t& s : samples) s = static_cast<std::int16_t>(static_cast<std::uint16_t>(s) & 0xFFF0);
  return samples;
}
Bytes twelveBitWav(const Bytes& wav) {
  Bytes masked = wav;
  for (std::size_t at = 44; at < masked.size(); at += 2) masked[at] &= 0xF0;
  return masked;
}

class Disk {
 public:
  explicit Disk(const Bytes& image) : path_(dir_.file("disk.img")) { writeFile(path_, image); }
  explicit Disk(int kind, int dens = 10) : Disk(AkaiDisk(kind, dens).image()) {}
  CapturedRun run(std::vector<std::string> args) {
    std::vector<std::string> line = {"-i", path_};
    line.insert(line.end(), args.begin(), args.end());
    return runTool(line, {dir_.path().string(), nullptr, {}});
  }
  std::string file(const std::string& name) const { return dir_.file(name); }
  const std::string& path() const { return path_; }
  Bytes image() const { return readFile(path_); }
  // The samples of `name` as a mono export gives them.
  Samples exported(const std::string& name) {
    const std::string out = file("half.wav");
    EXPECT_EQ(run({name, out}).exit, 0) << name;
    return testing::samplesOf(testing::withoutTrailingChunks(readFile(out)), 44);
  }
  bool consistent() { return run({"--check"}).out == "Volume is consistent\n"; }

 private:
  TempDir dir_;
  std::string path_;
};

// Whether the record of a stored file bears `name`, as the volume of this kind codes it.
::testing::AssertionResult named(const testing::StoredFile& file, const std::string& name, int kind) {
  const auto expected = AkaiDisk::nameBytes(name, kind);
  if (std::equal(expected.begin(), expected.end(), file.record.begin())) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "the record does not bear \"" << name << "\"";
}

std::uint8_t programType(int kind) { return kind == kS900 ? 0x50 : kind == kS1000 ? 0x70 : 0xF0; }

// A stereo file on each kind: the left half first (the lower slot and blocks), then the right;
// the headers are the same but for the side letter of the name, with no partner; each half
// holds its channel, and --stereo rebuilds the file.
TEST(StereoPairs, ImportGivesTwoHalvesOfTheChannels) {
  struct Case {
    int kind;
    std::string left, right;
    std::string fixture;  // the pair as another tool imported it
  };
  const Case cases[] = {
      {kS1000, "STEREO    -L", "STEREO    -R", "s1000_hd_stereo"},
      {kS3000, "STEREO    -L", "STEREO    -R", "s3000_hd_stereo"},
      {kS900, "STEREO  -L", "STEREO  -R", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(kindName(c.kind));
    Disk disk(c.kind);
    // Small letters become capitals on S1000 and S3000 volumes; the S900 keeps them as typed.
    const CapturedRun run = disk.run({"/W", testData("src_stereo.wav"), c.kind == kS900 ? "STEREO" : "stereo"});
    ASSERT_EQ(run.exit, 0) << run.out << run.err;
    const Bytes image = disk.image();
    const testing::StoredFile left = storedFile(image, c.kind, 0);
    const testing::StoredFile right = storedFile(image, c.kind, 1);
    EXPECT_TRUE(named(left, c.left, c.kind));
    EXPECT_TRUE(named(right, c.right, c.kind));
    EXPECT_EQ(storedFile(image, c.kind, 2).record[16], 0);
    ASSERT_FALSE(left.chain.empty());
    ASSERT_FALSE(right.chain.empty());
    EXPECT_LT(left.chain.back(), right.chain.front());

    // The side letter is header byte 14 (9 on the S900, whose name is ASCII).
    const std::size_t side = c.kind == kS900 ? 9 : 14;
    Bytes leftHeader(left.bytes.begin(), left.bytes.begin() + static_cast<std::ptrdiff_t>(headerOf(c.kind)));
    Bytes rightHeader(right.bytes.begin(), right.bytes.begin() + static_cast<std::ptrdiff_t>(headerOf(c.kind)));
    EXPECT_EQ(leftHeader[side], c.kind == kS900 ? 'L' : 0x16);
    EXPECT_EQ(rightHeader[side], c.kind == kS900 ? 'R' : 0x1C);
    rightHeader[side] = leftHeader[side];
    EXPECT_TRUE(sameBytes(rightHeader, leftHeader));
    if (c.kind != kS900) {
      EXPECT_EQ(leftHeader[136], 0xFF);
      EXPECT_EQ(leftHeader[137], 0xFF);
      // The other tool's pair differs in what this tool's plain header has always held: the RAM
      // address, the unused fifth loop entry and the S1000's last bytes.
      for (int slot = 0; slot < 2; ++slot) {
        Bytes theirs = storedFile(readFile(testImage(c.fixture)), c.kind, slot).bytes;
        Bytes ours = slot == 0 ? left.bytes : right.bytes;
        for (const std::size_t at : {23, 24, 86, 87, 88, 89, 143, 144, 145, 146, 147, 148}) theirs[at] = ours[at];
        EXPECT_TRUE(sameBytes(ours, theirs)) << "slot " << slot;
      }
    }

    const Samples l = channel(sourceWav(), 0);
    const Samples r = channel(sourceWav(), 1);
    EXPECT_EQ(disk.exported(c.left), c.kind == kS900 ? twelveBits(l) : l);
    EXPECT_EQ(disk.exported(c.right), c.kind == kS900 ? twelveBits(r) : r);
    const std::string joined = disk.file("joined.wav");
    ASSERT_EQ(disk.run({"--stereo", "STEREO", joined}).exit, 0);
    EXPECT_TRUE(sameBytes(testing::withoutTrailingChunks(readFile(joined)), c.kind == kS900 ? twelveBitWav(sourceWav()) : sourceWav()));
    EXPECT_TRUE(disk.consistent());
  }
}

// --stereo finds a pair by its base name or either half, in either case, and writes the file
// the other tool's pair was made of; a name that is not a pair is not found, and says why.
TEST(StereoPairs, FixturePairsExportJoined) {
  for (const std::string image : {"s1000_hd_stereo", "s3000_hd_stereo"}) {
    for (const std::string name : {"STEREO", "stereo", "STEREO-L", "STEREO    -R", "stereo-r"}) {
      SCOPED_TRACE(image + " " + name);
      Disk disk(readFile(testImage(image)));
      const std::string out = disk.file("out.wav");
      const CapturedRun run = disk.run({"--stereo", name, out});
      EXPECT_EQ(run.exit, 0);
      EXPECT_EQ(run.out, "\n Copying \"STEREO    -L\" to " + out + "\n Copying \"STEREO    -R\" to " + out +
                             "\nFs=44100\nFinished!\n");
      EXPECT_TRUE(sameBytes(testing::withoutTrailingChunks(readFile(out)), sourceWav()));
    }
  }
  Disk loops(readFile(testImage("s1000_hd_loops")));
  for (const bool logForm : {false, true}) {
    std::vector<std::string> args = {"--stereo", "LOOPA", loops.file("out.wav")};
    if (logForm) args.insert(args.begin() + 1, "/L");
    const CapturedRun run = loops.run(args);
    EXPECT_EQ(run.exit, 1);
    EXPECT_EQ(run.out, logForm ? "" : "File not found!\n");
    EXPECT_EQ(run.log, logForm ? "** File Not Found **\r\n" : "");
    EXPECT_EQ(run.err, "tovix: LOOPA: no stereo pair of that name on the volume (LOOPA     -L and LOOPA     -R)\n");
  }
}

// Importing a pair again replaces both halves in their slots, and their blocks go back: the
// volume holds together and has the room of the new pair alone. A mono sample of the base name
// is another sample.
TEST(StereoPairs, ReplacingAPairReplacesBothHalves) {
  for (const int kind : {kS900, kS1000, kS3000}) {
    SCOPED_TRACE(kindName(kind));
    AkaiDisk start(kind, 5);
    const Samples mono = testing::testSamples(300, 3);
    const Bytes monoFile = kind == kS900 ? testing::sampleFile(60, 20, 22050, testing::s900Packed(mono))
                                         : testing::sampleFile(static_cast<int>(headerOf(kind)), 138, 22050, testing::le16(mono));
    start.addFile(0, "PAIR", sampleType(kind), monoFile, {kind == kS900 ? 5 : 17});
    Disk disk(start.image());
    ASSERT_EQ(disk.run({"/W", testData("src_stereo.wav"), "PAIR"}).exit, 0);

    const Samples left = testing::testSamples(700, 8);
    const Samples right = testing::testSamples(700, 9);
    const std::string second = disk.file("second.wav");
    writeFile(second, stereoWav(22050, left, right));
    ASSERT_EQ(disk.run({"/W", second, "PAIR"}).exit, 0);
    const Bytes image = disk.image();
    const std::string l = kind == kS900 ? "PAIR    -L" : "PAIR      -L";
    const std::string r = kind == kS900 ? "PAIR    -R" : "PAIR      -R";
    EXPECT_TRUE(named(storedFile(image, kind, 1), l, kind));
    EXPECT_TRUE(named(storedFile(image, kind, 2), r, kind));
    EXPECT_EQ(storedFile(image, kind, 3).record[16], 0);
    EXPECT_EQ(disk.exported(l), kind == kS900 ? twelveBits(left) : left);
    EXPECT_EQ(disk.exported(r), kind == kS900 ? twelveBits(right) : right);
    EXPECT_EQ(disk.exported("PAIR"), kind == kS900 ? twelveBits(mono) : mono);
    EXPECT_TRUE(disk.consistent());

    Disk fresh(start.image());
    ASSERT_EQ(fresh.run({"/W", second, "PAIR"}).exit, 0);
    const auto freeLine = [](const std::string& listing) { return listing.substr(listing.rfind('\n', listing.size() - 2)); };
    EXPECT_EQ(freeLine(disk.run({}).out), freeLine(fresh.run({}).out));
  }
}

// --channel makes one mono sample of a stereo file on every kind: the left or right channel,
// or their mean.
TEST(StereoPairs, ChannelOptionTakesOneChannel) {
  const Samples l = channel(sourceWav(), 0);
  const Samples r = channel(sourceWav(), 1);
  Samples mix;
  for (std::size_t i = 0; i < l.size(); ++i) mix.push_back(static_cast<std::int16_t>((l[i] + r[i]) >> 1));
  struct Case {
    std::string option;
    const Samples& samples;
  };
  const Case cases[] = {{"left", l}, {"right", r}, {"mix", mix}};
  for (const int kind : {kS900, kS1000, kS3000}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(kindName(kind) + " --channel " + c.option);
      Disk disk(kind);
      const CapturedRun run = disk.run({"--channel", c.option, "/W", testData("src_stereo.wav"), "ONE"});
      ASSERT_EQ(run.exit, 0) << run.out << run.err;
      EXPECT_EQ(storedFile(disk.image(), kind, 1).record[16], 0);  // one sample only
      EXPECT_EQ(disk.exported("ONE"), kind == kS900 ? twelveBits(c.samples) : c.samples);
    }
  }
  // A mono file has the one channel to take.
  Disk disk(kS1000);
  const std::string mono = disk.file("mono.wav");
  writeFile(mono, testing::wav16(22050, l));
  ASSERT_EQ(disk.run({"--channel", "right", "/W", mono, "ONE"}).exit, 0);
  EXPECT_EQ(disk.exported("ONE"), l);
}

// A volume with the room or the slot for one half only takes neither; with room for both it
// takes both.
TEST(StereoPairs, AlmostFullDiskTakesBothHalvesOrNeither) {
  // Each half of the source is 4150 bytes on an S1000 volume: 5 blocks.
  struct Case {
    std::string what;
    int freeBlocks;
    int freeSlots;
    std::string refusal;  // "" when the pair fits
  };
  const Case cases[] = {
      {"room for one half", 9, 2, "\nNot enough room on disk!\n"},
      {"a slot for one half", 100, 1, "\nToo many samples on disk!\n"},
      {"room for both", 10, 2, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AkaiDisk start(kS1000);
    int next = 5;
    for (int slot = 1; slot < 64 - c.freeSlots; ++slot) start.addFile(slot, "P" + std::to_string(slot), 0x70, {1}, {next++});
    std::vector<int> chain;
    for (int b = next; b < 1600 - c.freeBlocks; ++b) chain.push_back(b);
    // Of another type than a program's: as a program it would name samples the check misses.
    start.addFile(0, "FILLER", 0x78, Bytes(chain.size() * 1024 - 10, 7), chain);
    Disk disk(start.image());
    const CapturedRun run = disk.run({"/W", testData("src_stereo.wav"), "STEREO"});
    if (c.refusal.empty()) {
      EXPECT_EQ(run.exit, 0) << run.out;
      EXPECT_EQ(disk.exported("STEREO    -L"), channel(sourceWav(), 0));
      EXPECT_EQ(disk.exported("STEREO    -R"), channel(sourceWav(), 1));
      EXPECT_TRUE(disk.consistent());
    } else {
      EXPECT_EQ(run.exit, 1);
      EXPECT_EQ(run.out.substr(run.out.size() - c.refusal.size()), c.refusal);
      EXPECT_TRUE(sameBytes(disk.image(), start.image()));
    }
  }
}

// A pair on an almost full disk, with a failing status or a power cut at each write of the job
// in turn: the image holds the old volume or the new one with both halves, never one half.
TEST(StereoPairs, FaultAtEveryWriteLeavesTheImageOldOrNew) {
  struct Case {
    std::string what;
    int kind;
    int dens;
    bool replacing;
  };
  const Case cases[] = {
      {"S1000 high density, a new pair", kS1000, 10, false},
      {"S3000 double density, replacing a pair", kS3000, 5, true},
      {"S900 high density, a new pair", kS900, 10, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AkaiDisk start(c.kind, c.dens);
    const int first = c.kind == kS900 ? 5 : c.kind == kS1000 ? 17 : 16;
    const int blocks = 160 * c.dens;
    // The halves of the source take 5 blocks each (3 on the S900); leave room for both.
    const int room = c.kind == kS900 ? 6 : 10;
    std::vector<int> chain;
    for (int b = first; b < blocks - room; ++b) chain.push_back(b);
    start.addFile(0, "FILLER", programType(c.kind), Bytes(chain.size() * 1024 - 10, 7), chain);
    TempDir dir;
    const std::string image = dir.file("disk.img");
    writeFile(image, start.image());
    if (c.replacing) {
      ASSERT_EQ(runTool({"-i", image, "/W", testData("src_stereo.wav"), "STEREO"}, {dir.path().string(), nullptr, {}}).exit, 0);
    }
    const Bytes before = readFile(image);
    const std::string in = dir.file("in.wav");
    writeFile(in, stereoWav(22050, testing::testSamples(2000, 4), testing::testSamples(2000, 6)));

    const auto runOn = [&](const std::function<void(FaultyDrive&)>& arm, int* writes) {
      ImageDrive drive(image, DriveAccess::Write);
      FaultyDrive faulty(drive);
      arm(faulty);
      const CapturedRun run = runTool({"/W", in, "STEREO"}, {dir.path().string(), &faulty, {}});
      if (writes != nullptr) *writes = faulty.writes();
      return run;
    };
    int writes = 0;
    ASSERT_EQ(runOn([](FaultyDrive&) {}, &writes).exit, 0);
    const Bytes after = readFile(image);
    ASSERT_NE(after, before);
    ASSERT_GE(writes, room + 2);  // the blocks of both halves, then the system area

    for (const bool powerCut : {false, true}) {
      for (int point = 1; point <= writes + 1; ++point) {
        SCOPED_TRACE((powerCut ? "power cut at write " : "write protected at write ") + std::to_string(point));
        writeFile(image, before);
        const CapturedRun run = runOn(
            [&](FaultyDrive& d) {
              if (point > writes) {
                powerCut ? d.cutPowerAtFlush() : d.failFlush(status::kWriteProtected);
              } else {
                powerCut ? d.cutPowerAtWrite(point) : d.failWrite(point, status::kWriteProtected);
              }
            },
            nullptr);
        EXPECT_EQ(run.exit, 1);
        const Bytes now = readFile(image);
        EXPECT_TRUE(now == before || now == after) << sameBytes(now, before).message();
      }
    }
  }
}

}  // namespace
}  // namespace tovix
