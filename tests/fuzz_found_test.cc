// Faults that the fuzz targets of fuzz/ found, each fed again through the path that found it.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "shell/run.h"
#include "support/akai_disk.h"
#include "support/fake_drive.h"
#include "support/temp_dir.h"
#include "transfer/sound_file.h"
#include "volume/layout.h"

namespace tovix {
namespace {

using testing::FakeDrive;
using testing::kS1000;
using testing::kS3000;
using testing::readFile;
using testing::readText;
using testing::TempDir;
using testing::writeFile;

void put16(std::uint8_t* at, unsigned value) {
  at[0] = static_cast<std::uint8_t>(value & 0xFF);
  at[1] = static_cast<std::uint8_t>(value >> 8);
}

// A high-density S1000 or S3000 volume with one sample in slot 0: the 12 name bytes as they
// stand on the disk, `length` bytes from block 17, its header holding 22050 Hz.
void layOneSample(FakeDrive& drive, int kind, const std::vector<std::uint8_t>& name, int length) {
  std::uint8_t* area = drive.block(0);
  for (int b = 0; b < 5; ++b) put16(area + kMapOffset + 2 * b, kMapSystem);
  put16(area + kMapOffset + 2 * 17, kMapEndAkai);
  std::uint8_t* record = area;
  if (kind == kS3000) {
    area[kRecType] = kS3000Marker;
    area[kRecKind] = kS3000;
    record = drive.block(5);
    record[15] = 2;
  }
  std::copy(name.begin(), name.end(), record);
  record[kRecType] = kind == kS3000 ? 0xF3 : 0x73;
  record[kRecLength] = static_cast<std::uint8_t>(length & 0xFF);
  record[kRecLength + 1] = static_cast<std::uint8_t>(length >> 8);
  record[kRecStart] = 17;
  record[kRecKind] = static_cast<std::uint8_t>(kind);
  std::uint8_t* data = drive.block(17);
  for (int i = 0; i < length; ++i) data[i] = static_cast<std::uint8_t>(i * 13 + 5);
  put16(data + 138, 22050);
  // The words the data hold, as the header counts them: a count beyond them is a damaged file.
  put16(data + 26, static_cast<unsigned>((length - (kind == kS3000 ? 192 : 150)) / 2));
  put16(data + 28, 0);
}

struct RunResult {
  int exit;
  std::string log;
};

RunResult run(FakeDrive& drive, const TempDir& dir, const std::vector<std::string>& args) {
  std::FILE* sink = std::tmpfile();
  RunContext context{sink, sink, dir.file("tovixlog.log"), &drive};
  const int exit = runTovix(args, context);
  std::fclose(sink);
  return {exit, readText(dir.file("tovixlog.log"))};
}

// The image target copies every file out by the name the listing gives it. A name that holds
// codes outside the Akai character set (another tool wrote it; loading leaves such codes as
// they are) was turned into Akai characters before the search, came out as other characters
// and found no file at all.
TEST(FuzzFound, FileNamedOutsideTheAkaiSetIsFoundByItsListedName) {
  struct Case {
    const char* what;
    int kind;
    std::vector<std::uint8_t> name;  // as on the disk
    std::string listed;              // as loading gives it
  };
  const Case cases[] = {
      // The image target's find: code 0x99 in the second place.
      {"code 0x99", kS1000, {0x18, 0x99, 0x1E, 0x12, 0x13, 0x18, 0x11, 10, 10, 10, 10, 10}, "N\x99" "THING     "},
      {"code 0x99 on S3000", kS3000, {0x18, 0x99, 0x1E, 0x12, 0x13, 0x18, 0x11, 10, 10, 10, 10, 10}, "N\x99" "THING     "},
      {"small letters", kS1000, {'k', 'i', 'c', 'k', 10, 10, 10, 10, 10, 10, 10, 10}, "kick        "},
      {"codes 41 to 47", kS3000, {41, 42, 47, 10, 10, 10, 10, 10, 10, 10, 10, 10}, ")*/         "},
  };
  constexpr int kLength = 200;  // a header (150 bytes on S1000, 192 on S3000) and some samples
  for (const Case& c : cases) {
    for (const bool raw : {true, false}) {
      SCOPED_TRACE(std::string(c.what) + (raw ? ", raw" : ", WAV"));
      FakeDrive drive(10);
      layOneSample(drive, c.kind, c.name, kLength);
      TempDir dir;
      const std::string out = dir.file("out.bin");
      const RunResult result = raw ? run(drive, dir, {"tovix", "/L", "/RS", c.listed, out})
                                   : run(drive, dir, {"tovix", "/L", c.listed, out});
      EXPECT_EQ(result.exit, kExitOk);
      EXPECT_EQ(result.log, "** File Copied **\r\n");
      const std::vector<std::uint8_t> copied = readFile(out);
      const int head = raw ? 0 : c.kind == kS3000 ? 192 : 150;
      const std::size_t wavHeader = raw ? 0 : 44;
      // The header's pattern bytes give the sample a root note and a tuning: a smpl chunk
      // follows the data of the WAV.
      const std::size_t held = raw || copied.size() < 44 ? copied.size() - wavHeader : copied[40] | copied[41] << 8;
      ASSERT_EQ(held, static_cast<std::size_t>(kLength - head));
      for (int i = head; i < kLength; ++i) {
        ASSERT_EQ(copied[wavHeader + static_cast<std::size_t>(i - head)], drive.block(17)[i]) << "byte " << i;
      }
    }
  }
}

// The import target's find: a FLAC stream whose STREAMINFO leaves the sample count 0 (unknown),
// for which the library states the largest count there is, and whose frames do not decode.
const std::vector<std::uint8_t> kFlacOfUnknownLength = {
    0x66, 0x4C, 0x61, 0x43, 0x00, 0x00, 0x00, 0x22, 0x10, 0x00, 0x10, 0x00, 0x00, 0x00, 0xE3, 0x00,
    0x00, 0xE3, 0x05, 0x62, 0x20, 0xF0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x09, 0x01, 0x2C,
    0x49, 0x63, 0x3E, 0x2A, 0x72, 0x76, 0xDF, 0x00, 0x59, 0x5E, 0x7A, 0xAD, 0x99, 0x67, 0x4C, 0x6B,
    0x84, 0x00, 0x01, 0x28, 0x20, 0x00, 0x00, 0x00, 0x72, 0x65, 0x66, 0x65, 0x72, 0x65, 0x6E, 0x63,
    0x65, 0x20, 0x6C, 0x69, 0x62, 0x46, 0x4C, 0x41, 0x43, 0x20, 0x30, 0x2E, 0x34, 0x2E, 0x32, 0x20,
    0x32, 0x30, 0x32, 0x32, 0x31, 0x30, 0x32, 0x32, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xF8, 0x76, 0x08,
    0x00, 0xFF, 0xF8, 0x76, 0x08, 0x00, 0x01, 0x52, 0x49, 0x46, 0x46, 0x38, 0x01, 0x00, 0x00, 0x57,
    0x41, 0x56, 0x45, 0x66, 0x6D, 0x74, 0x20, 0x28, 0x00, 0x2B, 0x95, 0x18, 0x00, 0x00, 0x0C, 0x39,
    0x00, 0x00, 0xFE, 0xFF, 0x01, 0x00, 0x22, 0x56, 0x00, 0x00, 0x44, 0x18, 0x24, 0x23, 0x78, 0x00,
    0xE1, 0xC4, 0x10, 0x50, 0x83, 0x06, 0x18, 0x30, 0xC1, 0x05, 0x10, 0x43, 0xA1, 0x50, 0x98, 0x6B,
    0xDE, 0x49, 0xE5, 0x8B, 0x2C, 0x59, 0x67, 0x92, 0xF7, 0xB6, 0x13, 0x0A, 0x87, 0x10, 0xAC, 0x00,
    0x00, 0x02, 0x00, 0x10, 0x00, 0x16, 0x00, 0x10, 0x00, 0x04, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x64, 0x61, 0x74, 0x61, 0xF0,
};

// A good FLAC file of these samples, written by libsndfile, with its sample count then made 0.
std::vector<std::uint8_t> flacWithoutCount(const TempDir& dir, const std::vector<std::int16_t>& samples) {
  const std::string path = dir.file("counted.flac");
  SF_INFO info{};
  info.samplerate = 22050;
  info.channels = 1;
  info.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
  SNDFILE* out = sf_open(path.c_str(), SFM_WRITE, &info);
  if (out == nullptr) return {};
  sf_writef_short(out, samples.data(), static_cast<sf_count_t>(samples.size()));
  sf_close(out);
  std::vector<std::uint8_t> bytes = readFile(path);
  // STREAMINFO follows "fLaC" and its block header; the 36-bit count ends it at bytes 21-25,
  // before the 16 bytes of MD5.
  if (bytes.size() < 42) return {};
  bytes[21] &= 0xF0;
  std::fill(bytes.begin() + 22, bytes.begin() + 26, 0);
  return bytes;
}

// A stream of unknown length was counted as the largest count there is: twice that overflowed
// the byte count (undefined behaviour), which came out as -2 bytes, and the sample went onto
// the volume with a header of -1 words. It holds the frames read.
TEST(FuzzFound, SoundStreamOfUnknownLengthHoldsTheFramesRead) {
  TempDir dir;
  std::vector<std::int16_t> tone(300);
  for (std::size_t i = 0; i < tone.size(); ++i) tone[i] = static_cast<std::int16_t>(static_cast<int>(i) * 211 - 30000);
  struct Case {
    const char* what;
    std::vector<std::uint8_t> file;
    std::vector<std::int16_t> samples;
  };
  const Case cases[] = {
      {"frames that do not decode", kFlacOfUnknownLength, {}},
      {"good frames", flacWithoutCount(dir, tone), tone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_FALSE(c.file.empty()) << "libsndfile wrote no FLAC file";
    const std::string in = dir.file("in.flac");
    writeFile(in, c.file);

    SoundFile sound;
    const SoundRead read = readSoundFile(in, sound);
    ASSERT_TRUE(read.read()) << "outcome " << static_cast<int>(read.outcome) << " " << read.reason;
    EXPECT_EQ(sound.samples, c.samples);
    EXPECT_EQ(sound.len, static_cast<long>(2 * c.samples.size()));

    FakeDrive drive(10);
    ASSERT_EQ(run(drive, dir, {"tovix", "/L", "/F", "EMPTY"}).exit, kExitOk);
    const RunResult import = run(drive, dir, {"tovix", "/L", "/W", in, "UNKNOWN"});
    EXPECT_EQ(import.log, "** Sample Copied **\r\n");
    EXPECT_EQ(import.exit, kExitOk);
    // The S3000 sample header at the start of the sample, block 17, keeps the word count.
    const std::uint8_t* header = drive.block(17);
    const long words = header[26] | header[27] << 8 | header[28] << 16 | static_cast<long>(header[29]) << 24;
    EXPECT_EQ(words, static_cast<long>(c.samples.size()));
  }
}

}  // namespace
}  // namespace tovix
