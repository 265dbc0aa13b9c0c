// --json: every run prints one JSON document that the tests' own reader takes and that holds
// what docs/json.md says, for every fixture volume and for a corpus of damaged images; names
// keep their bytes exactly; outcomes carry their stable codes, messages and files.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "support/akai_disk.h"
#include "support/captured_run.h"
#include "support/json_value.h"
#include "support/temp_dir.h"
#include "support/tool_process.h"
#include "volume/akai_chars.h"

namespace tovix {
namespace {

using testing::AkaiDisk;
using testing::CapturedRun;
using testing::JsonValue;
using testing::readFile;
using testing::RunSetting;
using testing::TempDir;
using testing::writeFile;
using Type = JsonValue::Type;
using Bytes = std::vector<std::uint8_t>;

// The names stand without folder and extension, which fixture() adds. Three tests walk the whole
// list. DamagedImagesStillGiveTheSchema also reads the "s3000" prefix to find where the directory
// lies, so a new name has to keep to this pattern.
const char* const kFixtures[] = {"s900_dd_empty",     "s900_dd_compressed", "s1000_dd_empty",    "s1000_hd_3samples",
                                 "s1000_hd_loops",    "s1000_hd_stereo",    "s3000_dd_empty",    "s3000_dd_70samples",
                                 "s3000_hd_3samples", "s3000_hd_70samples", "s3000_hd_loops",    "s3000_hd_stereo",
                                 "s1000_floppy_program", "s3000_floppy_program", "s900_floppy_program"};

// TOVIX_TEST_IMAGES has to be a string literal defined by the build. Wrapping it in std::string
// makes the + signs join strings.
std::string fixture(const std::string& name) { return std::string(TOVIX_TEST_IMAGES) + "/" + name + ".img"; }

// The characters of UTF-8 text, each as its bytes.
std::vector<std::string> charactersOf(const std::string& text) {
  std::vector<std::string> chars;
  for (const char c : text) {
    // A byte of the form 10xxxxxx continues the character before it: E2 98 BA gives one entry,
    // since E2 masks to C0 but 98 and BA mask to 80. A continuation byte at the very start has no
    // entry to join, and back() on an empty vector is undefined, so it begins an entry of its own.
    if ((static_cast<unsigned char>(c) & 0xC0) == 0x80 && !chars.empty()) {
      chars.back() += c;
    } else {
      chars.emplace_back(1, c);
    }
  }
  return chars;
}

// What the document breaks of the schema, one line each; empty when it keeps it.
class SchemaCheck {
 public:
  // The checks append here and mostly carry on, so one run can show several breaks. The order is
  // that of the checks, not of the document.
  std::vector<std::string> problems;

  // Only "outcome" must be there; "volume", "problems" and "convert" are checked when present.
  // Anything but an object ends the check at once, as there are no members to look at.
  void document(const JsonValue& doc) {
    if (!is(doc, Type::Object, "document")) return;
    allowOnly(doc, {"volume", "problems", "outcome", "convert"}, "document");
    // A conversion is reported in the same shape as the final outcome, so both go through one
    // check and differ only in the path put before their problems.
    if (const JsonValue* converted = doc.find("convert")) outcome(*converted, "convert");
    // The local pointer hides the method of the same name, hence the this->. The same goes for
    // outcome, sample and program below.
    if (const JsonValue* volume = doc.find("volume")) this->volume(*volume);
    if (const JsonValue* lines = doc.find("problems")) {
      stringArray(*lines, "problems");
    }
    const JsonValue* outcome = doc.find("outcome");
    if (outcome == nullptr) {
      problems.push_back("document: no outcome");
    } else {
      this->outcome(*outcome, "outcome");
    }
  }

 private:
  // Records the problem itself and returns false, so a caller just stops or skips the value
  // without reporting it a second time.
  bool is(const JsonValue& v, Type type, const std::string& where) {
    if (v.type == type) return true;
    problems.push_back(where + ": of the wrong type");
    return false;
  }
  // A missing member and one of the wrong type give different problem lines but both return
  // nullptr. Callers may read the value only after testing the pointer; a plain call without using
  // the result still checks presence and type.
  const JsonValue* need(const JsonValue& object, const char* key, Type type, const std::string& where) {
    const JsonValue* v = object.find(key);
    if (v == nullptr) {
      problems.push_back(where + ": no " + key);
      return nullptr;
    }
    return is(*v, type, where + "." + key) ? v : nullptr;
  }
  // Both ends belong to the range. The bounds are doubles, which hold whole numbers exactly far
  // beyond the 32 bits used here, so 0xFFFFFFFF compares without rounding.
  void integer(const JsonValue& object, const char* key, double least, double most, const std::string& where) {
    const JsonValue* v = need(object, key, Type::Number, where);
    if (v != nullptr && (!v->isInteger() || v->number < least || v->number > most)) {
      problems.push_back(where + "." + key + ": " + v->numberText + " is no whole number in its range");
    }
  }
  void oneOf(const JsonValue& object, const char* key, const std::set<std::string>& values, const std::string& where) {
    const JsonValue* v = need(object, key, Type::String, where);
    if (v != nullptr && values.count(v->text) == 0) problems.push_back(where + "." + key + ": \"" + v->text + "\"");
  }
  // Finds surplus members only. Missing ones are found by need(), so a key listed here without a
  // need(), integer() or oneOf() of its own is optional and its value goes unchecked.
  void allowOnly(const JsonValue& object, const std::set<std::string>& keys, const std::string& where) {
    for (const auto& [key, value] : object.members) {
      if (keys.count(key) == 0) problems.push_back(where + ": unknown member " + key);
    }
  }
  void stringArray(const JsonValue& v, const std::string& where) {
    if (!is(v, Type::Array, where)) return;
    // The path carries no index, so two wrong items give two equal lines.
    for (const JsonValue& item : v.items) is(item, Type::String, where + "[]");
  }
  void code(const JsonValue& object, const std::string& where) {
    const JsonValue* v = need(object, "code", Type::String, where);
    if (v == nullptr) return;
    // Starting from the emptiness test makes an empty code fail although the loop then has nothing
    // to look at. "file_copied" passes; a capital, digit, space or hyphen turns the flag false for
    // good.
    bool snake = !v->text.empty();
    for (const char c : v->text) snake = snake && ((c >= 'a' && c <= 'z') || c == '_');
    if (!snake) problems.push_back(where + ".code: \"" + v->text + "\"");
  }

  // Serves both "outcome" and "convert". "files" and "failures" have to be present even when they
  // are empty arrays, while "reason" may be left out.
  void outcome(const JsonValue& o, const std::string& where) {
    if (!is(o, Type::Object, where)) return;
    allowOnly(o, {"code", "success", "message", "files", "failures", "reason"}, where);
    code(o, where);
    need(o, "success", Type::Bool, where);
    need(o, "message", Type::String, where);
    if (const JsonValue* files = need(o, "files", Type::Array, where)) {
      stringArray(*files, where + ".files");
    }
    // The member is optional, but once there it must be a string: need() can then complain only of
    // its type.
    if (o.find("reason") != nullptr) need(o, "reason", Type::String, where);
    const JsonValue* failures = need(o, "failures", Type::Array, where);
    if (failures == nullptr) return;
    for (const JsonValue& f : failures->items) {
      const std::string at = where + ".failures[]";
      // A failure that is no object is reported by is() and skipped, and the remaining ones are
      // still checked.
      if (!is(f, Type::Object, at)) continue;
      allowOnly(f, {"file", "code", "message", "reason"}, at);
      need(f, "file", Type::String, at);
      code(f, at);
      need(f, "message", Type::String, at);
      if (f.find("reason") != nullptr) need(f, "reason", Type::String, at);
    }
  }

  void volume(const JsonValue& v) {
    const std::string where = "volume";
    if (!is(v, Type::Object, where)) return;
    allowOnly(v, {"drive", "kind", "density", "label", "free_bytes", "entries", "read_whole", "files"}, where);
    oneOf(v, "drive", {"A", "B"}, where);
    oneOf(v, "kind", {"S900", "S1000", "S3000"}, where);
    oneOf(v, "density", {"hd", "dd"}, where);
    need(v, "label", Type::String, where);
    // The upper end is 1,638,400 bytes for any kind or density; it is not narrowed to the volume
    // at hand.
    integer(v, "free_bytes", 0, 1600 * 1024, where);
    // The largest count, 510, fits the slot range 0 to 509 used for files and partners. A slot is
    // held against that fixed range, not against this volume's own number of entries.
    integer(v, "entries", 64, 510, where);
    need(v, "read_whole", Type::Bool, where);
    // Read with find() because oneOf() above has already reported a missing or wrong kind.
    const JsonValue* kind = v.find("kind");
    const JsonValue* files = need(v, "files", Type::Array, where);
    if (files == nullptr) return;
    // Without a kind the files are checked with an empty one. That is not "S900", so their names
    // are compared with the Akai characters.
    for (const JsonValue& f : files->items) file(f, kind != nullptr ? kind->text : "");
  }

  void file(const JsonValue& f, const std::string& kind) {
    const std::string where = "volume.files[]";
    if (!is(f, Type::Object, where)) return;
    allowOnly(f, {"slot", "name", "stored_name", "type", "type_byte", "length", "start", "sample", "program"}, where);
    integer(f, "slot", 0, 509, where);
    // Zero is outside the range, so a directory record listed with type byte 0 is a problem.
    integer(f, "type_byte", 1, 255, where);
    // The limits are the largest values of three bytes here and of two bytes for the start.
    integer(f, "length", 0, 0xFFFFFF, where);
    integer(f, "start", 0, 0xFFFF, where);
    need(f, "type", Type::String, where);
    const JsonValue* name = need(f, "name", Type::String, where);
    const JsonValue* stored = need(f, "stored_name", Type::Array, where);
    if (stored != nullptr) {
      // Twelve bytes are required for each kind, the S900 with its ten-character names included:
      // there the last two are zeros, as NamesKeepTheirBytes shows.
      if (stored->items.size() != 12) problems.push_back(where + ".stored_name: not 12 bytes");
      for (const JsonValue& b : stored->items) {
        if (!b.isInteger() || b.number < 0 || b.number > 255) problems.push_back(where + ".stored_name: no byte");
      }
    }
    // Where the stored codes are in the Akai set, the text is their characters.
    if (name != nullptr && stored != nullptr && kind != "S900" && stored->items.size() == 12) {
      // Splitting into characters keeps text and stored codes in step. One shown character may
      // take up to several bytes, and after it a byte index into the text would no longer match
      // the position in stored_name.
      const std::vector<std::string> chars = charactersOf(name->text);
      for (std::size_t i = 0; i < 12; ++i) {
        const int code = static_cast<int>(stored->items[i].number);
        // Codes above 40 are passed over, since they lie outside the Akai set. The size test comes
        // first so that a text shorter than twelve characters counts as a mismatch instead of
        // being read past its end.
        if (code <= 40 && (i >= chars.size() || chars[i] != std::string(1, static_cast<char>(akaiToAscii(code))))) {
          problems.push_back(where + ".name: \"" + name->text + "\" is not its stored codes");
          // One line per name is enough; the message already shows the whole text.
          break;
        }
      }
    }
    // The member must be there for each file, with null for a file that is no sample. Leaving it
    // out is therefore a problem, while null is not. "program" below keeps the same rule.
    const JsonValue* sample = f.find("sample");
    if (sample == nullptr) {
      problems.push_back(where + ": no sample");
    } else if (sample->type != Type::Null) {
      this->sample(*sample);
    }
    const JsonValue* program = f.find("program");
    if (program == nullptr) {
      problems.push_back(where + ": no program");
    } else if (program->type != Type::Null) {
      this->program(*program);
    }
  }

  // The S900 form counts in sixteenths of a semitone, the other in whole semitones plus a fraction
  // of 256. Each form rejects the members of the other.
  void tune(const JsonValue& t, bool s900, const std::string& where) {
    if (!is(t, Type::Object, where)) return;
    if (s900) {
      allowOnly(t, {"sixteenths", "cents"}, where);
      integer(t, "sixteenths", -32768, 32767, where);
    } else {
      allowOnly(t, {"semitones", "fraction", "cents"}, where);
      integer(t, "semitones", -128, 127, where);
      integer(t, "fraction", 0, 255, where);
    }
    // Only the type is checked, because cents need not be whole: 251/256 of a semitone is
    // 98.046875 cents.
    need(t, "cents", Type::Number, where);
  }

  void program(const JsonValue& p) {
    const std::string where = "volume.files[].program";
    if (!is(p, Type::Object, where)) return;
    oneOf(p, "kind", {"S900", "S1000", "S3000"}, where);
    // A missing kind counts as not S900, so such a program is then measured against the longer
    // S1000/S3000 form.
    const bool s900 = p.find("kind") != nullptr && p.find("kind")->text == "S900";
    // A program that could not be read has a short form of its own. The return keeps the checks
    // below from demanding its name and keygroups, and allowOnly() makes sure that it does not
    // carry them.
    if (p.find("error") != nullptr) {
      allowOnly(p, {"kind", "error", "message"}, where);
      oneOf(p, "error", {"read_failed", "damaged", "short_header", "no_keygroups", "truncated"}, where);
      need(p, "message", Type::String, where);
      return;
    }
    if (s900) {
      allowOnly(p, {"kind", "name", "keygroup_crossfade", "keygroups"}, where);
    } else {
      // Several of these members, such as block_id, priority and output, are merely allowed:
      // leaving them out or giving them another type raises no problem here.
      allowOnly(p, {"kind", "name", "keygroup_crossfade", "block_id", "midi_program", "midi_channel", "polyphony",
                    "priority", "play_low", "play_high", "octave", "output", "stereo_level", "pan", "loudness",
                    "velocity_to_loudness", "tune", "temperament", "keygroups"}, where);
      integer(p, "midi_channel", 0, 255, where);
      // The range runs from 1 to 256, so it is that of a byte plus one; 0 is refused.
      integer(p, "polyphony", 1, 256, where);
      integer(p, "octave", -128, 127, where);
      if (const JsonValue* t = need(p, "tune", Type::Object, where)) tune(*t, false, where + ".tune");
      if (const JsonValue* t = need(p, "temperament", Type::Array, where)) {
        // Only the number of notes is checked, not what the items are.
        if (t->items.size() != 12) problems.push_back(where + ".temperament: not 12 notes");
      }
    }
    need(p, "name", Type::String, where);
    need(p, "keygroup_crossfade", Type::Bool, where);
    const JsonValue* groups = need(p, "keygroups", Type::Array, where);
    if (groups == nullptr) return;
    // An empty array is a problem because a program without keygroups has the error form with
    // "no_keygroups".
    if (groups->items.empty()) problems.push_back(where + ": no keygroups");
    for (const JsonValue& k : groups->items) {
      const std::string at = where + ".keygroups[]";
      if (!is(k, Type::Object, at)) continue;
      // The range is that of a whole byte, not of the MIDI notes 0 to 127, so that odd bytes in a
      // damaged program may be shown as they are.
      integer(k, "key_low", 0, 255, at);
      integer(k, "key_high", 0, 255, at);
      if (!s900) {
        allowOnly(k, {"key_low", "key_high", "block_id", "tune", "filter", "amp_attack", "amp_decay", "amp_sustain",
                      "amp_release", "velocity_crossfade", "zones"}, at);
        // Only the S1000/S3000 keygroup has a tune of its own. On the S900 the tune sits in the
        // zones alone, and a "tune" at this level would be an unknown member.
        if (const JsonValue* t = need(k, "tune", Type::Object, at)) tune(*t, false, at + ".tune");
        integer(k, "amp_sustain", 0, 255, at);
      } else {
        allowOnly(k, {"key_low", "key_high", "velocity_switch", "flags", "constant_pitch", "velocity_crossfade",
                      "one_shot", "output", "midi_channel_offset", "crossfade_50", "zones"}, at);
        integer(k, "velocity_switch", 0, 255, at);
      }
      const JsonValue* zones = need(k, "zones", Type::Array, at);
      if (zones == nullptr) continue;
      // Two zones on the S900 and four otherwise, also when some are unused: those stay in the
      // array, with "sounds" false in the fixtures, so that a zone's index keeps its meaning.
      if (zones->items.size() != (s900 ? 2u : 4u)) problems.push_back(at + ".zones: not the kind's number");
      for (const JsonValue& z : zones->items) {
        const std::string in = at + ".zones[]";
        if (!is(z, Type::Object, in)) continue;
        need(z, "sample", Type::String, in);
        need(z, "found", Type::Bool, in);
        need(z, "sounds", Type::Bool, in);
        integer(z, "velocity_low", 0, 255, in);
        integer(z, "velocity_high", 0, 255, in);
        // One range covers both signed and unsigned bytes, so it serves all kinds.
        integer(z, "loudness", -128, 255, in);
        if (const JsonValue* t = need(z, "tune", Type::Object, in)) tune(*t, s900, in + ".tune");
        if (!s900) {
          allowOnly(z, {"sample", "found", "sounds", "velocity_low", "velocity_high", "tune", "loudness", "filter", "pan",
                        "playback", "playback_mode", "constant_pitch", "output_offset", "velocity_to_start"}, in);
          // "unknown" is an accepted value, so a mode byte without a name does not break the
          // schema.
          oneOf(z, "playback_mode", {"as_sample", "loop_in_release", "loop_until_release", "no_loops", "play_to_end",
                                     "unknown"}, in);
        } else {
          allowOnly(z, {"sample", "found", "sounds", "velocity_low", "velocity_high", "tune", "loudness", "filter"}, in);
        }
      }
    }
  }

  void sample(const JsonValue& s) {
    const std::string where = "volume.files[].sample";
    if (!is(s, Type::Object, where)) return;
    allowOnly(s, {"rate", "frames", "root_note", "tune_cents", "playback", "play_start", "loops", "partner"}, where);
    integer(s, "rate", 0, 65535, where);
    integer(s, "frames", 0, 0xFFFFFFFFu, where);
    integer(s, "root_note", 0, 127, where);
    // 12,800 cents are 128 semitones of 100 cents, up or down.
    integer(s, "tune_cents", -12800, 12800, where);
    integer(s, "play_start", 0, 0x7FFFFFFF, where);
    oneOf(s, "playback", {"loop_in_release", "loop_until_release", "no_looping", "play_to_end"}, where);
    // The array must be present but may be empty, which is how a sample without loops passes.
    if (const JsonValue* loops = need(s, "loops", Type::Array, where)) {
      for (const JsonValue& loop : loops->items) {
        const std::string at = where + ".loops[]";
        if (!is(loop, Type::Object, at)) continue;
        allowOnly(loop, {"start", "end", "fine", "time", "kind"}, at);
        integer(loop, "start", 0, 0xFFFFFFFFu, at);
        integer(loop, "end", 0, 0xFFFFFFFFu, at);
        integer(loop, "fine", 0, 65535, at);
        integer(loop, "time", 0, 65535, at);
        oneOf(loop, "kind", {"forward", "alternating", "backward"}, at);
      }
    }
    const JsonValue* partner = s.find("partner");
    if (partner == nullptr) {
      problems.push_back(where + ": no partner");
    } else if (partner->type != Type::Null && is(*partner, Type::Object, where + ".partner")) {
      allowOnly(*partner, {"slot", "name"}, where + ".partner");
      integer(*partner, "slot", 0, 509, where + ".partner");
      need(*partner, "name", Type::String, where + ".partner");
    }
  }
};

// The run's standard output read as JSON and held against the schema; the exit status agrees
// with the outcome's success.
JsonValue checkedDocument(const CapturedRun& run) {
  // The parser's message goes into the failure together with the raw output, so a broken document
  // can be seen in the test log.
  std::string error;
  const std::optional<JsonValue> doc = testing::parseJson(run.out, error);
  if (!doc) {
    ADD_FAILURE() << "no JSON: " << error << "\n" << run.out;
    // The function returns a value, and gtest's fatal assertions work only in functions returning
    // void. It therefore records a plain failure and hands back an empty value; the caller runs on
    // and has to cope with members that are not found.
    return {};
  }
  SchemaCheck check;
  check.document(*doc);
  for (const std::string& problem : check.problems) ADD_FAILURE() << problem;
  const JsonValue* outcome = doc->find("outcome");
  const JsonValue* success = outcome != nullptr ? outcome->find("success") : nullptr;
  // A missing "success" has been reported by the schema check already, so the exit status is
  // compared only when there is something to compare it with.
  if (success != nullptr) {
    // Exactly 0 or 1 is expected: a crash or any other status fails even when the document itself
    // is well formed.
    EXPECT_EQ(run.exit, success->boolean ? 0 : 1) << run.out;
  }
  return *doc;
}

CapturedRun run(const TempDir& dir, const std::vector<std::string>& args) {
  RunSetting setting;
  // Sets the run's folder to the test's own temporary one.
  setting.folder = dir.path().string();
  setting.errTerminal = true;  // the progress line never reaches the JSON
  return testing::runTool(args, setting);
}

// Every job a front end may run on an image, in the JSON form.
void everyJobOn(const std::string& image, const TempDir& dir, bool listingTells = true) {
  // The listing is kept because the last job takes its file name from it. The other results are
  // dropped: checkedDocument() has already recorded whatever is wrong with them, and a job may
  // fail as long as it says so properly.
  const JsonValue listing = checkedDocument(run(dir, {"--json", "-i", image}));
  // Damaged images pass false, since a spoiled system area may leave no volume to list.
  if (listingTells) {
    EXPECT_NE(listing.find("volume"), nullptr);
  }
  checkedDocument(run(dir, {"--json", "--check", "-i", image}));
  checkedDocument(run(dir, {"--json", "-i", image, "--extract", dir.file("out")}));
  // Clears the extracted files before the next job. It does nothing when the extraction made no
  // folder, which can happen with a damaged image.
  std::filesystem::remove_all(dir.file("out"));
  const JsonValue* volume = listing.find("volume");
  const JsonValue* files = volume != nullptr ? volume->find("files") : nullptr;
  // An empty NAME is a command line that cannot be used: no document.
  if (files != nullptr && !files->items.empty() && !files->items.front().find("name")->text.empty()) {
    const std::string name = files->items.front().find("name")->text;
    checkedDocument(run(dir, {"--json", "-i", image, name, dir.file("one.wav")}));
  }
}

TEST(Json, EveryFixtureKeepsTheSchema) {
  for (const char* name : kFixtures) {
    SCOPED_TRACE(name);
    // A new folder for each fixture keeps the output of one from meeting that of the next.
    TempDir dir;
    everyJobOn(fixture(name), dir);
  }
}

// The listing says what the log form says, file for file.
TEST(Json, ListingHoldsWhatTheLogListingHolds) {
  for (const char* name : kFixtures) {
    SCOPED_TRACE(name);
    TempDir dir;
    const JsonValue doc = checkedDocument(run(dir, {"--json", "-i", fixture(name)}));
    const CapturedRun logged = run(dir, {"-i", fixture(name), "/L"});
    const JsonValue* volume = doc.find("volume");
    ASSERT_NE(volume, nullptr);
    // Builds the expected log from the JSON members alone, so a difference in either form shows.
    // The free space is taken as written in the document, which avoids formatting a double.
    std::string lines = "[Disk]\r\ntype=" + volume->find("kind")->text + "\r\nlabel=" + volume->find("label")->text +
                        "\r\nfree=" + volume->find("free_bytes")->numberText + "\r\n\r\n[Contents]\r\n";
    for (const JsonValue& f : volume->find("files")->items) {
      char line[64];
      // The length is right-aligned in seven columns, 2000 as three spaces and the digits. The
      // precision of zero means that a length of 0 prints no digit at all, just seven spaces.
      std::snprintf(line, sizeof line, "%s %7.0ld %s\r\n", f.find("type")->text.c_str(),
                    static_cast<long>(f.find("length")->number), f.find("name")->text.c_str());
      lines += line;
    }
    // Compared byte for byte, with line ends, order and padding.
    EXPECT_EQ(lines, logged.log);
  }
}

TEST(Json, SamplesTellTheirLoopsRootNoteAndPartner) {
  TempDir dir;
  const JsonValue loops = checkedDocument(run(dir, {"--json", "-i", fixture("s3000_hd_loops")}));
  const JsonValue& loopB = loops.find("volume")->find("files")->items.at(1);
  const JsonValue* sample = loopB.find("sample");
  // Fatal, because the lines below go through the pointer.
  ASSERT_NE(sample, nullptr);
  EXPECT_EQ(sample->find("rate")->number, 22050);
  EXPECT_EQ(sample->find("frames")->number, 2000);
  EXPECT_EQ(sample->find("root_note")->number, 60);
  EXPECT_EQ(sample->find("playback")->text, "loop_until_release");
  // The count is asserted before the second loop is taken by index, which would otherwise read
  // past the end.
  ASSERT_EQ(sample->find("loops")->items.size(), 2u);
  const JsonValue& second = sample->find("loops")->items[1];
  EXPECT_EQ(second.find("start")->number, 950);
  EXPECT_EQ(second.find("end")->number, 1950);
  // 0x8000 is 32768, beyond a signed 16-bit value, so this also shows that the number is printed
  // unsigned.
  EXPECT_EQ(second.find("fine")->number, 0x8000);
  EXPECT_EQ(second.find("time")->number, 9999);

  const JsonValue pair = checkedDocument(run(dir, {"--json", "-i", fixture("s1000_hd_stereo")}));
  const JsonValue& left = pair.find("volume")->find("files")->items.at(0);
  const JsonValue* partner = left.find("sample")->find("partner");
  // A sample without a partner has null here, and the lookups below would then find nothing to
  // read, so the test stops first.
  ASSERT_EQ(partner->type, Type::Object);
  EXPECT_EQ(partner->find("slot")->number, 1);
  // The name comes with its inner spaces, twelve characters in all.
  EXPECT_EQ(partner->find("name")->text, "STEREO    -R");
}

// The value at a path of members and item numbers ("keygroups.1.tune.cents") as written.
std::string valueAt(const JsonValue& root, const std::string& path) {
  const JsonValue* v = &root;
  std::size_t from = 0;
  while (v != nullptr && from <= path.size()) {
    // After the last dot find() gives npos, which min() cuts to the length of the path. For "name"
    // the step ends at 4 and the next start is 5, past the length, which ends the loop.
    const std::size_t dot = std::min(path.find('.', from), path.size());
    const std::string step = path.substr(from, dot - from);
    if (v->type == Type::Array) {
      // On an array the step has to be a number; std::stoul throws on anything else.
      const std::size_t i = std::stoul(step);
      v = i < v->items.size() ? &v->items[i] : nullptr;
    } else {
      v = v->find(step);
    }
    from = dot + 1;
  }
  if (v == nullptr) return "(none)";
  switch (v->type) {
    // The text of the number as printed is compared, not its value, so "-100" and "-100.0" would
    // differ.
    case Type::Number: return v->numberText;
    case Type::String: return v->text;
    case Type::Bool: return v->boolean ? "true" : "false";
    default: return "(other)";
  }
}

// The programs of the three program floppies, field by field, as another tool printed them
// back; the fine tunes in 1/256 semitone, the S900's in 1/16.
TEST(Json, ProgramsTellTheirKeygroupsAndZones) {
  struct Field {
    const char* path;
    const char* value;
  };
  // Used for both the S1000 and the S3000 image. Cents are semitones times 100 plus the fraction:
  // 12 and 251/256 give 1200 + 98.046875. The fraction counts upwards below zero too, so -2 and
  // 3/256 give -200 + 1.171875 = -198.828125.
  const std::vector<Field> akai = {
      {"name", "TWOKEYS     "}, {"midi_channel", "2"}, {"play_low", "21"}, {"play_high", "108"}, {"octave", "1"},
      {"output", "255"}, {"keygroup_crossfade", "false"}, {"loudness", "80"}, {"polyphony", "16"},
      {"keygroups.0.key_low", "21"}, {"keygroups.0.key_high", "59"}, {"keygroups.0.filter", "99"},
      {"keygroups.0.zones.0.sample", "SINE        "}, {"keygroups.0.zones.0.sounds", "true"},
      {"keygroups.0.zones.0.found", "true"}, {"keygroups.1.zones.0.found", "true"},
      {"keygroups.0.zones.1.found", "false"},
      {"keygroups.0.zones.1.sounds", "false"}, {"keygroups.1.key_low", "60"}, {"keygroups.1.key_high", "108"},
      {"keygroups.1.tune.semitones", "12"}, {"keygroups.1.tune.fraction", "251"},
      {"keygroups.1.tune.cents", "1298.046875"}, {"keygroups.1.filter", "80"}, {"keygroups.1.amp_attack", "25"},
      {"keygroups.1.amp_decay", "50"}, {"keygroups.1.amp_sustain", "99"}, {"keygroups.1.amp_release", "45"},
      {"keygroups.1.velocity_crossfade", "false"}, {"keygroups.1.zones.0.sample", "RAMP        "},
      {"keygroups.1.zones.0.velocity_low", "10"}, {"keygroups.1.zones.0.velocity_high", "120"},
      {"keygroups.1.zones.0.tune.semitones", "-2"}, {"keygroups.1.zones.0.tune.fraction", "3"},
      {"keygroups.1.zones.0.tune.cents", "-198.828125"}, {"keygroups.1.zones.0.loudness", "-10"},
      {"keygroups.1.zones.0.filter", "5"}, {"keygroups.1.zones.0.pan", "25"},
      {"keygroups.1.zones.0.playback_mode", "no_loops"}, {"keygroups.1.zones.0.constant_pitch", "true"},
      {"keygroups.1.zones.0.output_offset", "2"}, {"keygroups.1.zones.1.constant_pitch", "false"},
  };
  // A sixteenth is 6.25 cents, so -16 gives -100. The two keygroups show both ends of the velocity
  // switch: at 0 only the second zone sounds, at 128 only the first, with 127 as its highest
  // velocity. Names are padded to ten characters here, not twelve.
  const std::vector<Field> s900 = {
      {"kind", "S900"}, {"name", "TWOKEYS9  "}, {"keygroup_crossfade", "false"}, {"keygroups.0.key_low", "21"},
      {"keygroups.0.key_high", "59"}, {"keygroups.0.velocity_switch", "0"}, {"keygroups.0.output", "255"},
      {"keygroups.0.crossfade_50", "64"}, {"keygroups.0.zones.0.sounds", "false"},
      {"keygroups.0.zones.1.sample", "SINE      "}, {"keygroups.0.zones.1.sounds", "true"},
      {"keygroups.0.zones.1.found", "true"}, {"keygroups.1.zones.0.found", "true"},
      {"keygroups.0.zones.1.filter", "99"}, {"keygroups.1.key_low", "60"}, {"keygroups.1.key_high", "108"},
      {"keygroups.1.velocity_switch", "128"}, {"keygroups.1.constant_pitch", "true"},
      {"keygroups.1.one_shot", "true"}, {"keygroups.1.output", "8"}, {"keygroups.1.midi_channel_offset", "1"},
      {"keygroups.1.zones.0.sample", "RAMP      "}, {"keygroups.1.zones.0.velocity_high", "127"},
      {"keygroups.1.zones.0.tune.sixteenths", "-16"}, {"keygroups.1.zones.0.tune.cents", "-100"},
      {"keygroups.1.zones.0.filter", "80"}, {"keygroups.1.zones.0.loudness", "-10"},
      {"keygroups.1.zones.1.sounds", "false"}, {"keygroups.1.zones.1.tune.cents", "200"},
      {"keygroups.1.zones.1.filter", "70"}, {"keygroups.1.zones.1.loudness", "5"},
  };
  struct Case {
    const char* image;
    const char* kind;
    // A pointer, so that two images can share one list.
    const std::vector<Field>* fields;
  };
  const Case cases[] = {{"s1000_floppy_program", "S1000", &akai},
                        {"s3000_floppy_program", "S3000", &akai},
                        {"s900_floppy_program", "S900", &s900}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.image);
    TempDir dir;
    const JsonValue doc = checkedDocument(run(dir, {"--json", "-i", fixture(c.image)}));
    // The program is the third file on each of the three floppies, so the order of files in the
    // images matters.
    const JsonValue& file = doc.find("volume")->find("files")->items.at(2);
    EXPECT_EQ(file.find("sample")->type, Type::Null);
    const JsonValue* program = file.find("program");
    ASSERT_NE(program, nullptr);
    EXPECT_EQ(valueAt(*program, "kind"), c.kind);
    for (const Field& f : *c.fields) EXPECT_EQ(valueAt(*program, f.path), f.value) << f.path;
    // A sample is no program.
    EXPECT_EQ(doc.find("volume")->find("files")->items.at(0).find("program")->type, Type::Null);
  }
}

// A program file that is shorter than it counts says why in place of its keygroups.
TEST(Json, AShortProgramSaysWhy) {
  AkaiDisk disk(testing::kS1000);
  std::vector<std::uint8_t> p1 = readFile(std::string(TOVIX_TEST_DATA) + "/programs/TWOKEYS.P1");
  // One byte less than the 450 that the program's two keygroups take, the smallest cut that must
  // be noticed.
  p1.resize(449);
  disk.addFile(0, "TWOKEYS", 0x70, p1, {5});
  TempDir dir;
  writeFile(dir.file("disk.img"), disk.image());
  const JsonValue doc = checkedDocument(run(dir, {"--json", "-i", dir.file("disk.img")}));
  const JsonValue* program = doc.find("volume")->find("files")->items.at(0).find("program");
  ASSERT_NE(program, nullptr);
  EXPECT_EQ(valueAt(*program, "error"), "truncated");
  EXPECT_EQ(valueAt(*program, "message"), "the file holds 449 bytes of the 450 its 2 keygroups take");
  // The member is left out altogether; an empty array would not do.
  EXPECT_EQ(program->find("keygroups"), nullptr);
}

// Name bytes that are no plain text: the stored bytes exactly, the text as the screen shows
// them, and the document still JSON.
TEST(Json, NamesKeepTheirBytes) {
  AkaiDisk disk(testing::kS900);
  // Holds a quote, a backslash and a line feed, which JSON must escape, then a control byte, a
  // byte above 0x7F, a plain letter and DEL.
  const std::string name("\"\\\n\x01\xE9z\x7F", 7);
  disk.addFile(0, name, 'P', {1, 2}, {5});
  TempDir dir;
  writeFile(dir.file("disk.img"), disk.image());
  const JsonValue doc = checkedDocument(run(dir, {"--json", "-i", dir.file("disk.img")}));
  const JsonValue& file = doc.find("volume")->find("files")->items.at(0);
  std::vector<int> stored;
  for (const JsonValue& b : file.find("stored_name")->items) stored.push_back(static_cast<int>(b.number));
  // The seven bytes are filled up with spaces to the ten of an S900 name, and the last two of the
  // twelve are zeros.
  EXPECT_EQ(stored, (std::vector<int>{0x22, 0x5C, 0x0A, 0x01, 0xE9, 0x7A, 0x7F, 0x20, 0x20, 0x20, 0, 0}));
  // The text shows the bytes as the characters of code page 437: 0x0A, 0x01, 0xE9 and 0x7F each
  // have a glyph there. The three padding spaces stay, the two zeros do not appear.
  EXPECT_EQ(file.find("name")->text, "\"\\\u25D9\u263A\u0398z\u2302   ");
}

TEST(Json, OutcomesCarryTheirCodesMessagesAndFiles) {
  struct Case {
    std::vector<std::string> args;
    std::string code;
    std::string message;
    std::vector<std::string> files;
  };
  TempDir dir;
  writeFile(dir.file("disk.img"), testing::kickImage());
  writeFile(dir.file("snare.wav"), testing::wav16(22050, {1, 2, 3}));
  const std::string disk = dir.file("disk.img");
  const std::string bad("out\xFF.wav");  // no UTF-8
  // The cases run in this order on one disk image, so the later ones see what the earlier ones
  // wrote. The second copy of KICK thus also shows that the file can still be read after two
  // samples were written.
  const Case cases[] = {
      {{"-i", disk, "KICK", dir.file("kick.wav")}, "file_copied", "Finished!", {dir.file("kick.wav")}},
      {{"-i", disk, "NONE", dir.file("x.wav")}, "file_not_found", "File not found!", {}},
      {{"-i", disk, "/W", dir.file("snare.wav"), "SNARE"}, "sample_copied", "Finished!", {"SNARE"}},
      {{"-i", disk, "--add", dir.file("snare.wav")}, "samples_added", "1 sample(s) written", {"SNARE"}},
      {{"-i", dir.file("new.img"), "/F1", "NEW"}, "formatted", "Finished!", {}},
      {{"-i", dir.file("snare.wav")}, "not_akai", "Disk in drive A: is not Akai format!", {}},
      {{"-i", disk, "KICK", dir.file(bad)}, "file_copied", "Finished!", {dir.file("out\uFFFD.wav")}},
      {{"--check", "-i", disk}, "done", "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    // The switch goes in front here, so the table lists just the arguments that differ.
    std::vector<std::string> args{"--json"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const JsonValue doc = checkedDocument(run(dir, args));
    const JsonValue* outcome = doc.find("outcome");
    ASSERT_NE(outcome, nullptr);
    EXPECT_EQ(outcome->find("code")->text, c.code);
    EXPECT_EQ(outcome->find("message")->text, c.message);
    std::vector<std::string> files;
    for (const JsonValue& f : outcome->find("files")->items) files.push_back(f.text);
    // Compares number and order of the files as well as their names.
    EXPECT_EQ(files, c.files);
  }
}

// Damage of every kind: bytes of the system area, the map, the directory and the sample
// headers overwritten at random, links bent out of the volume and into loops. Whatever a run
// makes of such a disk, it says it in JSON that keeps the schema.
TEST(Json, DamagedImagesStillGiveTheSchema) {
  // The fixed seed gives the same damage on each run, so a failure can be repeated. One generator
  // serves all fixtures and rounds: adding or moving a name in kFixtures changes the damage of
  // those after it.
  std::mt19937 random(20240612);
  for (const char* name : kFixtures) {
    const Bytes clean = readFile(fixture(name));
    // The directory starts at 5120 on the S3000 fixtures, at 4096 on those of 819,200 bytes, and
    // at 0 for the other kinds.
    const std::size_t directory = std::string(name).rfind("s3000", 0) == 0 ? (clean.size() == 819200 ? 4 : 5) * 1024 : 0;
    // Eight rounds go twice through the four kinds of damage, with other bytes the second time
    // because the generator runs on.
    for (int round = 0; round < 8; ++round) {
      SCOPED_TRACE(std::string(name) + " damage " + std::to_string(round));
      // Starting from the clean bytes keeps the damage of one round out of the next.
      Bytes image = clean;
      const auto spoil = [&](std::size_t from, std::size_t length, int times) {
        // The same place may be hit twice, or get the value it already had, so the count is an
        // upper limit. Each offset stays below from + length, which must lie inside the image.
        for (int k = 0; k < times; ++k) image[from + random() % length] = static_cast<std::uint8_t>(random());
      };
      switch (round % 4) {
        case 0: spoil(0, 5 * 1024, 200); break;                // the system area
        // Two bytes for each of 1600 entries: 3200 bytes from 1536 on, ending at 4736 and so still
        // within the first 5 KB.
        case 1: spoil(0x600, 2 * 1600, 60); break;             // the map
        // 64 records of 24 bytes, 1536 bytes in all.
        case 2: spoil(directory, 24 * 64, 120); break;         // records
        default: spoil(5 * 1024, clean.size() - 5 * 1024, 3000); break;  // files, their headers
      }
      TempDir dir;
      writeFile(dir.file("disk.img"), image);
      everyJobOn(dir.file("disk.img"), dir, false);
    }
  }
}

TEST(Json, UnreadableAndMissingImagesGiveTheSchema) {
  TempDir dir;
  // A thousand zero bytes, far less than a disk image; the second path is never created.
  writeFile(dir.file("short.img"), Bytes(1000, 0));
  for (const std::string& image : {dir.file("short.img"), dir.file("missing.img")}) {
    SCOPED_TRACE(image);
    const JsonValue doc = checkedDocument(run(dir, {"--json", "-i", image}));
    // The member is absent, not null. A null would already have failed the schema check, which
    // wants an object.
    EXPECT_EQ(doc.find("volume"), nullptr);
    EXPECT_FALSE(doc.find("outcome")->find("success")->boolean);
  }
}

}  // namespace
}  // namespace tovix
