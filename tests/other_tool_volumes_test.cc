// Volumes another tool wrote: their samples (150-byte S1000 headers, 192-byte S3000 headers)
// read back as exactly the samples of the .WAV files they were made from.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "floppy/image_drive.h"
#include "support/akai_disk.h"
#include "support/captured_report.h"
#include "support/temp_dir.h"

namespace tovix {
namespace {

using testing::CapturedReport;
using testing::exportedWav;
using testing::withoutTrailingChunks;
using testing::JobBench;
using testing::readFile;
using testing::sameBytes;
using testing::TempDir;

// Both tests build their expected .WAV from this pair, so a sample is compared in its rate as well
// as its values.
struct Sound {
  int fs = 0;
  std::vector<std::int16_t> samples;  // as 16-bit samples: 8-bit b becomes (b - 128) * 256
};

// Reads width bytes as a little-endian number, from the highest byte down: 44 AC in hex gives
// 0xAC44, which is 44100. The caller keeps at + width within b, and width at 4 or less.
std::uint32_t le(const std::vector<std::uint8_t>& b, std::size_t at, int width) {
  std::uint32_t v = 0;
  for (int i = width - 1; i >= 0; --i) v = v << 8 | b[at + static_cast<std::size_t>(i)];
  return v;
}

// Walks the chunks of a PCM .WAV file.
Sound soundOf(const std::string& path) {
  const std::vector<std::uint8_t> b = readFile(path);
  Sound sound;
  int bits = 16;
  // The first chunk follows the 12 bytes of RIFF, size and WAVE. A file too short for one 8-byte
  // chunk header yields an empty Sound.
  for (std::size_t at = 12; at + 8 <= b.size();) {
    const std::string tag(b.begin() + static_cast<std::ptrdiff_t>(at), b.begin() + static_cast<std::ptrdiff_t>(at) + 4);
    const std::size_t size = le(b, at + 4, 4);
    const std::size_t body = at + 8;
    // This chunk has to come before the data chunk, whose samples are split by the bits read here.
    if (tag == "fmt ") {
      sound.fs = static_cast<int>(le(b, body + 4, 4));
      bits = static_cast<int>(le(b, body + 14, 2));
    } else if (tag == "data") {
      // The channel count is not looked at, so each value is taken as a sample of its own, as in a
      // mono file. Unsigned 8-bit values 0, 128 and 255 become -32768, 0 and 32512.
      for (std::size_t i = body; i < body + size; i += static_cast<std::size_t>(bits / 8)) {
        sound.samples.push_back(bits == 8 ? static_cast<std::int16_t>((b[i] - 128) * 256)
                                          : static_cast<std::int16_t>(le(b, i, 2)));
      }
    }
    // Chunks start at even offsets: a body of 5 bytes is followed by a pad byte that its size does
    // not count, so the walk moves on by 6.
    at = body + size + size % 2;
  }
  return sound;
}

TEST(OtherToolVolumes, EverySampleReadsBackAsTheSoundItWasMadeFrom) {
  struct Case {
    std::string image;
    std::string sample;
    std::string wav;
  };
  const Case cases[] = {
      {"s1000_hd_3samples.img", "SINE440", "sine440.wav"}, {"s1000_hd_3samples.img", "NOISE", "noise.wav"},
      {"s1000_hd_3samples.img", "RAMP", "ramp.wav"},       {"s3000_hd_3samples.img", "SINE440", "sine440.wav"},
      {"s3000_hd_3samples.img", "RAMP", "ramp.wav"},       {"s3000_hd_3samples.img", "SQ8BIT", "sq8bit.wav"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.image + " " + c.sample);
    const Sound sound = soundOf(std::string(TOVIX_TEST_DATA) + "/" + c.wav);
    // Without this, a .WAV with no samples found would leave nothing to compare.
    ASSERT_FALSE(sound.samples.empty());
    ImageDrive drive(std::string(TOVIX_TEST_IMAGES) + "/" + c.image, DriveAccess::Read);
    JobBench bench(drive);
    CapturedReport report;
    ASSERT_TRUE(bench.load(report)) << report.out;
    TempDir dir;
    const std::string out = dir.file("out.wav");
    ASSERT_TRUE(bench.exportName(c.sample, out, report)) << report.out;
    EXPECT_TRUE(sameBytes(withoutTrailingChunks(readFile(out)), exportedWav(sound.fs, sound.samples)));
  }
}

// A sample written onto such a volume leaves the others readable, and reads back itself.
TEST(OtherToolVolumes, SampleWrittenBesideTheirsLeavesThemWhole) {
  const std::vector<std::int16_t> added = testing::testSamples(3000);
  for (const std::string image : {"s1000_hd_3samples.img", "s3000_hd_3samples.img"}) {
    SCOPED_TRACE(image);
    TempDir dir;
    const std::string copy = dir.file("disk.img");
    testing::writeFile(copy, readFile(std::string(TOVIX_TEST_IMAGES) + "/" + image));
    testing::writeFile(dir.file("in.wav"), testing::wav16(24000, added));
    const std::vector<std::uint8_t> before = readFile(copy);
    {
      // The drive and bench live only in this block, so both are gone before the image is read
      // back from the file.
      ImageDrive drive(copy, DriveAccess::Write);
      JobBench bench(drive);
      CapturedReport report;
      ASSERT_TRUE(bench.load(report));
      ASSERT_TRUE(bench.importFile(dir.file("in.wav"), "ADDED", report)) << report.out;
    }
    // The second character of the image's name tells the two apart: s1000 or s3000.
    const bool s1000 = image[1] == '1';
    const int kind = s1000 ? testing::kS1000 : testing::kS3000;
    // Of the directory, map and label (and the S3000 directory) only the new file's record and
    // the map entries of its chain change: the other tool's bytes stay as it wrote them.
    const std::vector<std::uint8_t> after = readFile(copy);
    ASSERT_EQ(after.size(), before.size());
    // The three samples already there hold records 0 to 2, so the new one is looked for at index
    // 3.
    const testing::StoredFile newFile = testing::storedFile(after, kind, 3);
    ASSERT_EQ(newFile.record[16], s1000 ? 0x73 : 0xF3);  // the first free slot took it
    // Records are 24 bytes long, so the fourth covers bytes 72 to 95 on the S1000 disk, and 5192
    // to 5215 on the S3000 disk, whose directory used here starts at block 5.
    const std::size_t recordAt = (s1000 ? 0 : 5 * 1024) + 3 * 24;
    auto isTheNewFiles = [&](std::size_t at) {
      if (at >= recordAt && at < recordAt + 24) return true;
      for (const int b : newFile.chain) {
        // Each block has a two-byte map entry from 0x600 on: block 20 has bytes 0x628 and 0x629.
        if (at == 0x600 + 2 * static_cast<std::size_t>(b) || at == 0x601 + 2 * static_cast<std::size_t>(b)) return true;
      }
      return false;
    };
    // Covers the first 5 blocks, or 7 for S3000 to take in its directory at block 5. Sample data
    // beyond them is checked by the exports below.
    for (std::size_t at = 0; at < (s1000 ? 5 : 7) * 1024u; ++at) {
      if (isTheNewFiles(at)) continue;
      ASSERT_EQ(after[at], before[at]) << "block " << at / 1024 << " byte " << at % 1024;
    }
    // A new drive and bench load the volume from the file, not from what the import left in
    // memory.
    ImageDrive drive(copy, DriveAccess::Read);
    JobBench bench(drive);
    CapturedReport report;
    ASSERT_TRUE(bench.load(report));
    const std::vector<std::pair<std::string, std::string>> theirs = {
        {"SINE440", "sine440.wav"}, {"RAMP", "ramp.wav"}, {s1000 ? "NOISE" : "SQ8BIT", s1000 ? "noise.wav" : "sq8bit.wav"}};
    for (const auto& [sample, wav] : theirs) {
      const Sound sound = soundOf(std::string(TOVIX_TEST_DATA) + "/" + wav);
      ASSERT_TRUE(bench.exportName(sample, dir.file("out.wav"), report)) << sample;
      EXPECT_TRUE(sameBytes(withoutTrailingChunks(readFile(dir.file("out.wav"))), exportedWav(sound.fs, sound.samples))) << sample;
    }
    ASSERT_TRUE(bench.exportName("ADDED", dir.file("added.wav"), report));
    EXPECT_TRUE(sameBytes(withoutTrailingChunks(readFile(dir.file("added.wav"))), exportedWav(24000, added)));
  }
}

}  // namespace
}  // namespace tovix
