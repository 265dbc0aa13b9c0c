#include "transfer/sound_file.h"

#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/resource.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <csignal>
#include <limits>
#include <string>
#include <vector>

#include "support/akai_disk.h"
#include "support/captured_report.h"
#include "support/fake_drive.h"
#include "support/temp_dir.h"

namespace tovix {
namespace {

using testing::CapturedReport;
using testing::TempDir;
using Bytes = std::vector<std::uint8_t>;

// The sample the import makes, and its name as the slot bears it.
constexpr const char* kSample = "PIANO";
constexpr const char* kSlot = "PIANO       ";

// --- Files written byte by byte, for layouts a writer library would not produce. ---

void appendLe(Bytes& out, std::uint32_t value, int width) {
  for (int i = 0; i < width; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

void appendChunk(Bytes& out, const char* id, const Bytes& body, std::uint32_t declared) {
  out.insert(out.end(), id, id + 4);
  appendLe(out, declared, 4);
  out.insert(out.end(), body.begin(), body.end());
  if (body.size() % 2 != 0 && declared == body.size()) out.push_back(0);
}

void appendChunk(Bytes& out, const char* id, const Bytes& body) {
  appendChunk(out, id, body, static_cast<std::uint32_t>(body.size()));
}

Bytes riff(const Bytes& chunks) {
  Bytes out = {'R', 'I', 'F', 'F'};
  appendLe(out, static_cast<std::uint32_t>(chunks.size() + 4), 4);
  out.insert(out.end(), {'W', 'A', 'V', 'E'});
  out.insert(out.end(), chunks.begin(), chunks.end());
  return out;
}

// A format chunk body of `size` bytes (16, 18 or 40).
Bytes fmtBody(int tag, int channels, std::uint32_t rate, int bits, int size = 16) {
  const int frame = channels * bits / 8;
  Bytes body;
  appendLe(body, static_cast<std::uint32_t>(tag), 2);
  appendLe(body, static_cast<std::uint32_t>(channels), 2);
  appendLe(body, rate, 4);
  appendLe(body, rate * static_cast<std::uint32_t>(frame), 4);
  appendLe(body, static_cast<std::uint32_t>(frame), 2);
  appendLe(body, static_cast<std::uint32_t>(bits), 2);
  if (size >= 18) appendLe(body, static_cast<std::uint32_t>(size - 18), 2);
  if (size == 40) {
    appendLe(body, static_cast<std::uint32_t>(bits), 2);  // valid bits
    appendLe(body, 0x4, 4);                               // front centre
    // The PCM sub-format GUID.
    body.insert(body.end(), {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00,
                             0xAA, 0x00, 0x38, 0x9B, 0x71});
  }
  return body;
}

Bytes pcm16(const std::vector<std::int16_t>& samples) {
  Bytes data;
  for (const std::int16_t s : samples) appendLe(data, static_cast<std::uint16_t>(s), 2);
  return data;
}

Bytes float32(const std::vector<float>& samples) {
  Bytes data;
  for (const float s : samples) appendLe(data, std::bit_cast<std::uint32_t>(s), 4);
  return data;
}

Bytes canonicalWav(std::uint32_t rate, int bits, const Bytes& data, int tag = 1) {
  Bytes chunks;
  appendChunk(chunks, "fmt ", fmtBody(tag, 1, rate, bits));
  appendChunk(chunks, "data", data);
  return riff(chunks);
}

// --- Files written through libsndfile. ---

void writeThroughLibrary(const std::string& path, int format, int channels, int rate,
                         const std::vector<int>& frames) {
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = channels;
  info.format = format;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
  const sf_count_t count = static_cast<sf_count_t>(frames.size()) / channels;
  EXPECT_EQ(sf_writef_int(file, frames.data(), count), count);
  sf_close(file);
}

// What the import of a sound file says about it once it is read: the copying line in the
// screen form, then the rate, the bits and the bytes in both.
std::string fileLines(const std::string& path, long fs, int bits, long len, bool logForm) {
  return (logForm ? "" : "\n Copying " + path + " to \"" + kSlot + "\"") + "\nFs=" + std::to_string(fs) +
         ", \nbits=" + std::to_string(bits) + ", " + std::to_string(len) + " bytes\n";
}

// What the import says before it opens the file: slot 0 of an empty S3000 volume, with the
// name an empty record of its directory loads as.
std::string slotLines(bool logForm) {
  return logForm ? "\nSample number=0\n" : "\n Overwriting: \"000000000000\"\nSample number=0\n";
}

// A whole import of one file onto an empty S3000 volume, as a run shows it.
struct Import {
  CapturedReport report;
  bool copied = false;
  bool wrote = false;  // the drive got a write
};

Import importOnto(const std::string& path, bool logForm) {
  testing::AkaiDisk disk(testing::kS3000);
  testing::FakeDrive drive(disk.dens());
  drive.bytes() = disk.image();
  testing::JobBench bench(drive);
  Import import{CapturedReport(logForm)};
  CapturedReport loading;
  if (!bench.load(loading)) {
    ADD_FAILURE() << "the empty volume does not load: " << loading.out;
    return import;
  }
  const std::size_t loadCalls = drive.calls().size();
  import.copied = bench.importFile(path, kSample, import.report);
  for (std::size_t i = loadCalls; i < drive.calls().size(); ++i) {
    if (drive.calls()[i].op == testing::Op::Write) import.wrote = true;
  }
  return import;
}

class SoundFileTest : public ::testing::Test {
 protected:
  std::string file(const std::string& name, const Bytes& bytes) {
    const std::string path = dir_.file(name);
    testing::writeFile(path, bytes);
    return path;
  }

  // Expects the file to be read with these values and samples.
  void expectAccepted(const std::string& path, long fs, int bits,
                      const std::vector<std::int16_t>& samples) {
    SoundFile sound;
    const SoundRead read = readSoundFile(path, sound);
    ASSERT_TRUE(read.read()) << "outcome " << static_cast<int>(read.outcome) << " " << read.reason;
    const long len = 2 * static_cast<long>(samples.size());
    EXPECT_EQ(sound.fs, fs);
    EXPECT_EQ(sound.bits, bits);
    EXPECT_EQ(sound.len, len);
    EXPECT_EQ(sound.samples, samples);
  }

  TempDir dir_;
};

// 8-bit unsigned data with 128 as the zero line become (b - 128) * 256.
TEST_F(SoundFileTest, EightBitSamplesAreCentredAndWidened) {
  const std::string path = file("u8.wav", canonicalWav(11025, 8, {0x80, 0xFF, 0x00, 0x01, 0x81}));
  expectAccepted(path, 11025, 8, {0, 0x7F00, -0x8000, -0x7F00, 0x0100});
}

TEST_F(SoundFileTest, SixteenBitSamplesComeAsTheyAre) {
  const std::vector<std::int16_t> samples = {0x1234, -2, 32767, -32768};
  expectAccepted(file("s16.wav", canonicalWav(44100, 16, pcm16(samples))), 44100, 16, samples);
}

// The format chunk may carry an extension, the data may follow other chunks.
TEST_F(SoundFileTest, WavLayoutsBeyondTheCanonicalOneAreRead) {
  const std::vector<std::int16_t> samples = {100, -100, 0x7654, -0x7654};
  const Bytes data = pcm16(samples);
  struct Case {
    const char* name;
    Bytes bytes;
  };
  Bytes ext18, ext40, list, factAndOdd;
  appendChunk(ext18, "fmt ", fmtBody(1, 1, 22050, 16, 18));
  appendChunk(ext18, "data", data);
  appendChunk(ext40, "fmt ", fmtBody(0xFFFE, 1, 22050, 16, 40));
  appendChunk(ext40, "data", data);
  appendChunk(list, "fmt ", fmtBody(1, 1, 22050, 16));
  appendChunk(list, "LIST", {'I', 'N', 'F', 'O', 'I', 'N', 'A', 'M', 4, 0, 0, 0, 'a', 'b', 'c', 0});
  appendChunk(list, "data", data);
  // An odd-sized chunk ahead of the data is padded to an even length.
  appendChunk(factAndOdd, "fmt ", fmtBody(1, 1, 22050, 16));
  appendChunk(factAndOdd, "junk", {1, 2, 3});
  appendChunk(factAndOdd, "data", data);
  const Case cases[] = {
      {"fmt18.wav", riff(ext18)},
      {"extensible.wav", riff(ext40)},
      {"list.wav", riff(list)},
      {"junk.wav", riff(factAndOdd)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    expectAccepted(file(c.name, c.bytes), 22050, 16, samples);
  }
}

// 24- and 32-bit samples keep their top 16 bits, rounded toward minus infinity.
TEST_F(SoundFileTest, WideIntegerSamplesKeepTheirTop16Bits) {
  const std::vector<int> frames = {0x12345678, -0x12345678, 0x7FFFFFFF, std::numeric_limits<int>::min(),
                                   0x0000FFFF, -1};
  const std::vector<std::int16_t> top = {0x1234, -0x1235, 0x7FFF, -0x8000, 0, -1};
  struct Case {
    const char* name;
    int format, bits;
  };
  const Case cases[] = {
      {"s24.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 24},
      {"s32.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_32, 32},
      {"s24x.wav", SF_FORMAT_WAVEX | SF_FORMAT_PCM_24, 24},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir_.file(c.name);
    writeThroughLibrary(path, c.format, 1, 48000, frames);
    expectAccepted(path, 48000, c.bits, top);
  }
}

TEST_F(SoundFileTest, OtherContainersAreRead) {
  struct Case {
    const char* name;
    int format, bits;
    std::vector<std::int16_t> samples;
  };
  // Written as 32-bit values: a 16-bit file keeps the top 16, an 8-bit file the top 8.
  const std::vector<int> frames = {0x12340000, -0x12000000, 0x7F000000, 0};
  const Case cases[] = {
      {"s16.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 16, {0x1234, -0x1200, 0x7F00, 0}},
      {"s8.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_S8, 8, {0x1200, -0x1200, 0x7F00, 0}},
      {"u8.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 8, {0x1200, -0x1200, 0x7F00, 0}},
      {"s16.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 16, {0x1234, -0x1200, 0x7F00, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir_.file(c.name);
    writeThroughLibrary(path, c.format, 1, 32000, frames);
    expectAccepted(path, 32000, c.bits, c.samples);
  }
}

// Float data are scaled to 16 bits and clipped at the ends of the range, never wrapped.
TEST_F(SoundFileTest, FloatSamplesAreScaledAndClipped) {
  const std::vector<float> values = {0.0f, 0.5f,  -0.5f, 1.0f, -1.0f, 1.5f, -3.0f, 0.25f,
                                     100.0f, std::numeric_limits<float>::infinity(),
                                     -std::numeric_limits<float>::infinity()};
  const std::vector<std::int16_t> expected = {0,      16384,  -16384, 32767, -32768, 32767,
                                              -32768, 8192,   32767,  32767, -32768};
  expectAccepted(file("float.wav", canonicalWav(44100, 32, float32(values), 3)), 44100, 32, expected);
}

// A damaged float file holding not-a-number values gives silence there.
TEST_F(SoundFileTest, FloatNotANumberBecomesSilence) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  expectAccepted(file("nan.wav", canonicalWav(44100, 32, float32({0.5f, nan, -nan, -0.5f}), 3)),
                 44100, 32, {16384, 0, 0, -16384});
}

TEST_F(SoundFileTest, DoubleSamplesReportSixtyFourBits) {
  const std::string path = dir_.file("double.wav");
  SF_INFO info{};
  info.samplerate = 8000;
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_DOUBLE;
  SNDFILE* out = sf_open(path.c_str(), SFM_WRITE, &info);
  ASSERT_NE(out, nullptr);
  const double values[] = {0.75, -2.0};
  sf_writef_double(out, values, 2);
  sf_close(out);
  expectAccepted(path, 8000, 64, {24576, -32768});
}

// A data chunk that declares more than the file holds gives the frames present, no more.
TEST_F(SoundFileTest, TruncatedDataCountsTheFramesPresent) {
  Bytes chunks;
  appendChunk(chunks, "fmt ", fmtBody(1, 1, 22050, 16));
  appendChunk(chunks, "data", {0x01, 0x00, 0x02, 0x00, 0x03, 0x00, 0x04}, 1000);
  expectAccepted(file("short.wav", riff(chunks)), 22050, 16, {1, 2, 3});
}

// Reading goes on across the library's chunks of frames.
TEST_F(SoundFileTest, LongFileIsReadWhole) {
  std::vector<std::int16_t> samples(10007);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    samples[i] = static_cast<std::int16_t>(static_cast<int>(i) * 37 - 20000);
  }
  expectAccepted(file("long.wav", canonicalWav(22050, 16, pcm16(samples))), 22050, 16, samples);
}

// More frames than any volume can hold: the import's count of room sees them all.
TEST_F(SoundFileTest, FileTooLongForAnyVolumeIsCountedWhole) {
  const long frames = kMostSamplesRead + 3;
  const std::string path =
      file("huge.wav", canonicalWav(22050, 16, Bytes(static_cast<std::size_t>(2 * frames), 0)));
  SoundFile sound;
  ASSERT_TRUE(readSoundFile(path, sound).read());
  EXPECT_EQ(sound.len, 2 * frames);
  EXPECT_EQ(sound.samples.size(), static_cast<std::size_t>(kMostSamplesRead));
}

// The import tells what it read: the screen form names the file and the slot first, the log
// form leaves that line out and logs only the outcome.
TEST_F(SoundFileTest, ImportPrintsTheValuesAndTheLogFormLeavesOutTheCopyingLine) {
  const std::string path = file("u8.wav", canonicalWav(8000, 8, Bytes(1000, 0x80)));
  for (const bool logForm : {false, true}) {
    SCOPED_TRACE(logForm ? "log form" : "screen form");
    const Import import = importOnto(path, logForm);
    EXPECT_TRUE(import.copied);
    EXPECT_EQ(import.report.out,
              slotLines(logForm) + fileLines(path, 8000, 8, 2000, logForm) + (logForm ? "" : "\nFinished!\n"));
    EXPECT_EQ(import.report.logText, logForm ? "** Sample Copied **\n" : "");
  }
}

TEST_F(SoundFileTest, RatesUpTo65535HzAreAccepted) {
  const std::string path = dir_.file("top.wav");
  writeThroughLibrary(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 65535, {0x10000, 0x20000});
  expectAccepted(path, 65535, 16, {1, 2});
}

TEST_F(SoundFileTest, RateTooHighForTheSamplerIsRejected) {
  for (const long rate : {65536L, 96000L}) {
    SCOPED_TRACE(rate);
    const std::string path = file("high.wav", canonicalWav(static_cast<std::uint32_t>(rate), 16,
                                                           pcm16({1, 2, 3, 4})));
    // What was read comes with the refusal: the import shows it.
    SoundFile sound;
    EXPECT_EQ(readSoundFile(path, sound).outcome, SoundRead::Outcome::RateTooHigh);
    EXPECT_EQ(sound.fs, rate);
    EXPECT_EQ(sound.bits, 16);
    EXPECT_EQ(sound.len, 8);
    EXPECT_EQ(sound.samples, (std::vector<std::int16_t>{1, 2, 3, 4}));

    for (const bool logForm : {false, true}) {
      SCOPED_TRACE(logForm ? "log form" : "screen form");
      const Import import = importOnto(path, logForm);
      EXPECT_FALSE(import.copied);
      EXPECT_FALSE(import.wrote);
      EXPECT_EQ(import.report.out, slotLines(logForm) + fileLines(path, rate, 16, 8, logForm) +
                                       (logForm ? "" : "\nSample rate " + std::to_string(rate) +
                                                           " Hz is too high for the sampler!\n"));
      EXPECT_EQ(import.report.logText, logForm ? "** Not Mono .WAV **\n" : "");
    }
  }
}

// A file of more than two channels is not mono (a stereo one makes a pair); a file the library
// cannot open is no sound file at all, and cannot be read, with the library's reason.
TEST_F(SoundFileTest, ThreeChannelsAreNotMonoAndNonSoundFilesCannotBeRead) {
  const std::string three = dir_.file("three.wav");
  writeThroughLibrary(three, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 3, 44100, {1, 2, 3, 4, 5, 6});
  Bytes fourByHand;
  appendChunk(fourByHand, "fmt ", fmtBody(1, 4, 44100, 16));
  appendChunk(fourByHand, "data", pcm16({1, 2, 3, 4, 5, 6, 7, 8}));
  const std::string text = "This is a note, not a sound.\n";
  struct Case {
    std::string path;
    SoundRead::Outcome outcome;
    std::string reason;
  };
  const Case cases[] = {
      {three, SoundRead::Outcome::NotMono, "3 channels; a sample is made of a mono or stereo file only"},
      {file("four-by-hand.wav", riff(fourByHand)), SoundRead::Outcome::NotMono,
       "4 channels; a sample is made of a mono or stereo file only"},
      {file("notes.txt", Bytes(text.begin(), text.end())), SoundRead::Outcome::NotSound, "Format not recognised."},
      {file("empty.wav", {}), SoundRead::Outcome::NotSound, "Format not recognised."},
      {file("header-only.wav", {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'A', 'V', 'E'}), SoundRead::Outcome::NotSound,
       "Error in WAV file. No 'data' chunk marker."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    SoundFile sound;
    const SoundRead read = readSoundFile(c.path, sound);
    EXPECT_EQ(read.outcome, c.outcome);
    EXPECT_EQ(read.reason, c.reason);
    const bool mono = c.outcome == SoundRead::Outcome::NotMono;

    const Import screen = importOnto(c.path, false);
    EXPECT_FALSE(screen.copied);
    EXPECT_FALSE(screen.wrote);
    EXPECT_EQ(screen.report.out,
              slotLines(false) + (mono ? "\n.WAV file must be mono!\n" : "\nError reading " + c.path + "!\n"));

    const Import log = importOnto(c.path, true);
    EXPECT_EQ(log.report.out, slotLines(true));
    EXPECT_EQ(log.report.logText, mono ? "** Not Mono .WAV **\n" : "** Error Reading File **\n");
  }
}

// The plainest WAV files are read without the library, other layouts through it: either way a
// file gives what the library itself reads of it, sample for sample and channel for channel, and
// no instrument. Each layout once as the plain 44-byte header and once with a chunk after the
// data, which leaves it to the library.
TEST_F(SoundFileTest, PlainWavFilesGiveWhatTheLibraryReads) {
  struct Case {
    const char* what;
    int channels;
    std::uint32_t rate;
    std::size_t frames;
    ChannelChoice choice;
  };
  const Case cases[] = {
      {"no frames", 1, 44100, 0, ChannelChoice::Both},
      {"one frame", 1, 22050, 1, ChannelChoice::Both},
      {"more frames than one read takes", 1, 44100, 70001, ChannelChoice::Both},
      {"a stereo pair", 2, 44100, 3001, ChannelChoice::Both},
      {"a stereo pair read in growing steps", 2, 44100, 20011, ChannelChoice::Both},
      {"the left channel", 2, 32000, 3001, ChannelChoice::Left},
      {"the right channel", 2, 32000, 3001, ChannelChoice::Right},
      {"the mean of odd sums", 2, 48000, 3001, ChannelChoice::Mix},
      {"a rate too high", 1, 96000, 500, ChannelChoice::Both},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::int16_t> values(c.frames * static_cast<std::size_t>(c.channels));
    for (std::size_t i = 0; i < values.size(); ++i) {
      values[i] = static_cast<std::int16_t>(i % 7 == 0 ? -32768 : i % 11 == 0 ? 32767 : (i * 7919) % 65536 - 32768);
    }
    for (const bool trailing : {false, true}) {
      SCOPED_TRACE(trailing ? "with a chunk after its data" : "plain");
      Bytes chunks;
      appendChunk(chunks, "fmt ", fmtBody(1, c.channels, c.rate, 16));
      appendChunk(chunks, "data", pcm16(values));
      if (trailing) appendChunk(chunks, "junk", Bytes{1, 2, 3, 4});
      const std::string path = file(trailing ? "trailing.wav" : "plain.wav", riff(chunks));

      SF_INFO info{};
      SNDFILE* theirs = sf_open(path.c_str(), SFM_READ, &info);
      ASSERT_NE(theirs, nullptr) << sf_strerror(nullptr);
      std::vector<int> frames(values.size());
      ASSERT_EQ(sf_readf_int(theirs, frames.data(), info.frames), info.frames);
      sf_close(theirs);
      std::vector<std::int16_t> left;
      std::vector<std::int16_t> right;
      for (std::size_t f = 0; f < c.frames; ++f) {
        const int a = frames[f * static_cast<std::size_t>(c.channels)];
        const int b = c.channels == 2 ? frames[2 * f + 1] : a;
        if (c.choice == ChannelChoice::Mix) {
          left.push_back(static_cast<std::int16_t>((static_cast<long long>(a) + b) >> 17));
        } else {
          left.push_back(static_cast<std::int16_t>((c.choice == ChannelChoice::Right ? b : a) >> 16));
          if (c.channels == 2 && c.choice == ChannelChoice::Both) right.push_back(static_cast<std::int16_t>(b >> 16));
        }
      }

      SoundFile sound;
      const SoundRead read = readSoundFile(path, sound, c.choice);
      const SoundRead::Outcome expected = c.rate > 65535 ? SoundRead::Outcome::RateTooHigh : SoundRead::Outcome::Read;
      EXPECT_EQ(read.outcome, expected) << read.reason;
      EXPECT_EQ(sound.fs, static_cast<long>(c.rate));
      EXPECT_EQ(sound.bits, 16);
      EXPECT_EQ(sound.len, 2 * static_cast<long>(c.frames));
      EXPECT_EQ(sound.channels, right.empty() ? 1 : 2);
      EXPECT_EQ(sound.samples, left);
      EXPECT_EQ(sound.right, right);
      EXPECT_FALSE(sound.instrument.has_value());
      EXPECT_EQ(sound.claimed, 0);
    }
  }
}

// A sound read to be kept out of memory gives, from its temporary files, the samples the reader
// gives in memory, on every path through the reader and across its pieces; where a file cannot
// take them all (here: cut short by the limit of a file's size), they come back into memory.
TEST_F(SoundFileTest, SpooledSoundsGiveTheSamplesReadInMemory) {
  std::vector<int> frames;  // 40001 stereo frames: more than two of the reader's pieces
  for (int i = 0; i < 2 * 40001; ++i) frames.push_back((i * 7919 % 65521 - 32760) * 65536 + i % 256);
  std::vector<std::int16_t> mono(40001);
  for (std::size_t i = 0; i < mono.size(); ++i) mono[i] = static_cast<std::int16_t>(static_cast<int>(i) * 37 - 20000);
  const std::string plain = file("plain.wav", canonicalWav(22050, 16, pcm16(mono)));
  const std::string empty = file("empty.wav", canonicalWav(22050, 16, {}));
  const std::string s24 = dir_.file("s24.wav");
  writeThroughLibrary(s24, SF_FORMAT_WAV | SF_FORMAT_PCM_24, 2, 44100, frames);
  const std::string s16 = dir_.file("s16.aiff");
  writeThroughLibrary(s16, SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 1, 44100, std::vector<int>(frames.begin(), frames.begin() + 40001));
  const std::string floats = dir_.file("float.wav");
  writeThroughLibrary(floats, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, 44100, frames);
  struct Case {
    const char* what;
    std::string path;
    ChannelChoice choice;
  };
  const Case cases[] = {
      {"plain WAV, read without the library", plain, ChannelChoice::Both},
      {"plain WAV of no frames", empty, ChannelChoice::Both},
      {"16-bit mono through the library", s16, ChannelChoice::Both},
      {"24-bit stereo pair", s24, ChannelChoice::Both},
      {"24-bit stereo, the right channel", s24, ChannelChoice::Right},
      {"24-bit stereo mixed", s24, ChannelChoice::Mix},
      {"float stereo pair", floats, ChannelChoice::Both},
  };
  const auto words = [](const ChannelSamples& channel) {
    std::vector<std::int16_t> all(channel.size());
    EXPECT_TRUE(channel.read(0, all));
    return all;
  };
  constexpr rlim_t kCut = 40000;  // bytes: past the reader's first piece of 16384 words
  for (const Case& c : cases) {
    for (const bool limited : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (limited ? ", the temporary file cut short" : ""));
      SoundFile held;
      ASSERT_TRUE(readSoundFile(c.path, held, c.choice).read());
      SoundFile spilled;
      rlimit before{};
      ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
      const auto xfsz = std::signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails, nothing more
      if (limited) {
        rlimit cut = before;
        cut.rlim_cur = kCut;
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &cut), 0);
      }
      const SoundRead read = readSoundFile(c.path, spilled, c.choice, SampleKeeping::Spooled);
      ::setrlimit(RLIMIT_FSIZE, &before);
      std::signal(SIGXFSZ, xfsz);
      ASSERT_TRUE(read.read()) << read.reason;
      const bool inMemory = limited && 2 * held.samples.size() > kCut;
      EXPECT_EQ(spilled.spooled == nullptr, inMemory);
      EXPECT_EQ(spilled.spooledRight != nullptr, !inMemory && held.channels == 2);
      EXPECT_EQ(spilled.samples.empty(), !inMemory || held.samples.empty());
      EXPECT_EQ(spilled.len, held.len);
      EXPECT_EQ(spilled.channels, held.channels);
      EXPECT_EQ(words(channelSamples(spilled, false)), held.samples);
      EXPECT_EQ(words(channelSamples(spilled, true)), held.right);
      if (held.samples.empty()) continue;
      // A piece from the middle, across the reader's pieces.
      std::vector<std::int16_t> middle(20000);
      ASSERT_TRUE(channelSamples(spilled, false).read(10000, middle));
      EXPECT_TRUE(std::equal(middle.begin(), middle.end(), held.samples.begin() + 10000));
      EXPECT_FALSE(channelSamples(spilled, false).read(held.samples.size() - 1, middle));  // past the end
    }
  }
}

TEST_F(SoundFileTest, MissingFileOrFolderCannotBeRead) {
  const std::string paths[] = {dir_.file("missing.wav"), dir_.path().string()};
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    SoundFile sound;
    EXPECT_EQ(readSoundFile(path, sound).outcome, SoundRead::Outcome::OpenFailed);

    const Import screen = importOnto(path, false);
    EXPECT_FALSE(screen.copied);
    EXPECT_FALSE(screen.wrote);
    EXPECT_EQ(screen.report.out, slotLines(false) + "\nError reading " + path + "!\n");

    const Import log = importOnto(path, true);
    EXPECT_EQ(log.report.out, slotLines(true));
    EXPECT_EQ(log.report.logText, "** Error Reading File **\n");
  }
}

}  // namespace
}  // namespace tovix
