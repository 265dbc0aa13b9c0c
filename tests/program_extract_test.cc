// --extract writes each program also as NAME.sfz and NAME.dspreset: the three fixture programs
// field by field in both, a tuning below the note (negative fine tunes in the program and the
// sample) at its pitch, zones that never sound left out, a stereo pair by its joined WAV, and
// programs that share a MIDI program number together with a group each.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/akai_disk.h"
#include "support/captured_run.h"
#include "support/temp_dir.h"

namespace tovix {
namespace {

using testing::AkaiDisk;
using testing::TempDir;
using Bytes = std::vector<std::uint8_t>;
using Fields = std::map<std::string, std::string>;

std::string text(const std::string& path) {
  const Bytes bytes = testing::readFile(path);
  return {bytes.begin(), bytes.end()};
}

// The opcodes of each region of an SFZ file, the group's label among them as "group".
std::vector<Fields> sfzRegions(const std::string& sfz) {
  std::vector<Fields> regions;
  std::istringstream lines(sfz);
  std::string group;
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("//", 0) == 0 || line.empty()) continue;
    if (line == "<group>") continue;
    if (line == "<region>") {
      regions.push_back({{"group", group}});
      continue;
    }
    if (line.rfind("group_label=", 0) == 0) {
      group = line.substr(12);
      continue;
    }
    if (line.rfind("sample=", 0) == 0) {  // runs to the end of the line
      regions.back()["sample"] = line.substr(7);
      continue;
    }
    std::istringstream words(line);
    for (std::string word; words >> word;) {
      const auto eq = word.find('=');
      EXPECT_NE(eq, std::string::npos) << line;
      if (regions.empty() || eq == std::string::npos) continue;
      regions.back()[word.substr(0, eq)] = word.substr(eq + 1);
    }
  }
  return regions;
}

// The attributes of each sample of a Decent Sampler preset, with its group's name as "group"
// and its low-pass frequency as "lowpass".
std::vector<Fields> decentSamples(const std::string& xml) {
  std::vector<Fields> samples;
  const std::regex attribute(R"re((\w+)="([^"]*)")re");
  std::istringstream lines(xml);
  std::string group, lowpass;
  for (std::string line; std::getline(lines, line);) {
    Fields fields;
    for (auto it = std::sregex_iterator(line.begin(), line.end(), attribute); it != std::sregex_iterator(); ++it) {
      fields[(*it)[1]] = (*it)[2];
    }
    if (line.find("<group ") != std::string::npos) {
      group = fields["name"];
      lowpass.clear();
    } else if (line.find("type=\"lowpass\"") != std::string::npos) {
      lowpass = fields["frequency"];
    } else if (line.find("<sample ") != std::string::npos) {
      fields["group"] = group;
      if (!lowpass.empty()) fields["lowpass"] = lowpass;
      samples.push_back(fields);
    }
  }
  return samples;
}

std::string extract(const TempDir& dir, const std::string& image) {
  const std::string out = dir.file("out");
  testing::RunSetting setting;
  setting.folder = dir.path().string();
  const testing::CapturedRun run = testing::runTool({"-i", image, "--extract", out}, setting);
  EXPECT_EQ(run.exit, 0) << run.out << run.err;
  return out;
}

std::string fixtureImage(const std::string& name) { return std::string(TOVIX_TEST_IMAGES) + "/" + name + ".img"; }

// One value of one region: "" stands for an opcode or attribute the file leaves out.
struct Expected {
  int region;
  const char* field;
  const char* value;
};

void expectFields(const std::vector<Fields>& regions, const std::vector<Expected>& expected) {
  for (const Expected& e : expected) {
    ASSERT_LT(static_cast<std::size_t>(e.region), regions.size());
    const Fields& r = regions[static_cast<std::size_t>(e.region)];
    const auto it = r.find(e.field);
    EXPECT_EQ(it == r.end() ? "" : it->second, e.value) << "region " << e.region << " " << e.field;
  }
}

// TWOKEYS (S1000, and its S3000 twin): SINE on 21-59 as stored; RAMP on 60-108 at velocities
// 10-120, tuned +12 and 251/256 in the keygroup and -2 and 3/256 in the zone (10.9921875
// semitones), loudness 80 - 10, pan +25, filter 80 + 5, constant pitch, no loops (SINE plays as
// the sample says, and holds no loop: no loop mode, which a player takes so). TWOKEYS9
// (S900): SINE as the loud sample of 21-59, RAMP as the soft one of 60-108, -1 semitone,
// loudness -10, filter 80, constant pitch, one-shot.
TEST(ProgramExtract, TheFixtureProgramsComeOutFieldByField) {
  const std::vector<Expected> akaiSfz = {
      {0, "group", "TWOKEYS"},     {0, "sample", "SINE.wav"},    {0, "lokey", "21"},
      {0, "hikey", "59"},          {0, "lovel", "0"},            {0, "hivel", "127"},
      {0, "pitch_keycenter", "60"}, {0, "transpose", "0"},       {0, "tune", "0"},
      {0, "volume", "-9.5"},       {0, "pan", "0"},              {0, "loop_mode", ""},
      {0, "pitch_keytrack", ""},   {0, "fil_type", ""},          {0, "cutoff", ""},
      {0, "ampeg_attack", "0.0204706"}, {0, "ampeg_decay", "0.209523"}, {0, "ampeg_sustain", "100"},
      {0, "ampeg_release", "0.131587"},
      {1, "sample", "RAMP.wav"},   {1, "lokey", "60"},           {1, "hikey", "108"},
      {1, "lovel", "10"},          {1, "hivel", "120"},          {1, "pitch_keycenter", "60"},
      {1, "transpose", "11"},      {1, "tune", "-0.78125"},      {1, "volume", "-14.5"},
      {1, "pan", "50"},            {1, "loop_mode", "no_loop"},  {1, "pitch_keytrack", "0"},
      {1, "fil_type", "lpf_2p"},   {1, "cutoff", "7529.87"},
  };
  const std::vector<Expected> akaiDecent = {
      {0, "group", "TWOKEYS"},  {0, "path", "SINE.wav"}, {0, "rootNote", "60"},    {0, "loNote", "21"},
      {0, "hiNote", "59"},      {0, "loVel", "0"},       {0, "hiVel", "127"},      {0, "tuning", "0"},
      {0, "volume", "-9.5dB"},  {0, "pan", "0"},         {0, "loopEnabled", "false"}, {0, "pitchKeyTrack", ""},
      {0, "lowpass", ""},       {0, "attack", "0.0204706"}, {0, "sustain", "1"},   {0, "release", "0.131587"},
      {1, "path", "RAMP.wav"},  {1, "loNote", "60"},     {1, "hiNote", "108"},     {1, "loVel", "10"},
      {1, "hiVel", "120"},      {1, "tuning", "10.9921875"}, {1, "volume", "-14.5dB"}, {1, "pan", "50"},
      {1, "pitchKeyTrack", "0"}, {1, "lowpass", "7529.87"}, {1, "loopEnabled", "false"},
  };
  const std::vector<Expected> s900Sfz = {
      {0, "group", "TWOKEYS9"}, {0, "sample", "SINE.wav"}, {0, "lokey", "21"},   {0, "hikey", "59"},
      {0, "lovel", "0"},        {0, "hivel", "127"},       {0, "transpose", "0"}, {0, "volume", "0"},
      {0, "loop_mode", "one_shot"}, {0, "ampeg_attack", ""}, {0, "cutoff", ""},
      {1, "sample", "RAMP.wav"}, {1, "lokey", "60"},       {1, "hikey", "108"},  {1, "lovel", "0"},
      {1, "hivel", "127"},      {1, "transpose", "-1"},    {1, "tune", "0"},     {1, "volume", "-5"},
      {1, "pitch_keytrack", "0"}, {1, "loop_mode", "one_shot"}, {1, "cutoff", "5312.18"},
  };
  const std::vector<Expected> s900Decent = {
      {0, "path", "SINE.wav"},  {0, "loNote", "21"},  {0, "hiNote", "59"}, {0, "tuning", "0"}, {0, "volume", "0dB"},
      {0, "lowpass", ""},       {1, "path", "RAMP.wav"}, {1, "tuning", "-1"}, {1, "volume", "-5dB"},
      {1, "pitchKeyTrack", "0"}, {1, "lowpass", "5312.18"},
  };
  struct Case {
    const char* image;
    const char* program;
    const std::vector<Expected>* sfz;
    const std::vector<Expected>* decent;
  };
  const Case cases[] = {
      {"s1000_floppy_program", "TWOKEYS", &akaiSfz, &akaiDecent},
      {"s3000_floppy_program", "TWOKEYS", &akaiSfz, &akaiDecent},
      {"s900_floppy_program", "TWOKEYS9", &s900Sfz, &s900Decent},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.image);
    TempDir dir;
    const std::string out = extract(dir, fixtureImage(c.image));
    EXPECT_TRUE(std::filesystem::is_regular_file(out + "/" + c.program + ".P"));  // still written raw
    const std::vector<Fields> sfz = sfzRegions(text(out + "/" + c.program + ".sfz"));
    EXPECT_EQ(sfz.size(), 2u);
    expectFields(sfz, *c.sfz);
    const std::vector<Fields> decent = decentSamples(text(out + "/" + c.program + ".dspreset"));
    EXPECT_EQ(decent.size(), 2u);
    expectFields(decent, *c.decent);
  }
}

// Bytes of the S1000 program floppy changed: TWOKEYS at block 12 (keygroups at 150 and 300),
// SINE's header at block 5.
struct Patch {
  long at;
  std::uint8_t value;
};
constexpr long kProgram = 12 * 1024;
constexpr long kKeygroup1 = kProgram + 150;
constexpr long kKeygroup2 = kProgram + 300;
constexpr long kSineHeader = 5 * 1024;

// A tuning below the note is the semitone below and a fraction up from it: 5 cents flat in the
// keygroup (-1, 243) and 4 cents flat in SINE's header (-1, 246) sum to -23/256 semitone, not
// the nearly two semitones flat of the fractions taken as signed cents. A zone whose upper
// velocity is 0, or that names a sample the volume does not hold, is left out.
TEST(ProgramExtract, ChangedProgramsComeOutAtTheirPitchAndWithoutSilentZones) {
  struct Case {
    const char* what;
    std::vector<Patch> patches;
    std::size_t regions;
    std::vector<Expected> sfz;
    std::vector<Expected> decent;
  };
  const Case cases[] = {
      {"tunings below the note",
       {{kKeygroup1 + 5, 243}, {kKeygroup1 + 6, 0xFF}, {kSineHeader + 20, 246}, {kSineHeader + 21, 0xFF}},
       2,
       {{0, "transpose", "0"}, {0, "tune", "-8.984375"}, {0, "pitch_keycenter", "60"}},
       {{0, "tuning", "-0.08984375"}}},
      {"a root in the sample's header", {{kSineHeader + 2, 69}}, 2, {{0, "pitch_keycenter", "69"}}, {{0, "rootNote", "69"}}},
      {"an upper velocity of 0", {{kKeygroup2 + 34 + 12, 0}, {kKeygroup2 + 34 + 13, 0}}, 1, {{0, "sample", "SINE.wav"}}, {}},
      {"a sample not on the volume", {{kKeygroup2 + 34, 30}}, 1, {{0, "sample", "SINE.wav"}}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    Bytes image = testing::readFile(fixtureImage("s1000_floppy_program"));
    for (const Patch& p : c.patches) image.at(static_cast<std::size_t>(p.at)) = p.value;
    testing::writeFile(dir.file("disk.img"), image);
    const std::string out = extract(dir, dir.file("disk.img"));
    const std::vector<Fields> sfz = sfzRegions(text(out + "/TWOKEYS.sfz"));
    EXPECT_EQ(sfz.size(), c.regions);
    expectFields(sfz, c.sfz);
    const std::vector<Fields> decent = decentSamples(text(out + "/TWOKEYS.dspreset"));
    EXPECT_EQ(decent.size(), c.regions);
    expectFields(decent, c.decent);
  }
}

// Stored values past what a player takes come out within the ranges of SFZ and Decent
// Sampler: keys and velocities within 0-127 (a zone above them all left out), the sum of the
// tunings within SFZ's transpose of -127..+127 semitones, an S900 loudness within SFZ's
// loudest, +6 dB.
TEST(ProgramExtract, AbsurdStoredValuesComeOutWithinTheFormatsRanges) {
  constexpr long kS900Ramp = 9 * 1024 + 38 + 70 + 24;  // TWOKEYS9's second keygroup, its soft sample
  struct Case {
    const char* what;
    const char* image;
    const char* program;
    std::vector<Patch> patches;
    std::size_t regions;
    std::vector<Expected> sfz;
    std::vector<Expected> decent;
  };
  const Case cases[] = {
      {"keys past 127", "s1000_floppy_program", "TWOKEYS", {{kProgram + 20, 255}, {kKeygroup2 + 4, 200}}, 2,
       {{1, "lokey", "60"}, {1, "hikey", "127"}}, {{1, "hiNote", "127"}}},
      {"a keygroup above every key", "s1000_floppy_program", "TWOKEYS",
       {{kProgram + 20, 255}, {kKeygroup2 + 3, 130}, {kKeygroup2 + 4, 200}}, 1, {{0, "sample", "SINE.wav"}}, {}},
      {"velocities past 127", "s1000_floppy_program", "TWOKEYS", {{kKeygroup2 + 34 + 13, 250}}, 2,
       {{1, "lovel", "10"}, {1, "hivel", "127"}}, {{1, "hiVel", "127"}}},
      {"velocities above every velocity", "s1000_floppy_program", "TWOKEYS",
       {{kKeygroup2 + 34 + 12, 200}, {kKeygroup2 + 34 + 13, 250}}, 1, {{0, "sample", "SINE.wav"}}, {}},
      {"tunings of 100 semitones in the program, the keygroup and the zone", "s1000_floppy_program", "TWOKEYS",
       {{kProgram + 66, 100}, {kKeygroup2 + 6, 100}, {kKeygroup2 + 34 + 15, 100}}, 2,
       {{0, "transpose", "100"}, {1, "transpose", "127"}, {1, "tune", "0"}}, {{1, "tuning", "127"}}},
      {"an S900 loudness of +127", "s900_floppy_program", "TWOKEYS9", {{kS900Ramp + 21, 0x7F}}, 2,
       {{1, "sample", "RAMP.wav"}, {1, "volume", "6"}}, {{1, "volume", "6dB"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    Bytes image = testing::readFile(fixtureImage(c.image));
    for (const Patch& p : c.patches) image.at(static_cast<std::size_t>(p.at)) = p.value;
    testing::writeFile(dir.file("disk.img"), image);
    const std::string out = extract(dir, dir.file("disk.img"));
    const std::vector<Fields> sfz = sfzRegions(text(out + "/" + c.program + ".sfz"));
    EXPECT_EQ(sfz.size(), c.regions);
    expectFields(sfz, c.sfz);
    const std::vector<Fields> decent = decentSamples(text(out + "/" + c.program + ".dspreset"));
    EXPECT_EQ(decent.size(), c.regions);
    expectFields(decent, c.decent);
  }
}

Bytes renamedProgram(Bytes program, const std::string& name, int midiProgram) {
  const auto codes = AkaiDisk::nameBytes(name, testing::kS1000);
  std::copy(codes.begin(), codes.end(), program.begin() + 3);
  program.at(15) = static_cast<std::uint8_t>(midiProgram);
  return program;
}

// Programs that share MIDI program 0 go out together as midi_program_000, a group each, in slot
// order, besides each one alone; the one on program 7 has no such file. SECOND names both
// halves of a stereo pair in its first keygroup: one region over the pair's joined WAV.
TEST(ProgramExtract, ProgramsOfOneNumberGoOutTogether) {
  const Bytes floppy = testing::readFile(fixtureImage("s1000_floppy_program"));
  const Bytes stereo = testing::readFile(fixtureImage("s1000_hd_stereo"));
  const Bytes twokeys = testing::readFile(std::string(TOVIX_TEST_DATA) + "/programs/TWOKEYS.P1");
  Bytes second = renamedProgram(twokeys, "SECOND", 0);
  const auto left = AkaiDisk::nameBytes("STEREO    -L", testing::kS1000);
  const auto right = AkaiDisk::nameBytes("STEREO    -R", testing::kS1000);
  std::copy(left.begin(), left.end(), second.begin() + 150 + 34);
  std::copy(right.begin(), right.end(), second.begin() + 150 + 34 + 24);

  AkaiDisk disk(testing::kS1000);
  int block = 20;
  const auto add = [&](int slot, const std::string& name, const Bytes& bytes) {
    std::vector<int> chain;
    for (std::size_t at = 0; at < bytes.size(); at += 1024) chain.push_back(block++);
    disk.addFile(slot, name, 0x70, bytes, chain);
  };
  int slot = 0;
  for (const auto& [image, from] : {std::pair{&floppy, 0}, std::pair{&floppy, 1}, std::pair{&stereo, 0}, std::pair{&stereo, 1}}) {
    const testing::StoredFile f = testing::storedFile(*image, testing::kS1000, from);
    std::vector<int> chain;
    for (std::size_t at = 0; at < f.bytes.size(); at += 1024) chain.push_back(block++);
    disk.addFile(slot, "", f.record[16], f.bytes, chain);
    std::copy_n(f.record.begin(), 12, disk.record(slot));  // the name as stored
    ++slot;
  }
  add(slot++, "TWOKEYS", twokeys);
  add(slot++, "SECOND", second);
  add(slot++, "SOLO", renamedProgram(twokeys, "SOLO", 7));

  TempDir dir;
  testing::writeFile(dir.file("disk.img"), disk.image());
  const std::string out = extract(dir, dir.file("disk.img"));
  for (const char* name : {"TWOKEYS", "SECOND", "SOLO", "midi_program_000"}) {
    EXPECT_TRUE(std::filesystem::is_regular_file(out + "/" + name + ".sfz")) << name;
    EXPECT_TRUE(std::filesystem::is_regular_file(out + "/" + name + ".dspreset")) << name;
  }
  EXPECT_FALSE(std::filesystem::exists(out + "/midi_program_007.sfz"));

  const std::vector<Fields> together = sfzRegions(text(out + "/midi_program_000.sfz"));
  ASSERT_EQ(together.size(), 4u);
  expectFields(together, {{0, "group", "TWOKEYS"}, {0, "sample", "SINE.wav"}, {1, "group", "TWOKEYS"},
                          {2, "group", "SECOND"}, {2, "sample", "STEREO.wav"}, {3, "group", "SECOND"},
                          {3, "sample", "RAMP.wav"}});
  const std::vector<Fields> decent = decentSamples(text(out + "/midi_program_000.dspreset"));
  ASSERT_EQ(decent.size(), 4u);
  expectFields(decent, {{0, "group", "TWOKEYS"}, {1, "group", "TWOKEYS"}, {1, "lowpass", "7529.87"},
                        {2, "group", "SECOND"}, {2, "path", "STEREO.wav"}, {3, "group", "SECOND"}});
  EXPECT_EQ(sfzRegions(text(out + "/SECOND.sfz")).size(), 2u);
}

// A stereo pair goes out as its joined WAV, once for the two zones that name its halves with
// the same keys and velocities, in one keygroup or in two: the pans of the halves become where
// the pair's image lies and how wide it is (SFZ's position and width; a pan on a stereo file
// would be a balance that silences one side), Decent Sampler's pan their middle.
TEST(ProgramExtract, StereoPairsPlayWhereTheirHalvesWerePanned) {
  const Bytes stereo = testing::readFile(fixtureImage("s1000_hd_stereo"));
  const Bytes twokeys = testing::readFile(std::string(TOVIX_TEST_DATA) + "/programs/TWOKEYS.P1");
  constexpr std::size_t kZone = 34, kZoneBytes = 24, kPan = 18;
  struct Zone {
    int keygroup, zone;
    char half;
    int pan;
  };
  struct Case {
    const char* what;
    std::vector<Zone> zones;
    std::vector<Expected> sfz;
    std::vector<Expected> decent;
  };
  const Case cases[] = {
      {"apart in one keygroup", {{0, 0, 'L', -50}, {0, 1, 'R', 50}},
       {{0, "width", "100"}, {0, "position", "0"}, {0, "pan", ""}}, {{0, "pan", "0"}}},
      {"both to the right", {{0, 0, 'L', 50}, {0, 1, 'R', 50}},
       {{0, "width", "0"}, {0, "position", "100"}, {0, "pan", ""}}, {{0, "pan", "100"}}},
      {"swapped, the right half first", {{0, 0, 'R', -50}, {0, 1, 'L', 50}},
       {{0, "width", "-100"}, {0, "position", "0"}}, {{0, "pan", "0"}}},
      {"apart in two keygroups of the same keys", {{0, 0, 'L', -20}, {1, 0, 'R', 40}},
       {{0, "width", "60"}, {0, "position", "20"}}, {{0, "pan", "20"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes program = twokeys;
    std::copy_n(twokeys.begin() + 150, 150, program.begin() + 300);  // the second keygroup as the first
    for (const Zone& z : c.zones) {
      const std::size_t at = 150 * (1 + static_cast<std::size_t>(z.keygroup)) + kZone + kZoneBytes * static_cast<std::size_t>(z.zone);
      const auto name = AkaiDisk::nameBytes(std::string("STEREO    -") + z.half, testing::kS1000);
      std::copy(name.begin(), name.end(), program.begin() + static_cast<std::ptrdiff_t>(at));
      program.at(at + kPan) = static_cast<std::uint8_t>(z.pan);
    }
    AkaiDisk disk(testing::kS1000);
    int block = 20;
    for (const int from : {0, 1}) {
      const testing::StoredFile f = testing::storedFile(stereo, testing::kS1000, from);
      std::vector<int> chain;
      for (std::size_t at = 0; at < f.bytes.size(); at += 1024) chain.push_back(block++);
      disk.addFile(from, "", f.record[16], f.bytes, chain);
      std::copy_n(f.record.begin(), 12, disk.record(from));
    }
    disk.addFile(2, "TWOKEYS", 0x70, program, {block, block + 1});

    TempDir dir;
    testing::writeFile(dir.file("disk.img"), disk.image());
    const std::string out = extract(dir, dir.file("disk.img"));
    const std::vector<Fields> sfz = sfzRegions(text(out + "/TWOKEYS.sfz"));
    ASSERT_EQ(sfz.size(), 1u);
    EXPECT_EQ(sfz[0].at("sample"), "STEREO.wav");
    expectFields(sfz, c.sfz);
    const std::vector<Fields> decent = decentSamples(text(out + "/TWOKEYS.dspreset"));
    ASSERT_EQ(decent.size(), 1u);
    expectFields(decent, c.decent);
  }
}

}  // namespace
}  // namespace tovix
