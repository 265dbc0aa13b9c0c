// Programs made by --add: of sound files with --program NAME, of SFZ files and Decent Sampler
// presets, and the raw files of an extract put back. Each is read back keygroup by keygroup
// through the JSON listing; every input that would make a wrong program is refused with its
// reason, and the image is left as it was.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "support/akai_disk.h"
#include "support/captured_run.h"
#include "support/json_value.h"
#include "support/temp_dir.h"

namespace tovix {
namespace {

using testing::trimmed;
namespace fs = std::filesystem;
using testing::CapturedRun;
using testing::JsonValue;
using testing::runIn;
using testing::TempDir;
using Bytes = std::vector<std::uint8_t>;

std::string path(const TempDir& dir, const std::string& name) { return (dir.path() / name).string(); }

void writeText(const TempDir& dir, const std::string& name, const std::string& text) {
  fs::create_directories(fs::path(path(dir, name)).parent_path());
  testing::writeFile(path(dir, name), Bytes(text.begin(), text.end()));
}

// A short tone as a mono WAV, without a smpl chunk.
void writeWav(const TempDir& dir, const std::string& name) {
  fs::create_directories(fs::path(path(dir, name)).parent_path());
  std::vector<std::int16_t> samples(400);
  for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<std::int16_t>((i % 40) * 500 - 10000);
  testing::writeFile(path(dir, name), testing::wav16(22050, samples));
}

std::string newImage(const TempDir& dir, const std::string& kind) {
  const std::string image = path(dir, kind + ".img");
  EXPECT_EQ(runIn(dir, {"-i", image, "--format", kind, "TEST"}).exit, 0);
  return image;
}

// The listing's file of this name (blanks behind it left off), or null.
const JsonValue* listedFile(const JsonValue& doc, const std::string& name) {
  for (const JsonValue& file : doc.find("volume")->find("files")->items) {
    std::string listed = file.find("name")->text;
    listed.erase(listed.find_last_not_of(' ') + 1);
    if (listed == name) return &file;
  }
  return nullptr;
}

struct Zone {
  std::string sample;
  int velocityLow, velocityHigh, semitones, fraction, loudness, pan;
  std::string playback;
};

struct Group {
  int keyLow, keyHigh;
  std::vector<Zone> zones;  // those that sound
};

// The program's keygroups, each with the zones that sound.
void expectKeygroups(const JsonValue& doc, const std::string& name, const std::vector<Group>& groups) {
  const JsonValue* file = listedFile(doc, name);
  ASSERT_NE(file, nullptr) << name;
  const JsonValue* keygroups = file->find("program")->find("keygroups");
  ASSERT_EQ(keygroups->items.size(), groups.size());
  for (std::size_t g = 0; g < groups.size(); ++g) {
    SCOPED_TRACE("keygroup " + std::to_string(g + 1));
    const JsonValue& k = keygroups->items[g];
    EXPECT_EQ(k.find("key_low")->number, groups[g].keyLow);
    EXPECT_EQ(k.find("key_high")->number, groups[g].keyHigh);
    std::vector<const JsonValue*> sounding;
    for (const JsonValue& z : k.find("zones")->items) {
      if (z.find("sounds")->boolean) sounding.push_back(&z);
    }
    ASSERT_EQ(sounding.size(), groups[g].zones.size());
    for (std::size_t i = 0; i < sounding.size(); ++i) {
      const JsonValue& z = *sounding[i];
      const Zone& want = groups[g].zones[i];
      SCOPED_TRACE(want.sample);
      EXPECT_EQ(trimmed(z.find("sample")->text), want.sample);
      EXPECT_TRUE(z.find("found")->boolean);
      EXPECT_EQ(z.find("velocity_low")->number, want.velocityLow);
      EXPECT_EQ(z.find("velocity_high")->number, want.velocityHigh);
      EXPECT_EQ(z.find("tune")->find("semitones")->number, want.semitones);
      EXPECT_EQ(z.find("tune")->find("fraction")->number, want.fraction);
      EXPECT_EQ(z.find("loudness")->number, want.loudness);
      EXPECT_EQ(z.find("pan")->number, want.pan);
      EXPECT_EQ(z.find("playback_mode")->text, want.playback);
    }
  }
}

int rootOf(const JsonValue& doc, const std::string& sample) {
  const JsonValue* file = listedFile(doc, sample);
  return file != nullptr ? static_cast<int>(file->find("sample")->find("root_note")->number) : -1;
}

// Roots from the names (C3 is key 60, a MIDI number as it is), keys split halfway between
// neighbouring roots (a key as near to both plays the lower) and the outer keygroups reaching
// the ends, one root's velocity marks its
// zones, softest first.
TEST(ProgramAdd, SoundFilesMakeAProgramByTheirRoots) {
  const TempDir dir;
  const std::string image = newImage(dir, "s1000");
  for (const char* name : {"PIANO C3.wav", "pad-f#3_v2.wav", "pad-f#3_v1.wav", "Piano_072.wav", "Bb3 ff.wav", "Bb3 pp.wav"}) {
    writeWav(dir, name);
  }
  const CapturedRun added =
      runIn(dir, {"-i", image, "--add", path(dir, "PIANO C3.wav"), path(dir, "pad-f#3_v2.wav"), path(dir, "pad-f#3_v1.wav"),
                path(dir, "Piano_072.wav"), path(dir, "Bb3 ff.wav"), path(dir, "Bb3 pp.wav"), "--program", "KEYS"});
  ASSERT_EQ(added.exit, 0) << added.err;
  const JsonValue doc = testing::jsonListing(dir, image);
  expectKeygroups(doc, "KEYS",
                  {{0, 63, {{"PIANO C3", 0, 127, 0, 0, 0, 0, "as_sample"}}},
                   {64, 68, {{"PAD-F#3 V1", 0, 63, 0, 0, 0, 0, "as_sample"}, {"PAD-F#3 V2", 64, 127, 0, 0, 0, 0, "as_sample"}}},
                   {69, 71, {{"BB3 PP", 0, 63, 0, 0, 0, 0, "as_sample"}, {"BB3 FF", 64, 127, 0, 0, 0, 0, "as_sample"}}},
                   {72, 127, {{"PIANO 072", 0, 127, 0, 0, 0, 0, "as_sample"}}}});
  EXPECT_EQ(rootOf(doc, "PIANO C3"), 60);
  EXPECT_EQ(rootOf(doc, "PAD-F#3 V1"), 66);
  EXPECT_EQ(rootOf(doc, "BB3 FF"), 70);
  EXPECT_EQ(rootOf(doc, "PIANO 072"), 72);
}

// The SFZ shows most of what people and programs write: comments of both kinds, #define and
// #include, Windows line ends and paths, headers inherited and in any order, note names (c4 is
// 60), opcodes with no place in a program.
TEST(ProgramAdd, AnSfzFileMakesAProgramKeygroupByKeygroup) {
  const TempDir dir;
  const std::string image = newImage(dir, "s3000");
  writeWav(dir, "kit/samples/lo.wav");
  writeWav(dir, "kit/samples/hi.wav");
  writeWav(dir, "kit/samples/soft.wav");
  writeText(dir, "kit/common.sfzh", "<group> ampeg_release=0.5 amp_veltrack=80 // how hard\r\n");
  writeText(dir, "kit/kit.sfz",
            "/* a kit\r\n   of three */\r\n"
            "#define $TOP 127\r\n"
            "<control> default_path=samples\\\r\n"
            "#include \"common.sfzh\"\r\n"
            "<region> sample=lo.wav lokey=c2 hikey=59 pitch_keycenter=c4 tune=-5 volume=-6 pan=-40\r\n"
            "<region> lokey=60 hikey=$TOP hivel=63 sample=soft.wav pitch_keycenter=62 transpose=1 loop_mode=one_shot\r\n"
            "<region> sample=hi.wav lokey=60 hikey=$TOP lovel=64 seq_length=2 loop_mode=no_loop\r\n"
            "<effect> type=lpf\r\n");
  const CapturedRun added = runIn(dir, {"-i", image, "--add", path(dir, "kit/kit.sfz")});
  ASSERT_EQ(added.exit, 0) << added.err;
  EXPECT_NE(added.err.find("kit.sfz: ignored, having no place in a program: amp_veltrack seq_length <effect>"),
            std::string::npos)
      << added.err;
  const JsonValue doc = testing::jsonListing(dir, image);
  // -5 cents is -13/256 semitone: -1 and 243. -6 dB is loudness 87, 7 above the program's 80.
  // soft.wav's root is 62: no tuning takes up its distance; a transpose of 1 is one semitone.
  expectKeygroups(doc, "KIT",
                  {{36, 59, {{"LO", 0, 127, -1, 243, 7, -20, "as_sample"}}},
                   {60, 127, {{"SOFT", 0, 63, 1, 0, 19, 0, "play_to_end"}, {"HI", 64, 127, 0, 0, 19, 0, "no_loops"}}}});
  EXPECT_EQ(rootOf(doc, "LO"), 60);
  EXPECT_EQ(rootOf(doc, "SOFT"), 62);
  const JsonValue* kit = listedFile(doc, "KIT");
  EXPECT_EQ(kit->find("type_byte")->number, 0xF0);
  EXPECT_EQ(kit->find("program")->find("keygroups")->items[0].find("amp_release")->number, 59);
}

TEST(ProgramAdd, ADecentSamplerPresetMakesAProgram) {
  const TempDir dir;
  const std::string image = newImage(dir, "s1000");
  writeWav(dir, "ds/a.wav");
  writeWav(dir, "ds/b.wav");
  writeText(dir, "ds/two.dspreset",
            "<?xml version=\"1.0\"?>\n<!-- two zones -->\n<DecentSampler>\n"
            "  <groups volume=\"-6dB\" release=\"0.5\">\n"
            "    <group groupTuning=\"1\">\n"
            "      <sample path=\"a.wav\" rootNote=\"60\" loNote=\"0\" hiNote=\"63\" tuning=\"-0.05\" pan=\"50\"/>\n"
            "      <sample path=\"b.wav\" rootNote=\"64\" loNote=\"64\" hiNote=\"127\" loopEnabled=\"false\"/>\n"
            "    </group>\n  </groups>\n</DecentSampler>\n");
  const CapturedRun added = runIn(dir, {"-i", image, "--add", path(dir, "ds/two.dspreset")});
  ASSERT_EQ(added.exit, 0) << added.err;
  // 1 - 0.05 semitone is 243/256: 0 and 243.
  expectKeygroups(testing::jsonListing(dir, image), "TWO",
                  {{0, 63, {{"A", 0, 127, 0, 243, 7, 25, "as_sample"}}}, {64, 127, {{"B", 0, 127, 1, 0, 7, 0, "no_loops"}}}});
}

// Whether two JSON values are the same, numbers as written.
bool sameJson(const JsonValue& a, const JsonValue& b) {
  if (a.type != b.type || a.boolean != b.boolean || a.numberText != b.numberText || a.text != b.text ||
      a.items.size() != b.items.size() || a.members.size() != b.members.size()) {
    return false;
  }
  for (std::size_t i = 0; i < a.items.size(); ++i) {
    if (!sameJson(a.items[i], b.items[i])) return false;
  }
  for (std::size_t i = 0; i < a.members.size(); ++i) {
    if (a.members[i].first != b.members[i].first || !sameJson(a.members[i].second, b.members[i].second)) return false;
  }
  return true;
}

// A member of a keygroup (zone -1) or of one of its zones, as text: a number whole, a bool
// "true" or "false", a string without the blanks behind it.
std::string memberText(const JsonValue& program, int keygroup, int zone, const std::string& member) {
  const JsonValue& k = program.find("keygroups")->items.at(static_cast<std::size_t>(keygroup));
  const JsonValue& owner = zone < 0 ? k : k.find("zones")->items.at(static_cast<std::size_t>(zone));
  const JsonValue* value = owner.find(member);
  if (member == "sixteenths" || member == "semitones" || member == "fraction") value = owner.find("tune")->find(member);
  if (value == nullptr) return "(none)";
  switch (value->type) {
    case JsonValue::Type::Number: return std::to_string(std::lround(value->number));
    case JsonValue::Type::Bool: return value->boolean ? "true" : "false";
    default: return trimmed(value->text);
  }
}

// Programs in the volume's kind, read back keygroup by keygroup with the values the tests above
// leave aside: an S900's soft and loud samples at its velocity switch, its one-shot, constant
// pitch, filter and loudness; an S1000 keygroup's filter from its first zone's cutoff and the
// other zones' offsets from it, and its envelope; a stereo sample's halves at the sides of the
// image SFZ places (position and width, the halves apart when it gives none).
TEST(ProgramAdd, ProgramsAreMadeInTheVolumesKindWithEveryValue) {
  struct Want {
    int keygroup, zone;  // zone -1: the keygroup's own member
    const char* member;
    const char* value;
  };
  struct Case {
    const char* what;
    const char* volume;
    std::string sfz;                 // i.sfz, or none for --program
    std::vector<std::string> args;   // after --add; names in the folder
    const char* program;
    std::vector<Want> want;
  };
  const Case cases[] = {
      {"an S900 program of two layers", "s900",
       "<group> pitch_keytrack=0 loop_mode=one_shot\n"
       "<region> sample=soft.wav hivel=63 cutoff=5312.18 volume=-5 tune=-100\n<region> sample=loud.wav lovel=64\n",
       {"KIT.sfz"}, "KIT",
       {{0, -1, "velocity_switch", "64"}, {0, -1, "one_shot", "true"}, {0, -1, "constant_pitch", "true"},
        {0, 0, "sample", "SOFT C3"}, {0, 0, "sixteenths", "-16"}, {0, 0, "filter", "80"}, {0, 0, "loudness", "-10"},
        {0, 1, "sample", "LOUD C4"}, {0, 1, "filter", "99"}, {0, 1, "loudness", "0"}}},
      {"an S900 program of --program", "s900", "", {"soft.wav", "loud.wav", "--program", "TWO"}, "TWO",
       {{0, -1, "key_low", "0"}, {0, -1, "key_high", "66"}, {0, -1, "velocity_switch", "0"}, {0, 1, "sample", "SOFT C3"},
        {1, -1, "key_low", "67"}, {1, 1, "sample", "LOUD C4"}, {1, 1, "sixteenths", "0"}, {1, -1, "one_shot", "false"}}},
      {"an S1000 keygroup's filters and envelope", "s1000",
       "<group> ampeg_attack=0.0204706 ampeg_decay=0.209523 ampeg_sustain=50 ampeg_release=0.131587\n"
       "<region> sample=soft.wav hivel=63 cutoff=7529.87 pitch_keytrack=0\n<region> sample=loud.wav lovel=64 cutoff=5312.18\n",
       {"KIT.sfz"}, "KIT",
       {{0, -1, "filter", "85"}, {0, 0, "filter", "0"}, {0, 1, "filter", "-5"}, {0, 0, "constant_pitch", "true"},
        {0, 1, "constant_pitch", "false"}, {0, -1, "amp_attack", "25"}, {0, -1, "amp_decay", "50"},
        {0, -1, "amp_sustain", "50"}, {0, -1, "amp_release", "45"}}},
      {"a stereo sample placed by SFZ", "s3000",
       "<region> sample=stereo.wav hikey=59\n<region> sample=stereo.wav lokey=60 width=50 position=-20\n",
       {"KIT.sfz"}, "KIT",
       {{0, 0, "sample", "STEREO    -L"}, {0, 0, "pan", "-50"}, {0, 1, "sample", "STEREO    -R"}, {0, 1, "pan", "50"},
        {1, 0, "pan", "-35"}, {1, 1, "pan", "15"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const TempDir dir;
    const std::string image = newImage(dir, c.volume);
    writeWav(dir, "SOFT C3.wav");
    writeWav(dir, "LOUD C4.wav");
    fs::copy_file(testing::testData("src_stereo.wav"), path(dir, "stereo.wav"));
    std::string sfz = c.sfz;
    for (const auto& [from, to] : {std::pair{"soft.wav", "SOFT C3.wav"}, std::pair{"loud.wav", "LOUD C4.wav"}}) {
      for (std::size_t at = sfz.find(from); at != std::string::npos; at = sfz.find(from, at + 1)) sfz.replace(at, 8, to);
    }
    writeText(dir, "KIT.sfz", sfz);
    std::vector<std::string> args = {"-i", image, "--add"};
    for (std::string a : c.args) {
      if (a == "soft.wav") a = "SOFT C3.wav";
      if (a == "loud.wav") a = "LOUD C4.wav";
      args.push_back(a == "--program" || a == c.program ? a : path(dir, a));
    }
    const CapturedRun added = runIn(dir, args);
    ASSERT_EQ(added.exit, 0) << added.err;
    const JsonValue doc = testing::jsonListing(dir, image);
    const JsonValue* file = listedFile(doc, c.program);
    ASSERT_NE(file, nullptr);
    for (const Want& w : c.want) {
      EXPECT_EQ(memberText(*file->find("program"), w.keygroup, w.zone, w.member), w.value)
          << "keygroup " << w.keygroup << " zone " << w.zone << " " << w.member;
    }
  }
}

// The raw files an extract writes go back as they were: the programs of the three kinds, each
// on a volume of its kind, byte for byte, and every file of the volume reads back through the
// listing with the same program and sample values (the folder's SFZ files and presets, which
// repeat its raw programs, left out).
TEST(ProgramAdd, AnExtractAddedToANewVolumeGivesItsProgramsBack) {
  for (const char* kind : {"s900", "s1000", "s3000"}) {
    SCOPED_TRACE(kind);
    const TempDir dir;
    const std::string source = std::string(TOVIX_TEST_IMAGES) + "/" + kind + "_floppy_program.img";
    ASSERT_EQ(runIn(dir, {"-i", source, "--extract", path(dir, "out")}).exit, 0);
    const std::string image = path(dir, "copy.img");
    const CapturedRun added = runIn(dir, {"-i", image, "--format", kind, "COPY", "--add", path(dir, "out")});
    ASSERT_EQ(added.exit, 0) << added.err;
    ASSERT_EQ(runIn(dir, {"-i", image, "--extract", path(dir, "again")}).exit, 0);
    const std::string program = std::string(kind) == "s900" ? "TWOKEYS9.P" : "TWOKEYS.P";
    EXPECT_EQ(testing::readFile(path(dir, "again/" + program)), testing::readFile(path(dir, "out/" + program)));
    const JsonValue copied = testing::jsonListing(dir, image);
    const JsonValue original = testing::jsonListing(dir, source);
    EXPECT_EQ(copied.find("volume")->find("files")->items.size(), original.find("volume")->find("files")->items.size());
    EXPECT_NE(added.out.find(" and 1 program(s) written"), std::string::npos) << added.out;
    for (const JsonValue& file : original.find("volume")->find("files")->items) {
      const std::string name = trimmed(file.find("name")->text);
      SCOPED_TRACE(name);
      const JsonValue* again = listedFile(copied, name);
      ASSERT_NE(again, nullptr);
      for (const char* member : {"type", "program", "sample"}) {
        EXPECT_TRUE(sameJson(*file.find(member), *again->find(member))) << member;
      }
    }
  }
}

// The end of an --add says what it wrote: samples alone, programs beside them, or raw files of
// other kinds among what it wrote; the JSON form by its code and the same message.
TEST(ProgramAdd, TheOutcomeCountsTheProgramsBesideTheSamples) {
  struct Case {
    const char* what;
    std::vector<std::string> args;  // after --add; names in the folder
    const char* screen;
    const char* code;
  };
  const Case cases[] = {
      {"sound files", {"a_060.wav", "b_072.wav"}, "2 sample(s) written", "samples_added"},
      {"an SFZ file", {"i.sfz"}, "2 sample(s) and 1 program(s) written", "programs_added"},
      {"sound files and --program", {"a_060.wav", "b_072.wav", "--program", "BOTH"}, "2 sample(s) and 1 program(s) written", "programs_added"},
      {"a raw program and a raw multi", {"a_060.wav", "TWOKEYS.P", "SETUP.M"}, "1 sample(s) and 2 other file(s) written", "files_added"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const bool json : {false, true}) {
      const TempDir dir;
      const std::string image = newImage(dir, "s1000");
      writeWav(dir, "a_060.wav");
      writeWav(dir, "b_072.wav");
      writeText(dir, "i.sfz", "<region> sample=a_060.wav hikey=59\n<region> sample=b_072.wav lokey=60\n");
      writeText(dir, "SETUP.M", "any bytes of a multi");
      fs::copy_file(std::string(TOVIX_TEST_DATA) + "/programs/TWOKEYS.P1", path(dir, "TWOKEYS.P"));
      std::vector<std::string> args = {"-i", image, "--add"};
      for (const std::string& a : c.args) args.push_back(a == "--program" || a == "BOTH" ? a : path(dir, a));
      if (json) args.insert(args.begin(), "--json");
      const CapturedRun added = runIn(dir, args);
      ASSERT_EQ(added.exit, 0) << added.err;
      if (!json) {
        EXPECT_EQ(added.out, "\n" + std::string(c.screen) + "\n");
        continue;
      }
      std::string error;
      const std::optional<JsonValue> doc = testing::parseJson(added.out, error);
      ASSERT_TRUE(doc) << error;
      EXPECT_EQ(doc->find("outcome")->find("code")->text, c.code);
      EXPECT_EQ(doc->find("outcome")->find("message")->text, c.screen);
    }
  }
}

struct BadInput {
  const char* what;
  const char* volume;                                        // s900, s1000 or s3000
  std::vector<std::pair<std::string, std::string>> texts;    // files to write: name, text
  std::vector<std::string> wavs;                             // sound files to write
  std::vector<std::string> args;                             // after --add; names in the folder
  const char* reason;                                        // on standard error
};

std::string manyKeys(int count) {
  std::string text;
  for (int k = 0; k < count; ++k) text += "<region> sample=a.wav key=" + std::to_string(k) + "\n";
  return text;
}

// Each input that would give a wrong program, or reach outside its folder, is refused with its
// reason, the file and the line named; nothing is written.
TEST(ProgramAdd, InputsThatMakeNoRightProgramAreRefusedAndNothingIsWritten) {
  const std::string fiveLayers =
      "<region> sample=a.wav lokey=60 hikey=64 hivel=20\n<region> sample=a.wav lokey=60 hikey=64 lovel=21 hivel=40\n"
      "<region> sample=a.wav lokey=60 hikey=64 lovel=41 hivel=60\n<region> sample=a.wav lokey=60 hikey=64 lovel=61 hivel=80\n"
      "<region> sample=a.wav lokey=60 hikey=64 lovel=81\n";
  const std::vector<BadInput> cases = {
      {"five velocity layers", "s1000", {{"i.sfz", fiveLayers}}, {"a.wav"}, {"i.sfz"}, "i.sfz:5: keys 60-64 would take a velocity zone more than the 4"},
      {"three layers on an S900", "s900", {{"i.sfz", "<region> sample=a.wav hivel=20\n<region> sample=a.wav lovel=21 hivel=40\n<region> sample=a.wav lovel=41\n"}}, {"a.wav"}, {"i.sfz"}, "i.sfz:3: keys 0-127 would take a velocity zone more than the 2"},
      {"too many keygroups", "s1000", {{"i.sfz", manyKeys(100)}}, {"a.wav"}, {"i.sfz"}, "would make keygroup 100, and a program holds 99"},
      {"a missing sample", "s1000", {{"i.sfz", "// none\n<region> sample=gone.wav\n"}}, {}, {"i.sfz"}, "i.sfz:2: sample "},
      {"a key out of range", "s1000", {{"i.sfz", "<region>\nsample=a.wav lokey=300\n"}}, {"a.wav"}, {"i.sfz"}, "i.sfz:2: \"300\" is no key from 0 to 127"},
      {"a volume that is no number", "s1000", {{"i.sfz", "<region> sample=a.wav volume=loud\n"}}, {"a.wav"}, {"i.sfz"}, "i.sfz:1: \"loud\" is no number"},
      {"an infinite tune", "s1000", {{"i.sfz", "<region> sample=a.wav tune=inf\n"}}, {"a.wav"}, {"i.sfz"}, "\"inf\" is no number"},
      {"keys upside down", "s1000", {{"i.sfz", "<region> sample=a.wav lokey=70 hikey=60\n"}}, {"a.wav"}, {"i.sfz"}, "its keys run from 70 down to 60"},
      {"a release trigger", "s1000", {{"i.sfz", "<region> sample=a.wav trigger=release\n"}}, {"a.wav"}, {"i.sfz"}, "trigger=release"},
      {"a sample above the folder", "s1000", {{"in/i.sfz", "<region> sample=..\\a.wav\n"}}, {"a.wav"}, {"in/i.sfz"}, "../a.wav: reaches outside the folder"},
      {"an absolute sample path", "s1000", {{"i.sfz", "<region> sample=/etc/passwd\n"}}, {}, {"i.sfz"}, "an absolute path"},
      {"a Windows drive path", "s1000", {{"i.sfz", "<region> sample=C:\\x.wav\n"}}, {}, {"i.sfz"}, "an absolute path"},
      {"an include above the folder", "s1000", {{"in/i.sfz", "#include \"../x.sfz\"\n"}, {"x.sfz", "<region> sample=a.wav\n"}}, {}, {"in/i.sfz"}, "reaches outside the folder"},
      {"an include of itself", "s1000", {{"i.sfz", "#include \"i.sfz\"\n"}}, {}, {"i.sfz"}, "includes deep"},
      {"a define that doubles itself", "s1000", {{"i.sfz", [] { std::string t = "#define $Da xx\n"; for (char c = 'b'; c <= 'z'; ++c) t += std::string("#define $D") + c + " $D" + char(c - 1) + "$D" + char(c - 1) + "\n"; return t + "<region> sample=$Dz\n"; }()}}, {}, {"i.sfz"}, "once its defines are put in"},
      {"a define made again", "s1000", {{"i.sfz", "#define $S gone.wav\n#define $S a.wav\n<region> sample=$S lokey=999\n"}}, {"a.wav"}, {"i.sfz"}, "i.sfz:3: \"999\" is no key"},
      {"an opcode with no value", "s1000", {{"i.sfz", "<region> sample=a.wav\nlokey\n"}}, {"a.wav"}, {"i.sfz"}, "i.sfz:2: \"lokey\" is no opcode"},
      {"a preset sample without its root", "s1000", {{"p.dspreset", "<DecentSampler><groups><group>\n<sample path=\"a.wav\"/></group></groups></DecentSampler>"}}, {"a.wav"}, {"p.dspreset"}, "p.dspreset:2: the sample has no rootNote"},
      {"a preset never closed", "s1000", {{"p.dspreset", "<DecentSampler>\n<groups>\n"}}, {}, {"p.dspreset"}, "is never closed"},
      {"a preset with an odd volume", "s1000", {{"p.dspreset", "<DecentSampler><groups><group><sample path=\"a.wav\" rootNote=\"60\" volume=\"-1e999dB\"/></group></groups></DecentSampler>"}}, {"a.wav"}, {"p.dspreset"}, "is no number"},
      {"a preset's high-pass", "s1000", {{"p.dspreset", "<DecentSampler><groups><group><effects>\n<effect type=\"highpass\" frequency=\"500\"/></effects><sample path=\"a.wav\" rootNote=\"60\"/></group></groups></DecentSampler>"}}, {"a.wav"}, {"p.dspreset"}, "p.dspreset:2: effect type=\"highpass\": a program filters with a low-pass only"},
      {"a preset's low-pass twice", "s1000", {{"p.dspreset", "<DecentSampler><effects><effect type=\"lowpass\" frequency=\"500\"/></effects><groups><group><effects>\n<effect type=\"lowpass\" frequency=\"900\"/></effects><sample path=\"a.wav\" rootNote=\"60\"/></group></groups></DecentSampler>"}}, {"a.wav"}, {"p.dspreset"}, "p.dspreset:2: filtered by its group's lowpass and by that of "},
      {"an S3000 program onto an S1000 volume", "s1000", {}, {}, {"@TWOKEYS.P3"}, "an S3000 program, and an S1000 volume takes S1000 programs only"},
      {"an S1000 program onto an S900 volume", "s900", {}, {}, {"@TWOKEYS.P1"}, "an S1000 program, and an S900 volume takes S900 programs only"},
      {"a raw program of no kind", "s1000", {{"JUNK.P", "not a program at all"}}, {}, {"JUNK.P"}, "no program of any kind"},
      {"a sound file with no root", "s1000", {}, {"noroot.wav"}, {"noroot.wav", "--program", "X"}, "tells no root note"},
      {"one root twice without marks", "s1000", {}, {"a C3.wav", "b C3.wav"}, {"a C3.wav", "b C3.wav", "--program", "X"}, "have one root note (60) and no velocity marks"},
  };
  for (const BadInput& c : cases) {
    SCOPED_TRACE(c.what);
    const TempDir dir;
    const std::string image = newImage(dir, c.volume);
    writeWav(dir, "keep.wav");
    ASSERT_EQ(runIn(dir, {"-i", image, "--add", path(dir, "keep.wav")}).exit, 0);
    const Bytes before = testing::readFile(image);
    for (const auto& [name, text] : c.texts) writeText(dir, name, text);
    for (const std::string& name : c.wavs) writeWav(dir, name);
    std::vector<std::string> args = {"-i", image, "--add"};
    for (const std::string& a : c.args) {
      if (a == "--program" || a == "X") {
        args.push_back(a);
      } else if (a[0] == '@') {
        // As --extract names it: NAME.P.
        fs::copy_file(std::string(TOVIX_TEST_DATA) + "/programs/" + a.substr(1), path(dir, "TWOKEYS.P"));
        args.push_back(path(dir, "TWOKEYS.P"));
      } else {
        args.push_back(path(dir, a));
      }
    }
    const CapturedRun refused = runIn(dir, args);
    EXPECT_NE(refused.exit, 0);
    EXPECT_NE(refused.err.find(c.reason), std::string::npos) << refused.err;
    EXPECT_EQ(testing::readFile(image), before);
  }
}

// Paths that resolve outside the folder through a link, and files that are no regular files, are
// refused before anything waits on them.
TEST(ProgramAdd, LinksOutOfTheFolderAndFifosAreRefused) {
  const TempDir dir;
  const std::string image = newImage(dir, "s1000");
  writeWav(dir, "outside.wav");
  writeText(dir, "in/i.sfz", "<region> sample=link.wav\n");
  writeText(dir, "in/f.sfz", "<region> sample=pipe.wav\n");
  writeText(dir, "in/g.sfz", "#include \"pipe.sfzh\"\n");
  fs::create_symlink(path(dir, "outside.wav"), path(dir, "in/link.wav"));
  ASSERT_EQ(::mkfifo(path(dir, "in/pipe.wav").c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo(path(dir, "in/pipe.sfzh").c_str(), 0600), 0);
  const Bytes before = testing::readFile(image);
  for (const auto& [file, reason] : {std::pair{"in/i.sfz", "link.wav: a link leads outside the folder"},
                                     std::pair{"in/f.sfz", "pipe.wav"}, std::pair{"in/g.sfz", "not a regular file"}}) {
    SCOPED_TRACE(file);
    const CapturedRun refused = runIn(dir, {"-i", image, "--add", path(dir, file)});
    EXPECT_NE(refused.exit, 0);
    EXPECT_NE(refused.err.find(reason), std::string::npos) << refused.err;
    EXPECT_EQ(testing::readFile(image), before);
  }
}

}  // namespace
}  // namespace tovix
