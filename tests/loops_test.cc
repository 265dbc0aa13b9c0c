// Loops, root notes and tunings: what a sound file tells (a `smpl` chunk, or the copy of a
// sample header that other tools' exports carry) goes into the sample header of each kind,
// --root and --loop set or override it, and the export gives it back in a `smpl` chunk that
// libsndfile reads as the file it came from.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "shell/command_line.h"
#include "shell/sample_options.h"
#include "support/akai_disk.h"
#include "support/captured_run.h"
#include "support/json_value.h"
#include "support/temp_dir.h"

namespace tovix {
namespace {

using testing::kindName;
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
using testing::storedFile;
using testing::TempDir;
using testing::writeFile;
using Bytes = std::vector<std::uint8_t>;


std::uint32_t le(const Bytes& b, std::size_t at, int width) {
  std::uint32_t v = 0;
  for (int i = width - 1; i >= 0; --i) v = v << 8 | b.at(at + static_cast<std::size_t>(i));
  return v;
}

void putLe(Bytes& out, std::uint32_t value, int width) {
  for (int i = 0; i < width; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// The body of the first chunk of this id in a RIFF file, or none.
std::optional<Bytes> chunkOf(const Bytes& wav, const std::string& id) {
  for (std::size_t at = 12; at + 8 <= wav.size();) {
    const std::uint32_t size = le(wav, at + 4, 4);
    if (std::string(wav.begin() + static_cast<std::ptrdiff_t>(at), wav.begin() + static_cast<std::ptrdiff_t>(at) + 4) == id) {
      if (at + 8 + size > wav.size()) return std::nullopt;
      return Bytes(wav.begin() + static_cast<std::ptrdiff_t>(at + 8), wav.begin() + static_cast<std::ptrdiff_t>(at + 8 + size));
    }
    at += 8 + size + (size & 1);
  }
  return std::nullopt;
}

// A sound file from another tool, by the tests' own writer: a mono 16-bit WAV with a `smpl`
// chunk after the data. Each loop is its type (0 forward, 1 alternating, 2 backward), its first
// and last frame and its repeat count.
struct SmplLoop {
  std::uint32_t type, start, last, count;
};
Bytes smplWav(int rate, const std::vector<std::int16_t>& samples, std::uint32_t unity, std::uint32_t fraction,
              const std::vector<SmplLoop>& loops) {
  Bytes body = {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '};
  putLe(body, 16, 4);
  putLe(body, 1, 2);
  putLe(body, 1, 2);
  putLe(body, static_cast<std::uint32_t>(rate), 4);
  putLe(body, static_cast<std::uint32_t>(rate * 2), 4);
  putLe(body, 2, 2);
  putLe(body, 16, 2);
  body.insert(body.end(), {'d', 'a', 't', 'a'});
  putLe(body, static_cast<std::uint32_t>(2 * samples.size()), 4);
  for (const std::int16_t s : samples) putLe(body, static_cast<std::uint16_t>(s), 2);
  body.insert(body.end(), {'s', 'm', 'p', 'l'});
  putLe(body, static_cast<std::uint32_t>(36 + 24 * loops.size()), 4);
  for (const std::uint32_t v : {0u, 0u, 1'000'000'000u / static_cast<std::uint32_t>(rate), unity, fraction, 0u, 0u,
                                static_cast<std::uint32_t>(loops.size()), 0u}) {
    putLe(body, v, 4);
  }
  for (std::size_t i = 0; i < loops.size(); ++i) {
    for (const std::uint32_t v : {static_cast<std::uint32_t>(i), loops[i].type, loops[i].start, loops[i].last, 0u,
                                  loops[i].count}) {
      putLe(body, v, 4);
    }
  }
  Bytes wav = {'R', 'I', 'F', 'F'};
  putLe(wav, static_cast<std::uint32_t>(body.size()), 4);
  wav.insert(wav.end(), body.begin(), body.end());
  return wav;
}

// An AIFF file of silence with an INST chunk: base note 69, detuned by -4 cents as it plays (or
// by `detune`), and a forward sustain loop between markers at frames 100 and 1500.
Bytes instAiff(std::uint32_t frames, std::int8_t detune = -4) {
  const auto be = [](Bytes& out, std::uint32_t value, int width) {
    for (int i = width - 1; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
  };
  const auto chunk = [&](Bytes& out, const char* id, const Bytes& body) {
    out.insert(out.end(), id, id + 4);
    be(out, static_cast<std::uint32_t>(body.size()), 4);
    out.insert(out.end(), body.begin(), body.end());
  };
  Bytes comm;
  be(comm, 1, 2);
  be(comm, frames, 4);
  be(comm, 16, 2);
  comm.insert(comm.end(), {0x40, 0x0D, 0xAC, 0x44, 0, 0, 0, 0, 0, 0});  // 22050 Hz, 80-bit extended
  Bytes mark;
  be(mark, 2, 2);
  for (const auto& [id, at] : {std::pair{1u, 100u}, std::pair{2u, 1500u}}) {
    be(mark, id, 2);
    be(mark, at, 4);
    mark.insert(mark.end(), {1, 'm'});  // a one-letter name, no pad byte needed
  }
  // Base note, detune, key range, velocity range, gain; sustain loop: forward, markers 1 to 2;
  // no release loop.
  const Bytes inst = {69, static_cast<std::uint8_t>(detune), 0, 127, 1, 127, 0, 0, 0, 1, 0, 1, 0, 2, 0, 0, 0, 0, 0, 0};
  Bytes ssnd(8 + 2 * static_cast<std::size_t>(frames), 0);
  Bytes body = {'A', 'I', 'F', 'F'};
  chunk(body, "COMM", comm);
  chunk(body, "MARK", mark);
  chunk(body, "INST", inst);
  chunk(body, "SSND", ssnd);
  Bytes file = {'F', 'O', 'R', 'M'};
  be(file, static_cast<std::uint32_t>(body.size()), 4);
  file.insert(file.end(), body.begin(), body.end());
  return file;
}

// What libsndfile reads of a file's instrument: the base note, the detune and the loops.
struct ReadBack {
  bool found = false;
  int basenote = 0;
  int detune = 0;
  struct Loop {
    int mode;
    std::uint32_t start, end, count;
    bool operator==(const Loop&) const = default;
  };
  std::vector<Loop> loops;
};
ReadBack readBack(const std::string& path) {
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  ReadBack back;
  if (file == nullptr) return back;
  SF_INSTRUMENT instrument{};
  back.found = sf_command(file, SFC_GET_INSTRUMENT, &instrument, sizeof instrument) == SF_TRUE;
  back.basenote = instrument.basenote;
  back.detune = instrument.detune;
  for (int i = 0; i < instrument.loop_count && i < 16; ++i) {
    const auto& l = instrument.loops[i];
    back.loops.push_back({l.mode, l.start, l.end, l.count});
  }
  sf_close(file);
  return back;
}

void writeWithInstrument(const std::string& path, int rate, const std::vector<std::int16_t>& samples,
                         const SF_INSTRUMENT& instrument) {
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
  SF_INSTRUMENT copy = instrument;
  ASSERT_EQ(sf_command(file, SFC_SET_INSTRUMENT, &copy, sizeof copy), SF_TRUE);
  sf_write_short(file, samples.data(), static_cast<sf_count_t>(samples.size()));
  sf_close(file);
}

// An image in a folder of its own, and runs of the tool on it.
class Disk {
 public:
  explicit Disk(const Bytes& image) : path_(dir_.file("disk.img")) { writeFile(path_, image); }
  explicit Disk(int kind) : Disk(AkaiDisk(kind).image()) {}
  CapturedRun run(std::vector<std::string> args) {
    std::vector<std::string> line = {"-i", path_};
    line.insert(line.end(), args.begin(), args.end());
    return runTool(line, {dir_.path().string(), nullptr, {}});
  }
  std::string file(const std::string& name) const { return dir_.file(name); }
  Bytes image() const { return readFile(path_); }
  // The sample file in `slot`.
  Bytes sample(int kind, int slot) const { return storedFile(image(), kind, slot).bytes; }

 private:
  TempDir dir_;
  std::string path_;
};

// A header's instrument fields: S1000 and S3000 bytes 2, 16-21, 30-33, 38-133 and 140; S900
// bytes 22-23, 26 and 28-39.
Bytes instrumentBytes(const Bytes& sample, int kind) {
  Bytes out;
  const auto take = [&](std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i) out.push_back(sample.at(i));
  };
  if (kind == kS900) {
    take(22, 24);
    take(26, 27);
    take(28, 40);
  } else {
    take(2, 3);
    take(16, 22);
    take(30, 34);
    take(38, 134);
    take(140, 141);
  }
  return out;
}

const std::vector<std::int16_t> kTone = testing::testSamples(2000, 5);

// Import, export, and libsndfile reads the export: the loops (start, end, mode) and the base
// note and detune come back, within what the header keeps (the S900 tunes in sixteenths of a
// semitone and keeps one loop, the others loop forward only).
TEST(Loops, RoundTripThroughEachKind) {
  using L = ReadBack::Loop;
  struct Case {
    int kind;
    std::vector<L> given;  // as libsndfile writes them: the end one past the loop's last frame
    std::vector<L> back;
    int detuneSlack;
  };
  const Case cases[] = {
      {kS1000, {{SF_LOOP_FORWARD, 100, 1500, 0}, {SF_LOOP_FORWARD, 1600, 1900, 3}},
       {{SF_LOOP_FORWARD, 100, 1500, 0}, {SF_LOOP_FORWARD, 1600, 1900, 3}}, 0},
      {kS3000, {{SF_LOOP_FORWARD, 0, 2000, 0}}, {{SF_LOOP_FORWARD, 0, 2000, 0}}, 0},
      {kS900, {{SF_LOOP_ALTERNATING, 100, 1500, 0}}, {{SF_LOOP_ALTERNATING, 100, 1500, 0}}, 3},
      {kS900, {{SF_LOOP_FORWARD, 1000, 1999, 0}, {SF_LOOP_FORWARD, 10, 20, 0}}, {{SF_LOOP_FORWARD, 1000, 1999, 0}}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(kindName(c.kind) + ", " + std::to_string(c.given.size()) + " loops");
    Disk disk(c.kind);
    SF_INSTRUMENT instrument{};
    instrument.basenote = 69;
    instrument.detune = 10;
    instrument.loop_count = static_cast<int>(c.given.size());
    for (std::size_t i = 0; i < c.given.size(); ++i) {
      instrument.loops[i] = {c.given[i].mode, c.given[i].start, c.given[i].end, c.given[i].count};
    }
    const std::string in = disk.file("in.wav");
    writeWithInstrument(in, 22050, kTone, instrument);
    ASSERT_EQ(disk.run({"/W", in, "LOOPED"}).exit, 0);
    const std::string out = disk.file("out.wav");
    ASSERT_EQ(disk.run({"LOOPED", out}).exit, 0);

    const ReadBack back = readBack(out);
    ASSERT_TRUE(back.found);
    EXPECT_EQ(back.basenote, 69);
    EXPECT_LE(std::abs(back.detune - 10), c.detuneSlack) << back.detune;
    EXPECT_EQ(back.loops, c.back);
  }
}

// An AIFF file's detune says how it is to be tuned as it plays, as the sampler's fine tune does;
// its base note is the root note. In the export's smpl chunk the same pitch is 4 cents above
// key 69.
TEST(Loops, AiffInstrumentChunkGivesRootTuningAndLoop) {
  Disk disk(kS1000);
  const std::string in = disk.file("inst.aiff");
  writeFile(in, instAiff(2000));
  ASSERT_EQ(disk.run({"/W", in, "AIFF"}).exit, 0);
  const Bytes sample = disk.sample(kS1000, 0);
  EXPECT_EQ(sample[2], 69);
  // 4 cents down is 10/256 semitone down: the semitone below and 246/256 up from it.
  EXPECT_EQ(sample[20], 0xF6);
  EXPECT_EQ(sample[21], 0xFF);
  EXPECT_EQ(sample[16], 1);
  EXPECT_EQ(le(sample, 38, 4), 1500u);
  EXPECT_EQ(le(sample, 44, 4), 1400u);
  const std::string out = disk.file("out.wav");
  ASSERT_EQ(disk.run({"AIFF", out}).exit, 0);
  const ReadBack back = readBack(out);
  EXPECT_EQ(back.basenote, 69);
  EXPECT_EQ(back.detune, 4);
  EXPECT_EQ(back.loops, (std::vector<ReadBack::Loop>{{SF_LOOP_FORWARD, 100, 1500, 0}}));
}

// Loop types as other tools write them: the S1000 and S3000 loop forward only, the S900 also
// alternates; a backward loop becomes a forward one, which plays the same seam.
TEST(Loops, LoopTypesOfOtherToolsMapToTheNearestMode) {
  struct Case {
    int kind;
    std::uint32_t type;  // in the smpl chunk
    int mode;            // as the export gives it back
    std::uint8_t s900Mode;
  };
  const Case cases[] = {
      {kS900, 0, SF_LOOP_FORWARD, 'L'},  {kS900, 1, SF_LOOP_ALTERNATING, 'A'}, {kS900, 2, SF_LOOP_FORWARD, 'L'},
      {kS1000, 0, SF_LOOP_FORWARD, 0},   {kS1000, 1, SF_LOOP_FORWARD, 0},      {kS1000, 2, SF_LOOP_FORWARD, 0},
      {kS3000, 0, SF_LOOP_FORWARD, 0},   {kS3000, 1, SF_LOOP_FORWARD, 0},      {kS3000, 2, SF_LOOP_FORWARD, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(kindName(c.kind) + ", smpl loop type " + std::to_string(c.type));
    Disk disk(c.kind);
    const std::string in = disk.file("other.wav");
    writeFile(in, smplWav(22050, kTone, 60, 0, {{c.type, 950, 1949, 0}}));
    ASSERT_EQ(disk.run({"/W", in, "OTHER"}).exit, 0);
    const Bytes sample = disk.sample(c.kind, 0);
    if (c.kind == kS900) {
      EXPECT_EQ(sample[26], c.s900Mode);
      EXPECT_EQ(le(sample, 28, 4), 1950u);  // where playback ends, the loop with it
      EXPECT_EQ(le(sample, 36, 4), 1000u);  // the loop's length
    } else {
      EXPECT_EQ(sample[16], 1);  // one loop
      EXPECT_EQ(sample[19], 0);  // loop in release
      EXPECT_EQ(le(sample, 38, 4), 1950u);
      EXPECT_EQ(le(sample, 44, 4), 1000u);
      EXPECT_EQ(le(sample, 48, 2), 9999u);  // repeated until the key is released
    }
    const std::string out = disk.file("out.wav");
    ASSERT_EQ(disk.run({"OTHER", out}).exit, 0);
    const ReadBack back = readBack(out);
    ASSERT_EQ(back.loops.size(), 1u);
    EXPECT_EQ(back.loops[0], (ReadBack::Loop{c.mode, 950, 1950, 0}));
  }
}

// The fixtures' looped samples: the export is the other tool's, without its header chunk and
// with a smpl chunk after the data in its place. Its loops are the header's as the loop entries
// read: the loop ends at the entry's point, its length before it.
TEST(Loops, FixtureLoopsComeOutInTheSmplChunk) {
  struct SmplEntry {
    std::uint32_t type, start, last, fraction, count;
  };
  struct Case {
    std::string image;
    std::string name;
    std::uint32_t unity;
    std::uint32_t pitchFraction;  // of a semitone, in 1/2^32
    std::vector<SmplEntry> loops;
  };
  // LOOPA's header keeps semitone 0 and fraction 0xFC: it is raised 252/256 semitone as it plays
  // at key 69, so its own pitch lies 4/256 semitone above key 68. LOOPB's first
  // loop repeats for 250 ms, 11 times its 500 frames at 22050 Hz.
  const std::vector<SmplEntry> loopa = {{0, 950, 1949, 0, 0}};
  const std::vector<SmplEntry> loopb = {{0, 500, 999, 0, 11}, {0, 950, 1949, 0x80000000, 0}};
  const Case cases[] = {
      {"s1000_hd_loops", "LOOPA", 68, 4u << 24, loopa}, {"s1000_hd_loops", "LOOPB", 60, 0, loopb},
      {"s3000_hd_loops", "LOOPA", 68, 4u << 24, loopa}, {"s3000_hd_loops", "LOOPB", 60, 0, loopb},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.image + " " + c.name);
    Disk disk(readFile(testImage(c.image)));
    const std::string out = disk.file("out.wav");
    ASSERT_EQ(disk.run({c.name, out}).exit, 0);
    const Bytes wav = readFile(out);
    const Bytes theirs = readFile(testData(c.image + "__" + c.name + ".wav"));
    ASSERT_GE(wav.size(), theirs.size() + 8);
    // The other tool's export, its header chunk too, but for the RIFF size, which counts the
    // smpl chunk after them.
    EXPECT_EQ(le(wav, 4, 4), wav.size() - 8);
    Bytes head(wav.begin(), wav.begin() + static_cast<std::ptrdiff_t>(theirs.size()));
    for (int i = 4; i < 8; ++i) head[static_cast<std::size_t>(i)] = theirs[static_cast<std::size_t>(i)];
    EXPECT_TRUE(sameBytes(head, theirs));
    const auto after = wav.begin() + static_cast<std::ptrdiff_t>(theirs.size());
    EXPECT_EQ(std::string(after, after + 4), "smpl");

    const std::optional<Bytes> smpl = chunkOf(wav, "smpl");
    ASSERT_TRUE(smpl.has_value());
    ASSERT_EQ(smpl->size(), 36 + 24 * c.loops.size());
    EXPECT_EQ(le(*smpl, 8, 4), 1'000'000'000u / 22050);  // the sample period in ns
    EXPECT_EQ(le(*smpl, 12, 4), c.unity);
    EXPECT_EQ(le(*smpl, 16, 4), c.pitchFraction);
    EXPECT_EQ(le(*smpl, 28, 4), c.loops.size());
    for (std::size_t i = 0; i < c.loops.size(); ++i) {
      const std::size_t at = 36 + 24 * i;
      EXPECT_EQ(le(*smpl, at + 4, 4), c.loops[i].type) << "loop " << i;
      EXPECT_EQ(le(*smpl, at + 8, 4), c.loops[i].start) << "loop " << i;
      EXPECT_EQ(le(*smpl, at + 12, 4), c.loops[i].last) << "loop " << i;
      EXPECT_EQ(le(*smpl, at + 16, 4), c.loops[i].fraction) << "loop " << i;
      EXPECT_EQ(le(*smpl, at + 20, 4), c.loops[i].count) << "loop " << i;
    }
  }
}

// The other tool's exports carry their header in an S1H or S3H chunk; imported, they give the
// sample the same loops, root note, tuning, playback mode and start as on the fixture volumes,
// on either kind.
TEST(Loops, HeaderChunkWavsImportWithTheSameLoops) {
  struct Case {
    std::string wav;
    int kind;
    std::string image;  // holding the sample as the other tool imported it
    int slot;
  };
  const Case cases[] = {
      {"src_loopa_s1h.wav", kS1000, "s1000_hd_loops", 0}, {"src_loopb_s1h.wav", kS1000, "s1000_hd_loops", 1},
      {"src_loopa_s3h.wav", kS3000, "s3000_hd_loops", 0}, {"src_loopb_s3h.wav", kS3000, "s3000_hd_loops", 1},
      {"src_loopb_s3h.wav", kS1000, "s1000_hd_loops", 1}, {"src_loopa_s1h.wav", kS3000, "s3000_hd_loops", 0},
      {"s1000_hd_loops__LOOPB.wav", kS3000, "s3000_hd_loops", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.wav + " onto " + kindName(c.kind));
    Disk disk(c.kind);
    ASSERT_EQ(disk.run({"/W", testData(c.wav), "LOOPED"}).exit, 0);
    const Bytes theirs = storedFile(readFile(testImage(c.image)), c.kind, c.slot).bytes;
    const Bytes ours = disk.sample(c.kind, 0);
    EXPECT_TRUE(sameBytes(instrumentBytes(ours, c.kind), instrumentBytes(theirs, c.kind)));
    // The samples are the file's, as the other tool's are.
    const std::size_t head = c.kind == kS1000 ? 150 : 192;
    EXPECT_EQ(Bytes(ours.begin() + static_cast<std::ptrdiff_t>(head), ours.end()),
              Bytes(theirs.begin() + static_cast<std::ptrdiff_t>(head), theirs.end()));
  }
}

// --root and --loop set what a plain file leaves at its default, and override what a file
// tells; everything else stays as a plain import writes it, or as the file's header chunk holds
// it.
TEST(Loops, RootAndLoopOptionsSetTheHeader) {
  struct Field {
    std::size_t at;
    int width;
    std::uint32_t value;
  };
  struct Case {
    std::string what;
    int kind;
    std::string wav;  // "" for a plain file of kTone
    std::vector<std::string> options;
    std::vector<Field> changed;  // from a plain import's header, or the file's header chunk
  };
  const Case cases[] = {
      {"a number", kS3000, "", {"--root", "69"}, {{2, 1, 69}}},
      {"a name", kS1000, "", {"--root=F#2"}, {{2, 1, 54}}},
      {"a flat", kS1000, "", {"--root", "bb-1"}, {{2, 1, 22}}},
      // The fifth loop entry's fixed bytes of a plain header go with a loop table that is used.
      {"one loop", kS1000, "", {"--loop", "950-1950"},
       {{16, 1, 1}, {38, 4, 1950}, {44, 4, 1000}, {48, 2, 9999}, {86, 4, 0}}},
      {"a loop to the last frame", kS3000, "", {"--loop=0-2000"},
       {{16, 1, 1}, {38, 4, 2000}, {44, 4, 2000}, {48, 2, 9999}, {86, 4, 0}}},
      {"over a header chunk", kS1000, "src_loopa_s1h.wav", {"--root", "C3", "--loop", "500-1000"},
       {{2, 1, 60}, {38, 4, 1000}, {44, 4, 500}}},
      {"S900 root", kS900, "", {"--root", "69"}, {{22, 2, 69 * 16}}},
      {"S900 loop", kS900, "", {"--loop", "950-1950"}, {{26, 1, 'L'}, {28, 4, 1950}, {36, 4, 1000}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Disk disk(c.kind);
    const std::string plain = disk.file("plain.wav");
    writeFile(plain, testing::wav16(22050, kTone));
    ASSERT_EQ(disk.run({"/W", plain, "PLAIN"}).exit, 0);
    std::vector<std::string> args = c.options;
    for (const std::string& arg : {std::string("/W"), c.wav.empty() ? plain : testData(c.wav), std::string("SET")}) {
      args.push_back(arg);
    }
    const CapturedRun run = disk.run(args);
    ASSERT_EQ(run.exit, 0) << run.out << run.err;
    Bytes expected = c.wav.empty() ? disk.sample(c.kind, 0) : chunkOf(readFile(testData(c.wav)), "S1H ").value();
    for (const Field& f : c.changed) {
      for (int i = 0; i < f.width; ++i) expected[f.at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(f.value >> (8 * i));
    }
    const Bytes set = disk.sample(c.kind, 1);
    const std::size_t nameAt = c.kind == kS900 ? 0 : 3;
    std::copy_n(set.begin() + static_cast<std::ptrdiff_t>(nameAt), c.kind == kS900 ? 10 : 12,
                expected.begin() + static_cast<std::ptrdiff_t>(nameAt));
    // The header chunk's file holds other samples than the plain one.
    const auto head = static_cast<std::ptrdiff_t>(c.kind == kS900 ? 60 : c.kind == kS1000 ? 150 : 192);
    EXPECT_TRUE(sameBytes(Bytes(set.begin(), set.begin() + head), Bytes(expected.begin(), expected.begin() + head)));
  }
}

// The root note a header holds is what the listing's JSON and the export tell, key 0 (C-2) and
// key 127 as much as any other: only key 60 with no tuning and no loop leaves the smpl chunk out.
TEST(Loops, EveryRootNoteComesBackInTheJsonAndTheExport) {
  for (const int kind : {kS900, kS1000, kS3000}) {
    for (const int root : {0, 1, 60, 127}) {
      SCOPED_TRACE(kindName(kind) + " root " + std::to_string(root));
      Disk disk(kind);
      const std::string plain = disk.file("plain.wav");
      writeFile(plain, testing::wav16(22050, kTone));
      ASSERT_EQ(disk.run({"--root", std::to_string(root), "/W", plain, "TONE"}).exit, 0);
      std::string error;
      const std::optional<testing::JsonValue> doc = testing::parseJson(disk.run({"--json"}).out, error);
      ASSERT_TRUE(doc.has_value()) << error;
      const testing::JsonValue* sample = doc->find("volume")->find("files")->items.at(0).find("sample");
      ASSERT_NE(sample, nullptr);
      EXPECT_EQ(sample->find("root_note")->number, root);
      EXPECT_EQ(sample->find("tune_cents")->number, 0);

      const std::string out = disk.file("out.wav");
      ASSERT_EQ(disk.run({"TONE", out}).exit, 0);
      const std::optional<Bytes> smpl = chunkOf(readFile(out), "smpl");
      EXPECT_EQ(smpl.has_value(), root != 60);
      if (smpl) {
        EXPECT_EQ(le(*smpl, 12, 4), static_cast<std::uint32_t>(root));  // the unity note
      }
    }
  }
}

// Values a sound file holds past what a sample header can keep go onto the disk fitted to the
// header's fields: a header chunk's loop longer than its point begins at the first frame, a loop
// time past the longest becomes the longest (not the hold of 9999), and an AIFF detune is kept
// to the INST chunk's -50 to +50 cents. Everything else is the chunk's header, or the plain one.
TEST(Loops, ValuesPastWhatTheHeaderHoldsAreFittedToIt) {
  struct Field {
    std::size_t at;
    int width;
    std::uint32_t value;
  };
  // The other tool's LOOPA export with fields of its S1H chunk changed: loop 1 at 1950, 1000
  // frames long, held (9999).
  const auto loopA = [](const std::vector<Field>& changes) {
    Bytes wav = readFile(testData("src_loopa_s1h.wav"));
    const std::string id = "S1H ";
    const auto at = static_cast<std::size_t>(std::search(wav.begin(), wav.end(), id.begin(), id.end()) - wav.begin()) + 8;
    for (const Field& f : changes) {
      for (int i = 0; i < f.width; ++i) wav.at(at + f.at + static_cast<std::size_t>(i)) = static_cast<std::uint8_t>(f.value >> (8 * i));
    }
    return wav;
  };
  struct Case {
    std::string what;
    Bytes file;
    std::string fileName;
    std::vector<Field> stored;  // over the chunk's header, or over a plain import's for the AIFF file
  };
  const Case cases[] = {
      {"a loop longer than its point", loopA({{38, 4, 100}, {44, 4, 500}}), "in.wav", {{38, 4, 100}, {44, 4, 100}}},
      {"a loop as long as its point", loopA({{38, 4, 100}, {44, 4, 100}}), "in.wav", {{38, 4, 100}, {44, 4, 100}}},
      {"a loop time of 65535", loopA({{48, 2, 65535}}), "in.wav", {{48, 2, 9998}}},
      {"a loop time of 9998", loopA({{48, 2, 9998}}), "in.wav", {{48, 2, 9998}}},
      {"an AIFF detune of -128", instAiff(2000, -128), "in.aiff", {{20, 1, 0x80}, {21, 1, 0xFF}}},
      {"an AIFF detune of 127", instAiff(2000, 127), "in.aiff", {{20, 1, 0x80}, {21, 1, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Disk disk(kS1000);
    const std::string in = disk.file(c.fileName);
    writeFile(in, c.file);
    const CapturedRun run = disk.run({"/W", in, "FITTED"});
    ASSERT_EQ(run.exit, 0) << run.out << run.err;
    const Bytes stored = disk.sample(kS1000, 0);
    Bytes expected;
    if (c.fileName == "in.wav") {
      expected = chunkOf(c.file, "S1H ").value();
    } else {  // the AIFF file's root and loop, on a plain import's header
      const std::string plain = disk.file("plain.wav");
      writeFile(plain, testing::wav16(22050, kTone));
      ASSERT_EQ(disk.run({"--root", "69", "--loop", "100-1500", "/W", plain, "PLAIN"}).exit, 0);
      expected = disk.sample(kS1000, 1);
    }
    for (const Field& f : c.stored) {
      for (int i = 0; i < f.width; ++i) expected.at(f.at + static_cast<std::size_t>(i)) = static_cast<std::uint8_t>(f.value >> (8 * i));
    }
    std::copy_n(stored.begin() + 3, 12, expected.begin() + 3);  // the name
    EXPECT_TRUE(sameBytes(Bytes(stored.begin(), stored.begin() + 150), Bytes(expected.begin(), expected.begin() + 150)));
  }
}

// A loop that does not lie within the sample, given or in the file, is refused before anything
// is written, in both forms, and standard error says which and why.
TEST(Loops, LoopOutsideTheSampleIsRefusedAndNothingWritten) {
  struct Case {
    int kind;
    std::vector<std::string> options;
    Bytes wav;
    std::string loop;
  };
  const Case cases[] = {
      {kS1000, {"--loop", "100-2001"}, testing::wav16(22050, kTone), "100-2001"},
      {kS3000, {}, smplWav(22050, kTone, 60, 0, {{0, 0, 999, 0}, {0, 1500, 2000, 0}}), "1500-2001"},
      {kS900, {}, smplWav(22050, kTone, 60, 0, {{0, 3000, 3999, 0}}), "3000-4000"},
      {kS900, {"--loop", "1999-5000"}, smplWav(22050, kTone, 60, 0, {{0, 10, 99, 0}}), "1999-5000"},
      // The last frame the chunk can name: the loop ends past every sample, not at frame 0.
      {kS1000, {}, smplWav(22050, kTone, 60, 0, {{0, 0, 0xFFFFFFFF, 0}}), "0-4294967295"},
  };
  for (const Case& c : cases) {
    for (const bool logForm : {false, true}) {
      SCOPED_TRACE(kindName(c.kind) + " " + c.loop + (logForm ? ", log form" : ""));
      Disk disk(c.kind);
      const std::string in = disk.file("in.wav");
      writeFile(in, c.wav);
      std::vector<std::string> args = c.options;
      if (logForm) args.push_back("/L");
      for (const std::string& arg : {std::string("/W"), in, std::string("LOOPED")}) args.push_back(arg);
      const CapturedRun run = disk.run(args);
      EXPECT_EQ(run.exit, 1);
      const std::string refusal = "\nLoop " + c.loop + " lies outside the sample: nothing written!\n";
      EXPECT_EQ(run.out.substr(run.out.size() - (logForm ? 0 : refusal.size())), logForm ? "" : refusal);
      EXPECT_EQ(run.log, logForm ? "** Bad Loop **\r\n" : "");
      EXPECT_EQ(run.err, "tovix: " + in + ": loop " + c.loop + " does not lie within the sample's 2000 frames\n");
      EXPECT_TRUE(sameBytes(disk.image(), AkaiDisk(c.kind).image()));
    }
  }
}

TEST(LoopOptions, ValuesAndTheJobsTheyGoWith) {
  struct Case {
    std::vector<std::string> args;
    std::string error;  // "" when the command line is usable
    std::optional<int> root;
  };
  const std::string rootValues = "option --root needs a MIDI key 0 to 127 or a note name such as C3 or F#2, not ";
  const Case cases[] = {
      {{"--root", "0", "/W", "f.wav", "N"}, "", 0},
      {{"--root", "127", "/W", "f.wav", "N"}, "", 127},
      {{"--root", "C3", "/W", "f.wav", "N"}, "", 60},
      {{"--root=c-2", "/W", "f.wav", "N"}, "", 0},
      {{"--root", "G8", "/W", "f.wav", "N"}, "", 127},
      {{"--root", "A#4", "/W", "f.wav", "N"}, "", 82},
      {{"--root", "Db3", "/W", "f.wav", "N"}, "", 61},
      {{"--root", "G#8", "/W", "f.wav", "N"}, rootValues + "\"G#8\"", std::nullopt},
      {{"--root", "128", "/W", "f.wav", "N"}, rootValues + "\"128\"", std::nullopt},
      {{"--root", "H3", "/W", "f.wav", "N"}, rootValues + "\"H3\"", std::nullopt},
      {{"--root", "C10", "/W", "f.wav", "N"}, rootValues + "\"C10\"", std::nullopt},
      {{"--root"}, rootValues + "\"\"", std::nullopt},
      {{"--loop", "5-5", "/W", "f.wav", "N"}, "option --loop needs START-END in frames, START below END, not \"5-5\"", {}},
      {{"--loop", "-5", "/W", "f.wav", "N"}, "option --loop needs START-END in frames, START below END, not \"-5\"", {}},
      {{"--loop", "0-10", "/W", "f.wav", "N"}, "", {}},
      {{"--channel", "both", "/W", "f.wav", "N"}, "option --channel needs left, right or mix, not \"both\"", {}},
      {{"--channel", "mix", "/W", "f.wav", "N"}, "", {}},
      {{"--root", "60", "NAME", "f.wav"}, "--root, --loop and --channel go with a sample written (/W) only", 60},
      {{"--channel", "left"}, "--root, --loop and --channel go with a sample written (/W) only", {}},
      {{"--stereo", "/W", "f.wav", "N"}, "--stereo goes with a sample copied out only", {}},
      {{"--stereo", "/RS", "NAME", "f.raw"}, "--stereo goes with a sample copied out only", {}},
      {{"--stereo", "NAME", "f.wav"}, "", {}},
  };
  for (const Case& c : cases) {
    std::string what;
    for (const std::string& a : c.args) what += a + " ";
    SCOPED_TRACE(what);
    std::vector<std::string> args = {"tovix"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const CommandLine cmd = parseCommandLine(args);
    EXPECT_EQ(cmd.usageError, c.error);
    if (c.error.empty() || c.root) {
      EXPECT_EQ(cmd.sample.root, c.root);
    }
  }
}

}  // namespace
}  // namespace tovix
