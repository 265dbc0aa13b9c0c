// Whole runs on disk images: a sound file written onto a volume of each kind and density and
// read back, the volume as the write leaves it, and the outcomes a run reports for the two
// sample jobs (exit status, standard output, the log file with its CR LF line ends).
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "shell/run.h"
#include "support/akai_disk.h"
#include "support/temp_dir.h"

namespace tovix {
namespace {

using testing::kindName;
using testing::AkaiDisk;
using testing::exportedWav;
using testing::withoutTrailingChunks;
using testing::kS1000;
using testing::kS3000;
using testing::kS900;
using testing::readFile;
using testing::readText;
using testing::sameBytes;
using testing::StoredFile;
using testing::storedFile;
using testing::TempDir;
using testing::wav16;
using testing::wav8;
using testing::writeFile;

struct ToolRun {
  int exit;
  std::string out;
  std::string err;
};

std::string contentsOf(std::FILE* file) {
  std::string text;
  std::rewind(file);
  for (int c; (c = std::fgetc(file)) != EOF;) text += static_cast<char>(c);
  std::fclose(file);
  return text;
}

ToolRun tovix(const std::vector<std::string>& args, const std::string& logPath) {
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  RunContext context;
  context.out = out;
  context.err = err;
  context.logPath = logPath;
  std::vector<std::string> line = {"tovix"};
  line.insert(line.end(), args.begin(), args.end());
  const int exit = runTovix(line, context);
  return {exit, contentsOf(out), contentsOf(err)};
}


struct VolumeShape {
  int kind;
  int dens;
};

std::string nameOf(const ::testing::TestParamInfo<VolumeShape>& info) {
  return kindName(info.param.kind) + (info.param.dens == 10 ? "High" : "Double");
}

// A volume of the kind that holds a sample OLD in slot 0 (blocks 40 and 41) and, on an S3000
// volume, bytes of the sampler's in the 48 behind its 510 records.
class RoundTrip : public ::testing::TestWithParam<VolumeShape> {
 protected:
  RoundTrip() : disk_(GetParam().kind, GetParam().dens, "ROUND TRIP") {
    const int kind = GetParam().kind;
    std::vector<std::uint8_t> old(1500);
    for (std::size_t i = 0; i < old.size(); ++i) old[i] = static_cast<std::uint8_t>(i * 3);
    disk_.addFile(0, "OLD", kind == kS900 ? 0x53 : kind == kS1000 ? 0x73 : 0xF3, old, {40, 41});
    if (kind == kS3000) {
      std::uint8_t* beyond = disk_.block(disk_.directoryBlock() + 11) + 976;
      for (int i = 0; i < 48; ++i) beyond[i] = static_cast<std::uint8_t>(0x80 + i % 61);
    }
    image_ = dir_.file("disk.img");
    writeFile(image_, disk_.image());
  }

  int kind() const { return GetParam().kind; }
  int dens() const { return GetParam().dens; }
  int blocks() const { return 160 * dens(); }
  int firstBlock() const { return kind() == kS3000 ? (dens() == 10 ? 17 : 16) : (dens() == 10 ? 5 : 4); }
  std::string log() const { return dir_.file("tovixlog.log"); }

  // The blocks of the system area and of the S3000 directory, which the write back rewrites.
  std::vector<int> systemBlocks() const {
    std::vector<int> b = {0, 1, 2, 3};
    if (dens() == 10) b.push_back(4);
    if (kind() == kS3000) {
      b.push_back(disk_.directoryBlock());
      b.push_back(disk_.directoryBlock() + 1);
    }
    return b;
  }

  // Every block outside the system blocks and `chain` is as it was.
  void expectOtherBlocksKept(const std::vector<std::uint8_t>& after, const std::vector<int>& chain) {
    std::vector<int> rewritten = systemBlocks();
    rewritten.insert(rewritten.end(), chain.begin(), chain.end());
    std::vector<std::uint8_t> expected = disk_.image();
    for (const int b : rewritten) {
      std::copy_n(after.begin() + static_cast<std::ptrdiff_t>(b) * 1024, 1024,
                  expected.begin() + static_cast<std::ptrdiff_t>(b) * 1024);
    }
    EXPECT_TRUE(sameBytes(after, expected));
  }

  std::vector<std::uint8_t> expectedRecord(const std::string& name, std::uint32_t length, int start) const {
    std::vector<std::uint8_t> r(24, 0);
    const auto stored = AkaiDisk::nameBytes(name, kind());
    std::copy(stored.begin(), stored.end(), r.begin());
    if (kind() == kS1000) std::fill_n(r.begin() + 12, 4, 0x20);
    if (kind() == kS3000) r[15] = 2;
    r[16] = kind() == kS900 ? 0x53 : kind() == kS1000 ? 0x73 : 0xF3;
    for (int i = 0; i < 3; ++i) r[17 + i] = static_cast<std::uint8_t>(length >> (8 * i));
    r[20] = static_cast<std::uint8_t>(start);
    r[21] = static_cast<std::uint8_t>(start >> 8);
    r[23] = static_cast<std::uint8_t>(kind());
    return r;
  }

  TempDir dir_;
  AkaiDisk disk_;
  std::string image_;
};

TEST_P(RoundTrip, SixteenBitSamplesComeBackWithTheBitsTheVolumeKeeps) {
  const std::vector<std::int16_t> samples = testing::testSamples(2001);
  const std::string in = dir_.file("in.wav");
  writeFile(in, wav16(22050, samples));

  const ToolRun write = tovix({"-i", image_, "/W", in, "ROUND"}, log());
  EXPECT_EQ(write.exit, 0) << write.out;
  EXPECT_TRUE(write.out.ends_with("\nFinished!\n")) << write.out;

  const std::vector<std::uint8_t> after = readFile(image_);
  ASSERT_EQ(after.size(), disk_.image().size());
  const std::int32_t length = kind() == kS900 ? 60 + 3 * 1001 : (kind() == kS1000 ? 150 : 192) + 4002;
  const StoredFile file = storedFile(after, kind(), 1);
  EXPECT_EQ(std::vector<std::uint8_t>(file.record.begin(), file.record.end()),
            expectedRecord("ROUND", static_cast<std::uint32_t>(length), firstBlock()));
  std::vector<int> chain;
  for (int b = firstBlock(); b < firstBlock() + (length + 1023) / 1024; ++b) chain.push_back(b);
  EXPECT_EQ(file.chain, chain);
  EXPECT_EQ(file.last, kind() == kS900 ? 0x8000 : 0xC000);
  expectOtherBlocksKept(after, chain);

  // The other records go back as they came, the empty ones too: the write-back puts in the
  // record of the slot it adds and nothing else. The empty records of this volume are not in
  // the form the tool gives a record (S1000 bytes 12-15 blanks, S3000 byte 15 = 2), so a
  // record encoded again would show.
  const StoredFile old = storedFile(after, kind(), 0);
  EXPECT_EQ(old.record, storedFile(disk_.image(), kind(), 0).record);
  EXPECT_EQ(old.chain, (std::vector<int>{40, 41}));
  for (int slot = 0; slot < (kind() == kS3000 ? 510 : 64); ++slot) {
    if (slot == 1) continue;
    EXPECT_EQ(storedFile(after, kind(), slot).record, storedFile(disk_.image(), kind(), slot).record) << "slot " << slot;
  }

  // The map of every other block is as loaded; the label and its tail go back as loaded (an
  // S900 label in ASCII with a zero tail, as this volume has it, is not turned into Akai
  // codes any more).
  for (int b = 0; b < blocks(); ++b) {
    if (b >= chain.front() && b <= chain.back()) continue;
    EXPECT_EQ(after[0x600 + 2 * b] | after[0x601 + 2 * b] << 8, disk_.map(b)) << "block " << b;
  }
  const std::size_t label = 0x600 + 2 * static_cast<std::size_t>(blocks());
  const std::vector<std::uint8_t> expectedLabel =
      kind() == kS900 ? std::vector<std::uint8_t>{'R', 'O', 'U', 'N', 'D', ' ', 'T', 'R', 'I', 'P', ' ', ' ',
                                                  0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}
                      : std::vector<std::uint8_t>{0x1C, 0x19, 0x1F, 0x18, 0x0E, 0x0A, 0x1E, 0x1C, 0x13, 0x1A, 0x0A, 0x0A,
                                                  0, 0, 0, static_cast<std::uint8_t>(kind()), 0, 1, 1, 0, 0, 0, 0x32, 0x09, 0x0C, 0xFF};
  EXPECT_EQ(std::vector<std::uint8_t>(after.begin() + static_cast<std::ptrdiff_t>(label),
                                      after.begin() + static_cast<std::ptrdiff_t>(label) + 26),
            expectedLabel);

  // Byte for byte, the system area and the S3000 directory are the loaded ones with the new
  // record and the chain's map entries put in.
  AkaiDisk written = disk_;
  const std::vector<std::uint8_t> record = expectedRecord("ROUND", static_cast<std::uint32_t>(length), firstBlock());
  std::copy(record.begin(), record.end(), written.record(1));
  for (std::size_t i = 0; i < chain.size(); ++i) {
    written.setMap(chain[i], i + 1 < chain.size() ? static_cast<std::uint16_t>(chain[i + 1])
                                                  : static_cast<std::uint16_t>(kind() == kS900 ? 0x8000 : 0xC000));
  }
  for (const int b : systemBlocks()) {
    const auto at = static_cast<std::ptrdiff_t>(b) * 1024;
    EXPECT_TRUE(sameBytes(std::vector<std::uint8_t>(after.begin() + at, after.begin() + at + 1024),
                          std::vector<std::uint8_t>(written.image().begin() + at, written.image().begin() + at + 1024)))
        << "block " << b;
  }

  if (kind() == kS3000) {
    // The marker directory stays what tells an S3000 volume, and the sampler's bytes behind
    // record 509 are kept.
    for (int r = 0; r < 64; ++r) {
      std::vector<std::uint8_t> marker(24, 0);
      std::fill_n(marker.begin(), 12, 0x20);
      marker[15] = 1;
      marker[16] = r == 0 ? 0xFF : 0;
      marker[23] = 12;
      EXPECT_EQ(std::vector<std::uint8_t>(after.begin() + 24 * r, after.begin() + 24 * r + 24), marker) << "record " << r;
    }
    const std::size_t beyond = static_cast<std::size_t>(disk_.directoryBlock() + 11) * 1024 + 976;
    EXPECT_TRUE(sameBytes(std::vector<std::uint8_t>(after.begin() + static_cast<std::ptrdiff_t>(beyond),
                                                    after.begin() + static_cast<std::ptrdiff_t>(beyond) + 48),
                          std::vector<std::uint8_t>(disk_.image().begin() + static_cast<std::ptrdiff_t>(beyond),
                                                    disk_.image().begin() + static_cast<std::ptrdiff_t>(beyond) + 48)));
  }

  const std::string out = dir_.file("out.wav");
  const ToolRun read = tovix({"-i", image_, "ROUND", out}, log());
  EXPECT_EQ(read.exit, 0);
  const std::string shown = kind() == kS900 ? "ROUND     " : "ROUND       ";
  EXPECT_EQ(read.out, "\n Copying \"" + shown + "\" to " + out + "\nFs=22050\nFinished!\n");
  std::vector<std::int16_t> expected = samples;
  if (kind() == kS900) {
    for (std::int16_t& s : expected) s = static_cast<std::int16_t>(s & ~0xF);
    expected.push_back(0);  // the second half of an odd count ends in silence
  }
  EXPECT_TRUE(sameBytes(withoutTrailingChunks(readFile(out)), exportedWav(22050, expected)));
  EXPECT_TRUE(sameBytes(readFile(image_), after)) << "reading wrote to the image";
}

TEST_P(RoundTrip, EightBitSamplesComeBackAsSixteenBits) {
  std::vector<std::uint8_t> bytes(1200);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i % 3 == 0 ? 0 : i * 29);
  bytes[1] = 0xFF;
  bytes[2] = 0x80;
  writeFile(dir_.file("in.wav"), wav8(11025, bytes));
  ASSERT_EQ(tovix({"-i", image_, "/W", dir_.file("in.wav"), "EIGHT"}, log()).exit, 0);
  ASSERT_EQ(tovix({"-i", image_, "EIGHT", dir_.file("out.wav")}, log()).exit, 0);
  std::vector<std::int16_t> expected;
  for (const std::uint8_t b : bytes) expected.push_back(static_cast<std::int16_t>((b - 128) * 256));
  EXPECT_TRUE(sameBytes(withoutTrailingChunks(readFile(dir_.file("out.wav"))), exportedWav(11025, expected)));
}

// A write-protected image refuses the first write; the image stays as it was.
TEST_P(RoundTrip, WriteProtectedImageIsAWriteErrorAndStaysAsItWas) {
  writeFile(dir_.file("in.wav"), wav16(8000, {1, 2, 3, 4}));
  ASSERT_EQ(::chmod(image_.c_str(), 0444), 0);

  const ToolRun logged = tovix({"-i", image_, "/L", "/W", dir_.file("in.wav"), "NEW"}, log());
  EXPECT_EQ(logged.exit, 1);
  EXPECT_EQ(readText(log()), "** Write Error **\r\n");
  const std::string progress = kind() == kS900 ? "\n 4 \n\n 4 \n" : "";
  EXPECT_EQ(logged.out, "\nSample number=1\n\nFs=8000, \nbits=16, 8 bytes\n" + progress + "\nDisk write protected!\n");

  const ToolRun screen = tovix({"-i", image_, "/W", dir_.file("in.wav"), "NEW"}, log());
  EXPECT_EQ(screen.exit, 1);
  EXPECT_TRUE(screen.out.ends_with(progress + "\nWrite error! \nDisk write protected!\n")) << screen.out;
  EXPECT_TRUE(sameBytes(readFile(image_), disk_.image()));
}

INSTANTIATE_TEST_SUITE_P(EveryKindAndDensity, RoundTrip,
                         ::testing::Values(VolumeShape{kS900, 10}, VolumeShape{kS900, 5}, VolumeShape{kS1000, 10},
                                           VolumeShape{kS1000, 5}, VolumeShape{kS3000, 10}, VolumeShape{kS3000, 5}),
                         nameOf);

// The log form of both jobs through a whole run: standard output keeps the lines that go there
// in both forms, the log holds one status line.
TEST(SampleRun, LogFormOfBothJobs) {
  TempDir dir;
  AkaiDisk disk(kS3000);
  const std::string image = dir.file("disk.img");
  writeFile(image, disk.image());
  const std::vector<std::int16_t> samples = testing::testSamples(300);
  writeFile(dir.file("in.wav"), wav16(32000, samples));
  const std::string log = dir.file("tovixlog.log");

  const ToolRun write = tovix({"-i", image, "/L", "/W", dir.file("in.wav"), "SNARE"}, log);
  EXPECT_EQ(write.exit, 0);
  EXPECT_EQ(write.out, "\nSample number=0\n\nFs=32000, \nbits=16, 600 bytes\n");
  EXPECT_EQ(readText(log), "** Sample Copied **\r\n");

  const ToolRun read = tovix({"-i", image, "/L", "SNARE", dir.file("out.wav")}, log);
  EXPECT_EQ(read.exit, 0);
  EXPECT_EQ(read.out, "\nFs=32000\n");
  EXPECT_EQ(readText(log), "** File Copied **\r\n");
  EXPECT_TRUE(sameBytes(withoutTrailingChunks(readFile(dir.file("out.wav"))), exportedWav(32000, samples)));

  // /RS through the command line: the sample file as it lies on the disk.
  const ToolRun raw = tovix({"-i", image, "/L", "/RS", "SNARE", dir.file("raw.bin")}, log);
  EXPECT_EQ(raw.exit, 0);
  EXPECT_EQ(raw.out, " (as type S)\n");
  EXPECT_EQ(readText(log), "** File Copied **\r\n");
  EXPECT_EQ(readFile(dir.file("raw.bin")).size(), 192u + 600u);

  const ToolRun missing = tovix({"-i", image, "/L", "KICK", dir.file("kick.wav")}, log);
  EXPECT_EQ(missing.exit, 1);
  EXPECT_EQ(missing.out, "");
  EXPECT_EQ(readText(log), "** File Not Found **\r\n");
  EXPECT_FALSE(std::filesystem::exists(dir.file("kick.wav")));
}

TEST(SampleRun, DiskFullLeavesTheImageAsItWas) {
  TempDir dir;
  AkaiDisk disk(kS1000);
  std::vector<int> filler;
  for (int b = 5; b < 1599; ++b) filler.push_back(b);
  disk.addFile(0, "FILLER", 0x73, {}, filler);  // block 1599 alone is free
  const std::string image = dir.file("disk.img");
  writeFile(image, disk.image());
  writeFile(dir.file("in.wav"), wav16(8000, testing::testSamples(1000)));

  const ToolRun write = tovix({"-i", image, "/L", "/W", dir.file("in.wav"), "BIG"}, dir.file("tovixlog.log"));
  EXPECT_EQ(write.exit, 1);
  EXPECT_EQ(readText(dir.file("tovixlog.log")), "** Disk Full **\r\n");
  EXPECT_TRUE(sameBytes(readFile(image), disk.image()));
}

}  // namespace
}  // namespace tovix
