// A program extracted as SFZ or as a Decent Sampler preset and added again plays as it did:
// each zone that sounds comes back with its keys, velocities, sample, summed tuning, loudness,
// pan and filter, how it loops, constant pitch and envelope, its sample with its root and loops,
// every value the file carries; and an extract added again as a whole gives every program back.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "support/akai_disk.h"
#include "support/captured_run.h"
#include "support/json_value.h"
#include "support/temp_dir.h"

namespace tovix {
namespace {

using testing::trimmed;
using testing::AkaiDisk;
using testing::CapturedRun;
using testing::JsonValue;
using testing::runIn;
using testing::TempDir;
using Bytes = std::vector<std::uint8_t>;
using Played = std::map<std::string, std::string>;

const JsonValue* listedFile(const JsonValue& doc, const std::string& name, const char* member) {
  const JsonValue* volume = doc.find("volume");
  if (volume == nullptr) return nullptr;
  for (const JsonValue& file : volume->find("files")->items) {
    const JsonValue* value = file.find(member);
    if (trimmed(file.find("name")->text) == name && value->type != JsonValue::Type::Null) return value;
  }
  return nullptr;
}

std::string text(double value) {
  char out[32];
  std::snprintf(out, sizeof out, "%.4f", value);
  return out;
}

double number(const JsonValue& v, const char* member) { return v.find(member)->number; }
int whole(const JsonValue& v, const char* member) { return static_cast<int>(std::lround(number(v, member))); }

// How a zone plays: its own mode, or its sample's where it leaves that to the sample (on an
// S900, one-shot where its keygroup says so); a looping mode over a sample without a loop plays
// it once.
std::string playsAs(const std::string& zoneMode, const JsonValue& sample) {
  std::string mode = zoneMode == "as_sample" ? sample.find("playback")->text : zoneMode;
  if (mode == "no_looping") mode = "no_loops";
  const bool loops = mode == "loop_in_release" || mode == "loop_until_release";
  return loops && sample.find("loops")->items.empty() ? "no_loops" : mode;
}

std::string loopsOf(const JsonValue& sample) {
  std::string out;
  for (const JsonValue& loop : sample.find("loops")->items) {
    out += std::to_string(whole(loop, "start")) + "-" + std::to_string(whole(loop, "end")) + "/" +
           std::to_string(whole(loop, "fine")) + "/" + std::to_string(whole(loop, "time")) + " ";
  }
  return out;
}

// Each zone of the program that sounds, as the sampler plays it, in keygroup and zone order.
std::vector<Played> playedZones(const JsonValue& doc, const std::string& name) {
  std::vector<Played> zones;
  const JsonValue* program = listedFile(doc, name, "program");
  EXPECT_NE(program, nullptr) << name;
  if (program == nullptr) return zones;
  const bool s900 = program->find("kind")->text == "S900";
  for (const JsonValue& k : program->find("keygroups")->items) {
    for (const JsonValue& z : k.find("zones")->items) {
      if (!z.find("sounds")->boolean) continue;
      Played p;
      p["sample"] = trimmed(z.find("sample")->text);
      const JsonValue* sample = listedFile(doc, p["sample"], "sample");
      EXPECT_NE(sample, nullptr) << p["sample"];
      if (sample == nullptr) continue;
      p["keys"] = std::to_string(whole(k, "key_low")) + "-" + std::to_string(whole(k, "key_high"));
      p["velocities"] = std::to_string(whole(z, "velocity_low")) + "-" + std::to_string(whole(z, "velocity_high"));
      double cents = number(*z.find("tune"), "cents") + number(*sample, "tune_cents");
      if (!s900) cents += number(*program->find("tune"), "cents") + number(*k.find("tune"), "cents");
      p["tune"] = text(cents);
      if (s900) {
        p["loudness"] = std::to_string(whole(z, "loudness"));
        p["filter"] = std::to_string(whole(z, "filter"));
        p["plays"] = playsAs(k.find("one_shot")->boolean ? "play_to_end" : "as_sample", *sample);
        p["constant_pitch"] = k.find("constant_pitch")->boolean ? "yes" : "no";
      } else {
        p["loudness"] = std::to_string(std::clamp(whole(*program, "loudness") + whole(z, "loudness"), 0, 99));
        p["pan"] = std::to_string(std::clamp(whole(*program, "pan") + whole(z, "pan"), -50, 50));
        p["filter"] = std::to_string(std::clamp(whole(k, "filter") + whole(z, "filter"), 0, 99));
        p["playback"] = z.find("playback_mode")->text;
        p["plays"] = playsAs(p["playback"], *sample);
        p["constant_pitch"] = z.find("constant_pitch")->boolean ? "yes" : "no";
        p["envelope"] = std::to_string(whole(k, "amp_attack")) + "/" + std::to_string(whole(k, "amp_decay")) + "/" +
                        std::to_string(whole(k, "amp_sustain")) + "/" + std::to_string(whole(k, "amp_release"));
      }
      p["loops"] = p["plays"] == "loop_in_release" || p["plays"] == "loop_until_release" ? "yes" : "no";
      p["root"] = std::to_string(whole(*sample, "root_note"));
      p["sample_playback"] = sample->find("playback")->text;
      p["sample_loops"] = loopsOf(*sample);
      zones.push_back(p);
    }
  }
  return zones;
}

// What each file carries of a zone that sounds. Neither carries the MIDI program, channel,
// polyphony, priority, play range, octave, outputs, stereo level, velocity to loudness,
// temperament, crossfades, velocity to start, the S900's output, MIDI channel offset and 50%
// crossfade, nor how the tuning, loudness, pan and filter are split between the program, the
// keygroup and the zone: only their sums, which the program added takes into its zones (and
// its keygroups' filters). SFZ does not tell a zone that plays as its sample from one whose
// own mode is the same where that mode is not the one a player takes from the sound file, nor
// an S900 keygroup's one-shot from its sample's; Decent Sampler carries only whether a zone
// loops, not when, and no one-shot.
struct Carried {
  const char* field;
  bool sfz;
  bool decent;
};
constexpr Carried kCarried[] = {
    {"sample", true, true},        {"keys", true, true},          {"velocities", true, true},
    {"tune", true, true},          {"loudness", true, true},      {"pan", true, true},
    {"filter", true, true},        {"playback", true, false},     {"plays", true, false},
    {"loops", true, true},         {"constant_pitch", true, true}, {"envelope", true, true},
    {"root", true, true},          {"sample_playback", true, true}, {"sample_loops", true, true},
};

struct Patch {
  long at;
  std::uint8_t value;
};

// The S1000 program floppy: TWOKEYS at block 12, its keygroups at 150 and 300 and their first
// zones 34 bytes in; SINE's header at block 5.
constexpr long kProgram = 12 * 1024;
constexpr long kZone1 = kProgram + 150 + 34;
constexpr long kZone2 = kProgram + 300 + 34;
constexpr long kSineHeader = 5 * 1024;

// The files of `slots` of an S1000 image on a new S1000 disk, in slots from 0, then `programs`
// (name, bytes).
Bytes diskOf(const Bytes& from, const std::vector<int>& slots, const std::vector<std::pair<std::string, Bytes>>& programs) {
  AkaiDisk disk(testing::kS1000);
  int block = 20;
  int slot = 0;
  const auto chainFor = [&block](std::size_t bytes) {
    std::vector<int> chain;
    for (std::size_t at = 0; at < bytes; at += 1024) chain.push_back(block++);
    return chain;
  };
  for (const int s : slots) {
    const testing::StoredFile f = testing::storedFile(from, testing::kS1000, s);
    disk.addFile(slot, "", f.record[16], f.bytes, chainFor(f.bytes.size()));
    std::copy_n(f.record.begin(), 12, disk.record(slot));  // the name as stored
    ++slot;
  }
  for (const auto& [name, bytes] : programs) disk.addFile(slot++, name, 0x70, bytes, chainFor(bytes.size()));
  return disk.image();
}

// An S1000 floppy of the two looped samples of s1000_hd_loops (LOOPA: root 69, +98 cents, a loop
// played in release; LOOPB: two loops played until release) and TWOKEYS.P1 playing them: LOOPA
// as the sample says, LOOPB looping until release in its zone.
Bytes loopedProgramDisk() {
  const Bytes loops = testing::readFile(testing::testImage("s1000_hd_loops"));
  Bytes program = testing::readFile(testing::testData("programs/TWOKEYS.P1"));
  const auto a = AkaiDisk::nameBytes("LOOPA", testing::kS1000);
  const auto b = AkaiDisk::nameBytes("LOOPB", testing::kS1000);
  std::copy(a.begin(), a.end(), program.begin() + 150 + 34);
  std::copy(b.begin(), b.end(), program.begin() + 300 + 34);
  program.at(300 + 34 + 19) = 2;  // loop until release
  return diskOf(loops, {0, 1}, {{"TWOKEYS", program}});
}

// An S1000 floppy of the stereo pair of s1000_hd_stereo and TWOKEYS.P1 playing both halves in
// its first keygroup, the left panned 30 left and the right 40 right; its second keygroup never
// sounds.
Bytes stereoProgramDisk() {
  const Bytes stereo = testing::readFile(testing::testImage("s1000_hd_stereo"));
  Bytes program = testing::readFile(testing::testData("programs/TWOKEYS.P1"));
  const auto left = AkaiDisk::nameBytes("STEREO    -L", testing::kS1000);
  const auto right = AkaiDisk::nameBytes("STEREO    -R", testing::kS1000);
  std::copy(left.begin(), left.end(), program.begin() + 150 + 34);
  std::copy(right.begin(), right.end(), program.begin() + 150 + 34 + 24);
  program.at(150 + 34 + 18) = static_cast<std::uint8_t>(-30);
  program.at(150 + 34 + 24 + 18) = 40;
  program.at(300 + 34 + 13) = 0;  // an upper velocity of 0
  return diskOf(stereo, {0, 1}, {{"TWOKEYS", program}});
}

// The three fixture programs, one with tunings below the note in its keygroup and its sample,
// one over looped samples and one of a stereo pair (whose placing Decent Sampler, which has no
// width, does not carry), each extracted and its SFZ file or preset added onto a new
// volume of its kind.
TEST(ProgramRoundTrip, AnExtractedInstrumentAddedAgainPlaysAsTheProgramDid) {
  struct Case {
    const char* what;
    const char* kind;
    const char* program;
    Bytes image;
    const char* decentLacks = "";  // a field the preset does not carry of this program
  };
  Bytes hidden = testing::readFile(testing::testImage("s1000_floppy_program"));
  for (const Patch& p : std::vector<Patch>{{kZone1 - 34 + 5, 243}, {kZone1 - 34 + 6, 0xFF},
                                           {kSineHeader + 20, 246}, {kSineHeader + 21, 0xFF}}) {
    hidden.at(static_cast<std::size_t>(p.at)) = p.value;
  }
  const Case cases[] = {
      {"TWOKEYS.P1", "s1000", "TWOKEYS", testing::readFile(testing::testImage("s1000_floppy_program"))},
      {"TWOKEYS.P3", "s3000", "TWOKEYS", testing::readFile(testing::testImage("s3000_floppy_program"))},
      {"TWOKEYS9.P9", "s900", "TWOKEYS9", testing::readFile(testing::testImage("s900_floppy_program"))},
      {"tunings below the note", "s1000", "TWOKEYS", hidden},
      {"looped samples", "s1000", "TWOKEYS", loopedProgramDisk()},
      {"a stereo pair", "s1000", "TWOKEYS", stereoProgramDisk(), "pan"},
  };
  for (const Case& c : cases) {
    for (const char* format : {"sfz", "dspreset"}) {
      SCOPED_TRACE(std::string(c.what) + " as " + format);
      const TempDir dir;
      testing::writeFile(dir.file("source.img"), c.image);
      ASSERT_EQ(runIn(dir, {"-i", dir.file("source.img"), "--extract", dir.file("out")}).exit, 0);
      const std::string copy = dir.file("copy.img");
      const CapturedRun added = runIn(dir, {"-i", copy, "--format", c.kind, "COPY", "--add",
                                          dir.file("out/" + std::string(c.program) + "." + format)});
      ASSERT_EQ(added.exit, 0) << added.err;
      const std::vector<Played> before = playedZones(testing::jsonListing(dir, dir.file("source.img")), c.program);
      const std::vector<Played> after = playedZones(testing::jsonListing(dir, copy), c.program);
      ASSERT_EQ(before.size(), 2u);  // the stereo pair's two halves, or the two keygroups
      ASSERT_EQ(after.size(), before.size());
      for (std::size_t z = 0; z < before.size(); ++z) {
        for (const Carried& field : kCarried) {
          if (!(std::string(format) == "sfz" ? field.sfz : field.decent && field.field != std::string(c.decentLacks))) continue;
          const auto was = before[z].find(field.field);
          if (was == before[z].end()) continue;  // a field this kind has not
          const auto is = after[z].find(field.field);
          EXPECT_EQ(is == after[z].end() ? "(none)" : is->second, was->second) << "zone " << z << ": " << field.field;
        }
      }
    }
  }
}

// TWOKEYS.P1 renamed, on MIDI program `midiProgram`, its amp attack `attack`.
Bytes programNamed(const std::string& name, int midiProgram, int attack) {
  Bytes program = testing::readFile(testing::testData("programs/TWOKEYS.P1"));
  const auto codes = AkaiDisk::nameBytes(name, testing::kS1000);
  std::copy(codes.begin(), codes.end(), program.begin() + 3);
  program.at(15) = static_cast<std::uint8_t>(midiProgram);
  for (const std::size_t keygroup : {150u, 300u}) program.at(keygroup + 12) = static_cast<std::uint8_t>(attack);
  return program;
}

// The programs that share a MIDI program number go out together as midi_program_NNN, and that
// file added again gives them back apart, a program for each group by its name, all on number
// NNN, as they sound together on the sampler; a file of any other name is one program.
TEST(ProgramRoundTrip, ProgramsOfOneNumberComeBackApartOnTheirNumber) {
  const Bytes floppy = testing::readFile(testing::testImage("s1000_floppy_program"));
  const Bytes image = diskOf(floppy, {0, 1}, {{"TWOKEYS", programNamed("TWOKEYS", 5, 25)},
                                              {"SECOND", programNamed("SECOND", 5, 60)},
                                              {"SOLO", programNamed("SOLO", 9, 25)}});
  for (const char* format : {"sfz", "dspreset"}) {
    SCOPED_TRACE(format);
    const TempDir dir;
    testing::writeFile(dir.file("source.img"), image);
    ASSERT_EQ(runIn(dir, {"-i", dir.file("source.img"), "--extract", dir.file("out")}).exit, 0);
    const std::string copy = dir.file("copy.img");
    const CapturedRun added = runIn(dir, {"-i", copy, "--format", "s1000", "COPY", "--add",
                                        dir.file(std::string("out/midi_program_005.") + format)});
    ASSERT_EQ(added.exit, 0) << added.err;
    EXPECT_NE(added.out.find("\n2 sample(s) and 2 program(s) written\n"), std::string::npos) << added.out;
    const JsonValue source = testing::jsonListing(dir, dir.file("source.img"));
    const JsonValue copied = testing::jsonListing(dir, copy);
    EXPECT_EQ(listedFile(copied, "SOLO", "program"), nullptr);
    for (const char* program : {"TWOKEYS", "SECOND"}) {
      SCOPED_TRACE(program);
      const JsonValue* back = listedFile(copied, program, "program");
      ASSERT_NE(back, nullptr);
      EXPECT_EQ(whole(*back, "midi_program"), 5);
      const std::vector<Played> before = playedZones(source, program);
      const std::vector<Played> after = playedZones(copied, program);
      ASSERT_EQ(after.size(), before.size());
      for (std::size_t z = 0; z < before.size(); ++z) {
        EXPECT_EQ(after[z].at("keys"), before[z].at("keys"));
        EXPECT_EQ(after[z].at("envelope"), before[z].at("envelope"));
      }
    }
  }
}

}  // namespace
}  // namespace tovix
