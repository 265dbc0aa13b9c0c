/*
 * Writes outcomes, volume listings, programs and lists of lines as JSON text, appended piece by
 * piece to one TextBuilder with no tree in between. Each function that returns a string makes the
 * builder, hands it down through the put helpers and takes the text at the end. Keys carry their
 * own brace or comma, so the order of the calls is the syntax. Text of the host goes through
 * putString, which checks it as UTF-8, and bytes of a disk go through putDiskText, where every
 * byte is a character. A SampleNames built from the directory is passed along to answer which
 * samples are there.
 */
#include "shell/json_output.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <optional>

#include "base/plain_math.h"
#include "base/text_format.h"
#include "shell/cp437.h"
#include "shell/texts.h"
#include "transfer/program_file.h"
#include "transfer/program_scaling.h"
#include "transfer/sample_info.h"
#include "transfer/stereo_pair.h"
#include "volume/find_file.h"
#include "volume/stored_name.h"

// A switch of this file over an enum names every value: one left out stops the build.
#pragma GCC diagnostic error "-Wswitch"

namespace tovix {
namespace {

// The length of the UTF-8 sequence at `at`, or 0 when none starts there (overlong forms,
// surrogates and code points past U+10FFFF are no UTF-8).
std::size_t utf8Length(std::string_view text, std::size_t at) {
  // The cast matters where char is signed: 0xC3 would otherwise compare as a negative number and
  // fail the range tests below.
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[at + k]); };
  const unsigned char lead = byte(0);
  // 0x80 to 0xBF are tail bytes, 0xC0 and 0xC1 could only lead overlong forms, and 0xF5 upward
  // would pass U+10FFFF, so all of these give 0.
  std::size_t n = lead < 0x80 ? 1 : lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3
                                  : lead >= 0xF0 && lead <= 0xF4 ? 4 : 0;
  // Has to come before the tail bytes are looked at: it is what keeps byte(k) within the text when
  // a sequence is cut off at its end.
  if (n == 0 || at + n > text.size()) return 0;
  for (std::size_t k = 1; k < n; ++k) {
    if ((byte(k) & 0xC0) != 0x80) return 0;
  }
  // After 0xE0 a second byte below 0xA0 would code something under U+0800, which fits in two
  // bytes; after 0xED one from 0xA0 on gives a surrogate, as ED A0 80 would be U+D800.
  if (n == 3 && ((lead == 0xE0 && byte(1) < 0xA0) || (lead == 0xED && byte(1) >= 0xA0))) return 0;
  // The same for four bytes: F0 80 would start a code point under U+10000, and F4 90 one past
  // U+10FFFF.
  if (n == 4 && ((lead == 0xF0 && byte(1) < 0x90) || (lead == 0xF4 && byte(1) >= 0x90))) return 0;
  return n;
}

// What a byte is in a JSON string: one that goes as it is, one that is escaped, or the lead
// (or a stray tail) of a UTF-8 sequence.
enum ByteKind : std::uint8_t { kPlain, kEscaped, kHigh };

// Worked out at compile time, so putString sorts each byte with one lookup. 0x7F is escaped too,
// though JSON would let it through.
constexpr std::array<ByteKind, 256> kByteKinds = [] {
  std::array<ByteKind, 256> kinds{};
  for (int b = 0; b < 256; ++b) {
    const bool escaped = b < 0x20 || b == 0x7F || b == '"' || b == '\\';
    kinds[static_cast<std::size_t>(b)] = b >= 0x80 ? kHigh : escaped ? kEscaped : kPlain;
  }
  return kinds;
}();

// A byte of a disk in a JSON string: the UTF-8 of its glyph, which needs no escape but for '"'
// and '\'. Four bytes with the length, copied as one word.
constexpr std::array<Cp437Glyph, 256> kDiskChars = [] {
  std::array<Cp437Glyph, 256> chars = kCp437Glyphs;
  // Replaces the plain glyphs of the two characters that would end or bend a JSON string, so
  // putDiskText can copy every entry without a test.
  chars['"'] = {{'\\', '"'}, 2};
  chars['\\'] = {{'\\', '\\'}, 2};
  return chars;
}();
// A glyph that outgrows one word stops the build here, since the table above is laid out for
// single-word copies.
static_assert(sizeof(Cp437Glyph) == 4);

// run is the first byte not yet written. Plain bytes and whole UTF-8 sequences only move i on;
// anything else first flushes the bytes from run to i, then writes its substitute and starts a new
// run behind it. For a"b the quote at 1 flushes a, writes the escape and sets run to 2, and the
// last put adds b.
void putString(TextBuilder& out, std::string_view text) {
  out.put('"');
  // Characters that go as they are, in runs.
  std::size_t run = 0;
  for (std::size_t i = 0; i < text.size();) {
    const auto byte = static_cast<unsigned char>(text[i]);
    const ByteKind kind = kByteKinds[byte];
    if (kind == kPlain) {
      ++i;
      continue;
    }
    const std::size_t n = kind == kHigh ? utf8Length(text, i) : 1;
    // A kHigh byte gives 0 or at least 2 here, so more than 1 means a whole sequence, which stays
    // in the run unchanged.
    if (n > 1) {
      i += n;
      continue;
    }
    out.put(text.substr(run, i - run));
    // Only the one byte is replaced by U+FFFD and the scan goes on at the next, so a text ending
    // in the cut sequence E2 82 gets two replacement characters.
    if (n == 0) {
      out.put("\xEF\xBF\xBD");
    } else if (byte == '"' || byte == '\\') {
      out.put('\\');
      out.put(static_cast<char>(byte));
    } else if (byte == '\n') {
      out.put("\\n");
    } else if (byte == '\r') {
      out.put("\\r");
    } else if (byte == '\t') {
      out.put("\\t");
    } else {
      out.put("\\u");
      out.hex(byte, 4);
    }
    run = ++i;
  }
  out.put(text.substr(run));
  out.put('"');
}

// Bytes of a disk as the screen shows them, every byte one code page 437 character. Four a step:
// in an instrumented build each step of a loop costs a coverage hook.
void putDiskText(TextBuilder& out, std::string_view bytes) {
  const auto put = [&](char c) {
    // Without the cast a byte from 0x80 on could be a negative index where char is signed.
    const Cp437Glyph& g = kDiskChars[static_cast<unsigned char>(c)];
    out.putShort(g.bytes, static_cast<std::size_t>(g.length));
  };
  out.put('"');
  std::size_t i = 0;
  // i never passes the size, so the unsigned subtraction cannot wrap. Ten bytes take two steps
  // here and two in the loop below.
  for (; bytes.size() - i >= 4; i += 4) {
    put(bytes[i]);
    put(bytes[i + 1]);
    put(bytes[i + 2]);
    put(bytes[i + 3]);
  }
  for (; i < bytes.size(); ++i) put(bytes[i]);
  out.put('"');
}

// The members of an object: each key below comes with the separator before it.
void putNumber(TextBuilder& out, std::string_view key, long value) {
  out.put(key);
  out.number(value);
}

// The key goes out as it stands, quotes, colon and separator included, and must be well formed
// already; only the value is escaped.
void putText(TextBuilder& out, std::string_view key, std::string_view text) {
  out.put(key);
  putString(out, text);
}

// An array holds its items on lines of their own, one level in: these go before each item and
// after the last, which gives "[]" for none.
void putItemStart(TextBuilder& out, bool first) { out.put(first ? "[\n    " : ",\n    "); }
// The opening bracket comes with the first item, so an array without items has none yet and both
// brackets are written here.
void putItemsEnd(TextBuilder& out, bool none) { out.put(none ? "[]" : "\n  ]"); }

// The index only tells the first item from the rest; an empty list skips the loop and leaves the
// brackets to putItemsEnd.
void putStrings(TextBuilder& out, const std::vector<std::string>& texts) {
  for (std::size_t i = 0; i < texts.size(); ++i) {
    putItemStart(out, i == 0);
    putString(out, texts[i]);
  }
  putItemsEnd(out, texts.empty());
}

void putFailure(TextBuilder& out, const Outcome& failure) {
  putText(out, "{\"file\": ", failure.subject);
  putText(out, ", \"code\": ", outcomeCodeName(failure.code));
  putText(out, ", \"message\": ", outcomeMessage(failure));
  // The key is missing when there is no reason, so a reader must not count on it; the three before
  // it are written even when their text is empty.
  if (!failure.reason.empty()) putText(out, ", \"reason\": ", failure.reason);
  out.put('}');
}

const char* playbackName(Playback playback) {
  switch (playback) {
    case Playback::LoopInRelease: return "loop_in_release";
    case Playback::LoopUntilRelease: return "loop_until_release";
    case Playback::NoLooping: return "no_looping";
    case Playback::PlayToEnd: return "play_to_end";
  }
  // Reached only by a value that is none of the enumerators; the switch has no default so that the
  // compiler can miss a new one.
  return "loop_in_release";
}

const char* loopKindName(LoopKind kind) {
  switch (kind) {
    case LoopKind::Forward: return "forward";
    case LoopKind::Alternating: return "alternating";
    case LoopKind::Backward: return "backward";
  }
  return "forward";
}

void putLoop(TextBuilder& out, const Loop& loop) {
  putNumber(out, "{\"start\": ", loop.start);
  putNumber(out, ", \"end\": ", loop.end);
  putNumber(out, ", \"fine\": ", loop.fine);
  putNumber(out, ", \"time\": ", loop.time);
  putText(out, ", \"kind\": ", loopKindName(loop.kind));
  out.put('}');
}

// The other half of the stereo pair the sample in `slot` is a half of, by name, as the
// samplers pair them; null when there is none.
void putPartner(TextBuilder& out, const Volume& volume, const SampleNames& names, int slot) {
  const std::string name(volume.entry(slot).text());
  // A name that is no half of a pair comes back unchanged and goes straight to the null at the
  // end.
  const std::string base = pairBaseName(name);
  if (base != name) {
    for (const char side : {'L', 'R'}) {
      // Builds the half's name anew and compares it whole, so only a name spelled just as
      // pairHalfName spells it counts. For NAME-L the side L matches and NAME-R is looked up.
      if (pairHalfName(base, side, volume.kind()) != name) continue;
      const std::optional<int> other = names.find(pairHalfName(base, side == 'L' ? 'R' : 'L', volume.kind()));
      // The side is settled by now, so trying the other one would not help; leaving the loop
      // writes null.
      if (!other) break;
      putNumber(out, "{\"slot\": ", *other);
      out.put(", \"name\": ");
      putDiskText(out, fileName(volume.entry(*other)));
      out.put('}');
      return;
    }
  }
  out.put("null");
}

// What the header of a sample tells, or null when its first block holds no whole header.
void putSample(TextBuilder& out, const Volume& volume, const SampleNames& names, int slot) {
  const SampleInfoRead read = readSampleInfo(volume, volume.entry(slot));
  // Both tests are needed: the header may be incomplete, or the blocks that hold the file may not
  // read or follow on properly. Nothing of the info is used then.
  if (!read.info.layout.wholeHeader || read.fault != ChainFault::None) {
    out.put("null");
    return;
  }
  const Instrument& instrument = read.info.instrument;
  putNumber(out, "{\"rate\": ", read.info.rate);
  putNumber(out, ", \"frames\": ", read.info.counted);
  putNumber(out, ", \"root_note\": ", instrument.root);
  // Rounded to whole cents, unlike the tuning of a program, which putCents writes with its
  // decimals.
  putNumber(out, ", \"tune_cents\": ", static_cast<long>(nearestWhole(tuneCents(instrument.tuneIn256ths))));
  putText(out, ", \"playback\": ", playbackName(instrument.playback));
  putNumber(out, ", \"play_start\": ", instrument.playStart);
  // The brackets are written whatever the count, so a sample without loops shows an empty array
  // and not null.
  out.put(", \"loops\": [");
  for (std::size_t i = 0; i < instrument.loops.size(); ++i) {
    if (i != 0) out.put(", ");
    putLoop(out, instrument.loops[i]);
  }
  out.put("], \"partner\": ");
  putPartner(out, volume, names, slot);
  out.put('}');
}

// The bytes of a stored name as an array of numbers.
void putStoredName(TextBuilder& out, const StoredName& stored) {
  out.put('[');
  // The first byte goes out ahead of the loop to avoid a leading comma, which needs a stored name
  // of at least one byte.
  out.number(stored[0]);
  for (std::size_t i = 1; i < stored.size(); ++i) {
    out.put(", ");
    out.number(stored[i]);
  }
  out.put(']');
}

// A program's values (docs/json.md, "Each program"). -----------------------------------------

void putBool(TextBuilder& out, std::string_view key, bool value) {
  out.put(key);
  out.put(value ? "true" : "false");
}

// Cents of a tuning in 1/256 or 1/16 semitone: a multiple of 1/64 cent, whose decimals are
// written out whole, without the zeros that end them.
void putCents(TextBuilder& out, double cents) {
  // Six decimals are enough: 1/64 is 0.015625. One 256th of a semitone comes out as 0.390625, and
  // one 16th as 6.250000, cut to 6.25. The format always writes a point, so stripping zeros stops
  // there at the latest and leaves the zeros of 100 alone.
  std::string text = format("%.6f", cents);
  while (text.back() == '0') text.pop_back();
  if (text.back() == '.') text.pop_back();
  // A negative zero prints as -0.000000 and would be left as -0.
  if (text == "-0") text = "0";
  out.put(text);
}

// The stored units depend on the sampler: one count of sixteenths, or semitones with a fraction.
// cents is there in both forms, so a reader can use it without knowing which one it has.
void putTune(TextBuilder& out, std::string_view key, const ProgramTune& tune) {
  out.put(key);
  if (tune.s900) {
    putNumber(out, "{\"sixteenths\": ", tune.sixteenths);
  } else {
    putNumber(out, "{\"semitones\": ", tune.semitones);
    putNumber(out, ", \"fraction\": ", tune.fraction);
  }
  out.put(", \"cents\": ");
  putCents(out, tune.cents());
  out.put('}');
}

const char* zonePlaybackName(int playback) {
  static constexpr const char* kNames[] = {"as_sample", "loop_in_release", "loop_until_release", "no_loops",
                                           "play_to_end"};
  // The number comes from the program as stored and may lie outside the table, hence the range
  // test; the 5 must follow the number of names. putZone writes the number as well, so an unknown
  // mode is not lost.
  return playback >= 0 && playback < 5 ? kNames[playback] : "unknown";
}

// `volume`, when given, is asked whether it holds the zone's sample.
// `names`: the samples of the volume the program is on, whose zones say whether theirs is there;
// null for a program of no volume.
void putZone(TextBuilder& out, const VelocityZone& z, bool s900, const SampleNames* names) {
  out.put("{\"sample\": ");
  putDiskText(out, z.sample);
  // Without a volume the key is left out, which is not the same as false. A blank zone is not
  // looked up and counts as not found.
  if (names != nullptr) putBool(out, ", \"found\": ", !z.blank && names->find(z.sample).has_value());
  putBool(out, ", \"sounds\": ", z.sounds);
  putNumber(out, ", \"velocity_low\": ", z.velocityLow);
  putNumber(out, ", \"velocity_high\": ", z.velocityHigh);
  putTune(out, ", \"tune\": ", z.tune);
  putNumber(out, ", \"loudness\": ", z.loudness);
  putNumber(out, ", \"filter\": ", z.filter);
  // These members are absent from an S900 zone, not written as zeros.
  if (!s900) {
    putNumber(out, ", \"pan\": ", z.pan);
    putNumber(out, ", \"playback\": ", z.playback);
    putText(out, ", \"playback_mode\": ", zonePlaybackName(z.playback));
    putBool(out, ", \"constant_pitch\": ", z.constantPitch);
    putNumber(out, ", \"output_offset\": ", z.outputOffset);
    putNumber(out, ", \"velocity_to_start\": ", z.velocityToStart);
  }
  out.put('}');
}

void putKeygroup(TextBuilder& out, const Keygroup& k, bool s900, const SampleNames* names) {
  putNumber(out, "{\"key_low\": ", k.keyLow);
  putNumber(out, ", \"key_high\": ", k.keyHigh);
  // The two kinds of keygroup share few keys. constant_pitch stands here for an S900 program, but
  // on every zone for the others, and only the others have a tune and an envelope at this level.
  if (s900) {
    putNumber(out, ", \"velocity_switch\": ", k.velocitySwitch);
    putNumber(out, ", \"flags\": ", k.flags);
    putBool(out, ", \"constant_pitch\": ", k.constantPitch);
    putBool(out, ", \"velocity_crossfade\": ", k.velocityCrossfade);
    putBool(out, ", \"one_shot\": ", k.oneShot);
    putNumber(out, ", \"output\": ", k.output);
    putNumber(out, ", \"midi_channel_offset\": ", k.midiChannelOffset);
    putNumber(out, ", \"crossfade_50\": ", k.crossfade50);
  } else {
    putNumber(out, ", \"block_id\": ", k.blockId);
    putTune(out, ", \"tune\": ", k.tune);
    putNumber(out, ", \"filter\": ", k.filter);
    putNumber(out, ", \"amp_attack\": ", k.amp.attack);
    putNumber(out, ", \"amp_decay\": ", k.amp.decay);
    putNumber(out, ", \"amp_sustain\": ", k.amp.sustain);
    putNumber(out, ", \"amp_release\": ", k.amp.release);
    putBool(out, ", \"velocity_crossfade\": ", k.velocityCrossfade);
  }
  // The S900 flag goes down with each zone, since a zone by itself does not tell which members it
  // has.
  out.put(", \"zones\": [");
  for (std::size_t z = 0; z < k.zones.size(); ++z) {
    if (z != 0) out.put(", ");
    putZone(out, k.zones[z], s900, names);
  }
  out.put("]}");
}

const char* programKindName(ProgramKind kind) {
  switch (kind) {
    case ProgramKind::S900: return "S900";
    case ProgramKind::S1000: return "S1000";
    case ProgramKind::S3000: return "S3000";
  }
  return "S1000";
}

// Every key starts with a comma, so this can only follow a member already written; putProgram
// calls it for the kinds other than S900.
void putCommon(TextBuilder& out, const Program& p) {
  putNumber(out, ", \"block_id\": ", p.blockId);
  putNumber(out, ", \"midi_program\": ", p.midiProgram);
  putNumber(out, ", \"midi_channel\": ", p.midiChannel);
  putNumber(out, ", \"polyphony\": ", p.polyphony);
  putNumber(out, ", \"priority\": ", p.priority);
  putNumber(out, ", \"play_low\": ", p.playLow);
  putNumber(out, ", \"play_high\": ", p.playHigh);
  putNumber(out, ", \"octave\": ", p.octave);
  putNumber(out, ", \"output\": ", p.output);
  putNumber(out, ", \"stereo_level\": ", p.stereoLevel);
  putNumber(out, ", \"pan\": ", p.pan);
  putNumber(out, ", \"loudness\": ", p.loudness);
  putNumber(out, ", \"velocity_to_loudness\": ", p.velocityToLoudness);
  putTune(out, ", \"tune\": ", p.tune);
  out.put(", \"temperament\": [");
  for (std::size_t i = 0; i < p.temperament.size(); ++i) {
    if (i != 0) out.put(", ");
    out.number(p.temperament[i]);
  }
  out.put(']');
}

const char* programErrorName(const ProgramRead& read) {
  // A fault in reading the file's blocks goes first and hides one in decoding them. Only a read
  // without either fault gets as far as "none", and putProgram does not ask for a name then.
  switch (read.fault) {
    case ChainFault::ReadFailed: return "read_failed";
    case ChainFault::Damaged: return "damaged";
    case ChainFault::None: break;
  }
  switch (read.decoded.fault) {
    case ProgramFault::ShortHeader: return "short_header";
    case ProgramFault::NoKeygroups: return "no_keygroups";
    case ProgramFault::Truncated: return "truncated";
    case ProgramFault::None: break;
  }
  return "none";
}

// What a program file holds, or why it does not decode.
void putProgram(TextBuilder& out, const ProgramRead& read, const SampleNames* names) {
  const ProgramDecoded& d = read.decoded;
  const Program& p = d.program;
  putText(out, "{\"kind\": ", programKindName(p.kind));
  // A faulty program gets its kind, error and message and none of its values. The error key is
  // absent from a good one, so its presence is the test.
  if (read.fault != ChainFault::None || d.fault != ProgramFault::None) {
    putText(out, ", \"error\": ", programErrorName(read));
    putText(out, ", \"message\": ", programErrorText(read));
    out.put('}');
    return;
  }
  out.put(", \"name\": ");
  putDiskText(out, p.name);
  putBool(out, ", \"keygroup_crossfade\": ", p.keygroupCrossfade);
  if (p.kind != ProgramKind::S900) putCommon(out, p);
  out.put(", \"keygroups\": [");
  for (std::size_t k = 0; k < p.keygroups.size(); ++k) {
    // Keygroups stand on lines of their own, two spaces deeper than the items of putItemStart,
    // because a program is itself inside such an item in a listing.
    out.put(k == 0 ? "\n      " : ",\n      ");
    putKeygroup(out, p.keygroups[k], p.kind == ProgramKind::S900, names);
  }
  out.put("]}");
}

void putFile(TextBuilder& out, const Volume& volume, const SampleNames& names, int slot, const FileEntry& entry,
             const StoredName& stored) {
  putNumber(out, "{\"slot\": ", slot);
  out.put(", \"name\": ");
  putDiskText(out, fileName(entry));
  out.put(", \"stored_name\": ");
  putStoredName(out, stored);
  // Copied to a local so that a view of one character can point at it. It goes out as a disk byte,
  // since the directory may hold any value there.
  const char letter = static_cast<char>(entry.typeLetter);
  out.put(", \"type\": ");
  putDiskText(out, std::string_view(&letter, 1));
  putNumber(out, ", \"type_byte\": ", entry.typeByte);
  putNumber(out, ", \"length\": ", entry.length);
  putNumber(out, ", \"start\": ", entry.start);
  out.put(", \"sample\": ");
  if (entry.isSample()) {
    putSample(out, volume, names, slot);
  } else {
    out.put("null");
  }
  out.put(", \"program\": ");
  // The program is read and decoded while the listing is being written; one that fails becomes an
  // error object in its own entry and the other files are still listed.
  if (entry.fileKind() == FileKind::Program) {
    putProgram(out, readProgram(volume, entry), &names);
  } else {
    out.put("null");
  }
  out.put('}');
}

// Keeps the code next to its name so that the order of the table can be checked at compile time,
// though lookups go by position.
struct OutcomeCodeName {
  OutcomeCode code;
  const char* name;
};

// Row N names code N; docs/json.md lists them.
constexpr std::array<OutcomeCodeName, kOutcomeCodes> kOutcomeCodeNames{{
    {OutcomeCode::Done, "done"},
    {OutcomeCode::Formatted, "formatted"},
    {OutcomeCode::FormatFailed, "format_failed"},
    {OutcomeCode::FormatNoDisk, "format_no_disk"},
    {OutcomeCode::NotAkai, "not_akai"},
    {OutcomeCode::DiskUnreadable, "disk_unreadable"},
    {OutcomeCode::FileNotFound, "file_not_found"},
    {OutcomeCode::CannotCreate, "cannot_create"},
    {OutcomeCode::FileReadFailed, "file_read_failed"},
    {OutcomeCode::FileDamaged, "file_damaged"},
    {OutcomeCode::CannotWrite, "cannot_write"},
    {OutcomeCode::FileCopied, "file_copied"},
    {OutcomeCode::VolumeNotReadWhole, "volume_not_read_whole"},
    {OutcomeCode::VolumeDamaged, "volume_damaged"},
    {OutcomeCode::DirectoryFull, "directory_full"},
    {OutcomeCode::SoundUnreadable, "sound_unreadable"},
    {OutcomeCode::NotMono, "not_mono"},
    {OutcomeCode::RateTooHigh, "rate_too_high"},
    {OutcomeCode::DiskFull, "disk_full"},
    {OutcomeCode::WriteFailed, "write_failed"},
    {OutcomeCode::SampleCopied, "sample_copied"},
    {OutcomeCode::Inconsistent, "inconsistent"},
    {OutcomeCode::FolderUnusable, "folder_unusable"},
    {OutcomeCode::FileExists, "file_exists"},
    {OutcomeCode::FilesExtracted, "files_extracted"},
    {OutcomeCode::ExtractIncomplete, "extract_incomplete"},
    {OutcomeCode::NameTwice, "name_twice"},
    {OutcomeCode::BatchNoRoom, "batch_no_room"},
    {OutcomeCode::BatchNoSlots, "batch_no_slots"},
    {OutcomeCode::SamplesAdded, "samples_added"},
    {OutcomeCode::LoopOutside, "loop_outside"},
    {OutcomeCode::Converted, "converted"},
    {OutcomeCode::FilesDeleted, "files_deleted"},
    {OutcomeCode::FileRenamed, "file_renamed"},
    {OutcomeCode::LabelChanged, "label_changed"},
    {OutcomeCode::NameTaken, "name_taken"},
    {OutcomeCode::DensityNoRoom, "density_no_room"},
    {OutcomeCode::NeedsVolume, "needs_volume"},
    {OutcomeCode::VolumeNotFound, "volume_not_found"},
    {OutcomeCode::DiskReadOnly, "disk_read_only"},
    {OutcomeCode::VolumeNameRefused, "volume_name_refused"},
    {OutcomeCode::FilesCopied, "files_copied"},
    {OutcomeCode::CopyRefused, "copy_refused"},
    {OutcomeCode::ProgramRefused, "program_refused"},
    {OutcomeCode::VolumeTableFull, "volume_table_full"},
    {OutcomeCode::VolumeOfOtherKind, "volume_of_other_kind"},
    {OutcomeCode::ProgramsAdded, "programs_added"},
    {OutcomeCode::FilesAdded, "files_added"},
    {OutcomeCode::DiskInUse, "disk_in_use"},
}};
// outcomeCodeName relies on this: it takes the row by the number of the code and does not compare
// the code in it. A new code needs its row at the same place as in the enum.
static_assert(oneRowPerCode(kOutcomeCodeNames), "each outcome code needs its name, in the order of the codes");

}  // namespace

// The result includes the surrounding quotes and can be put into JSON as it is.
std::string jsonString(std::string_view text) {
  TextBuilder out;
  putString(out, text);
  return out.take();
}

const char* outcomeCodeName(OutcomeCode code) { return kOutcomeCodeNames[static_cast<std::size_t>(code)].name; }

// message and reason are separate members: the message is written for every outcome, the reason
// only when there is one. files and failures are always arrays, empty or not.
std::string outcomeJson(const Outcome& outcome) {
  TextBuilder out;
  putText(out, "{\"code\": ", outcomeCodeName(outcome.code));
  out.put(succeeded(outcome) ? ", \"success\": true" : ", \"success\": false");
  putText(out, ", \"message\": ", outcomeMessage(outcome));
  out.put(", \"files\": ");
  putStrings(out, outcome.written);
  out.put(", \"failures\": ");
  for (std::size_t i = 0; i < outcome.failures.size(); ++i) {
    putItemStart(out, i == 0);
    // A failure is written flat, without files or failures of its own.
    putFailure(out, outcome.failures[i]);
  }
  putItemsEnd(out, outcome.failures.empty());
  if (!outcome.reason.empty()) putText(out, ", \"reason\": ", outcome.reason);
  out.put('}');
  return out.take();
}

namespace {

void putFiles(TextBuilder& out, const Volume& volume, const std::vector<StoredName>& stored) {
  // Does two jobs: it marks the first item, which opens the array, and after the loop it tells
  // whether the array was opened at all.
  bool none = true;
  const std::span<const FileEntry> entries = volume.entries();
  // Made once for the whole directory and shared by all files, for the partner of a sample and the
  // zones of a program alike.
  const SampleNames names(entries);
  // The position in the directory is the slot number, and stored runs parallel to it. Empty slots
  // are skipped without renumbering: files in slots 0 and 3 are listed as 0 and 3.
  for (std::size_t slot = 0; slot < entries.size() && slot < stored.size(); ++slot) {
    if (!entries[slot].holdsFile()) continue;
    putItemStart(out, none);
    putFile(out, volume, names, static_cast<int>(slot), entries[slot], stored[slot]);
    none = false;
  }
  putItemsEnd(out, none);
}

}  // namespace

std::string listingJson(const Volume& volume, int drive) {
  const std::vector<StoredName> stored = storedNames(volume);
  TextBuilder out;
  // Room for a sample's line, most of them with a loop or two, for every file.
  out.reserve(256 + 384 * static_cast<std::size_t>(volume.usedSlots()));
  // Drive 0 gives A and 2 gives C; the drive must be within the alphabet for this to be a letter.
  const char letter = static_cast<char>('A' + drive);
  putText(out, "{\"drive\": ", std::string_view(&letter, 1));
  putText(out, ", \"kind\": ", kindName(volume.kind()));
  out.put(volume.density() == Density::High ? ", \"density\": \"hd\"" : ", \"density\": \"dd\"");
  out.put(", \"label\": ");
  // Read as a C string, so the label needs a zero at its end and whatever follows the first zero
  // is not shown.
  putDiskText(out, reinterpret_cast<const char*>(volume.label().data()));
  putNumber(out, ", \"free_bytes\": ", volume.usableBytes());
  putNumber(out, ", \"entries\": ", volume.slots());
  out.put(volume.readWhole() ? ", \"read_whole\": true" : ", \"read_whole\": false");
  out.put(", \"files\": ");
  putFiles(out, volume, stored);
  out.put('}');
  return out.take();
}

std::string filesJson(const Volume& volume) {
  const std::vector<StoredName> stored = storedNames(volume);
  TextBuilder out;
  // Only a first guess at the size: ten used slots ask for 16 + 10 * 384 = 3856 bytes.
  out.reserve(16 + 384 * static_cast<std::size_t>(volume.usedSlots()));
  // The same array that listingJson puts under its files key, here as the whole text.
  putFiles(out, volume, stored);
  return out.take();
}

std::string programJson(const ProgramRead& read, const Volume* volume) {
  TextBuilder out;
  // Held in this function because putProgram gets only a pointer to it. Without a volume the
  // pointer is null and the zones have no found key.
  const std::optional<SampleNames> names = volume != nullptr ? std::optional<SampleNames>(volume->entries()) : std::nullopt;
  putProgram(out, read, names ? &*names : nullptr);
  return out.take();
}

// Each line becomes one escaped string of the array, in the order given; no lines give an empty
// array.
std::string linesJson(const std::vector<std::string>& lines) {
  TextBuilder out;
  putStrings(out, lines);
  return out.take();
}

}  // namespace tovix
