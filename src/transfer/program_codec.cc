/*
 * Turns the bytes of a program file into a Program and back, with one table of offsets serving
 * both directions. decodeProgram checks the length against the header before reading it, then
 * against the keygroup count found there, and only then cuts the file into blocks for the keygroup
 * and zone decoders. encodeProgram sizes its output by the keygroups, lays the base bytes down
 * first and writes the known fields over them, so bytes without a named offset survive. The S1000
 * and S3000 share one path that differs in block size, while the S900 has its own layout. The
 * low-level readers and writers work within the span they are handed, so the length checks and
 * block cuts must come before them.
 */
#include "transfer/program_codec.h"

#include <algorithm>

#include "base/little_endian.h"
#include "volume/akai_chars.h"

namespace tovix {
namespace {

// S1000 and S3000 common block (formats.md e.1; the marks there say how sure each place is).
namespace common {
constexpr int kBlockId = 0;          // 1
constexpr int kName = 3;             // 12 Akai codes
constexpr int kMidiProgram = 15;     // programs that share one number play together
constexpr int kMidiChannel = 16;     // 0-15, 0xFF omni
constexpr int kPolyphony = 17;       // voices - 1
constexpr int kPriority = 18;
constexpr int kPlayLow = 19;
constexpr int kPlayHigh = 20;
constexpr int kOctave = 21;          // signed
constexpr int kOutput = 22;          // 0-7, 0xFF off
constexpr int kStereoLevel = 23;
constexpr int kPan = 24;             // signed
constexpr int kLoudness = 25;
constexpr int kVelocityToLoudness = 26;  // signed
constexpr int kKeygroupCrossfade = 41;
constexpr int kKeygroups = 42;
constexpr int kTemperament = 44;     // 12 signed offsets
constexpr int kTune = 65;            // fraction, then semitone (low confidence of the place)
}  // namespace common

// S1000 and S3000 keygroup block (formats.md e.2), in the SysEx order for the bytes after zone 4.
namespace group {
constexpr int kBlockId = 0;          // 2
constexpr int kKeyLow = 3;
constexpr int kKeyHigh = 4;
constexpr int kTune = 5;             // fraction, then semitone
constexpr int kFilter = 7;
constexpr int kAmpEnvelope = 12;     // attack, decay, sustain, release
constexpr int kVelocityCrossfade = 30;
// Zone z starts at 34 + 24 * z, so zone 3 starts at 106 and ends before 130, clear of the tables
// from 132 on, which hold the zones' remaining fields.
constexpr int kZones = 34;           // kZonesPerKeygroup of kZoneBytes
constexpr int kZoneBytes = 24;
constexpr int kConstantPitch = 132;  // one byte a zone
constexpr int kOutputOffset = 136;   // one byte a zone
constexpr int kVelocityToStart = 140;  // two bytes a zone
}  // namespace group

// Velocity zone (formats.md e.3), at kZones + kZoneBytes * z of its keygroup.
namespace zone {
constexpr int kSample = 0;           // 12 Akai codes
constexpr int kVelocityLow = 12;
constexpr int kVelocityHigh = 13;
constexpr int kTune = 14;            // fraction, then semitone
constexpr int kLoudness = 16;        // signed offsets, these three
constexpr int kFilter = 17;
constexpr int kPan = 18;
constexpr int kPlayback = 19;
constexpr int kHeaderAddress = 22;
}  // namespace zone

// S900 program (formats.md e.4, from one source; hd-formats.md 9 has another tool read them back).
namespace s900 {
constexpr int kName = 0;             // 10 ASCII
constexpr int kKeygroupCrossfade = 21;
constexpr int kKeygroups = 23;
// From here down to the sample offsets, places count from the start of a 70-byte keygroup, not
// from the start of the file as the three above do.
constexpr int kKeyHigh = 0;          // high key first
constexpr int kKeyLow = 1;
constexpr int kVelocitySwitch = 2;
constexpr int kFlags = 18;
constexpr int kOutput = 19;
constexpr int kMidiChannelOffset = 20;
constexpr int kCrossfade50 = 38;
// The two samples have the same layout 22 bytes apart. The last named field of the loud one is its
// loudness at 46 + 21 = 67, inside the 70 bytes.
constexpr int kSoft = 24;            // the soft sample's name, then its fields below
constexpr int kLoud = 46;            // the loud sample's
constexpr int kSampleNameChars = 10;
// From the start of a sample's name.
constexpr int kAddress = 16;         // internal
constexpr int kTune = 18;            // signed 1/16 semitones
constexpr int kFilter = 20;
constexpr int kLoudness = 21;        // signed
constexpr int kFlagConstantPitch = 0x01;
constexpr int kFlagVelocityCrossfade = 0x02;
constexpr int kFlagOneShot = 0x08;
}  // namespace s900

using Bytes = std::span<const std::uint8_t>;

int u8(Bytes b, int at) { return static_cast<int>(getLe(b, static_cast<std::size_t>(at), 1)); }
// The cast to an 8-bit type restores the sign: a stored 0xCE reads as -50, where u8 would give
// 206.
int s8(Bytes b, int at) { return static_cast<std::int8_t>(getLe(b, static_cast<std::size_t>(at), 1)); }
int s16(Bytes b, int at) { return static_cast<std::int16_t>(getLe16(b, static_cast<std::size_t>(at))); }

// A name of `chars` bytes, Akai codes or ASCII, as text; whether it is all blanks.
std::string nameText(Bytes b, int at, int chars, bool akaiCodes, bool* blank = nullptr) {
  std::string text;
  bool allBlank = true;
  for (int i = 0; i < chars; ++i) {
    const int byte = u8(b, at + i);
    const int c = akaiCodes ? akaiToAscii(byte) : byte;
    // A zero counts as blank beside the space, so an S900 name filled with zero bytes is blank
    // too.
    if (c != ' ' && c != 0) allBlank = false;
    text.push_back(static_cast<char>(c));
  }
  // S900 names end at the first zero byte. Without one, find gives npos and the min keeps the
  // whole text. Akai names are not cut, so their text has all its characters, trailing blanks
  // included.
  if (!akaiCodes) text = text.substr(0, std::min(text.find('\0'), text.size()));
  if (blank != nullptr) *blank = allBlank;
  return text;
}

// The fraction comes first and is unsigned; only the semitone has a sign. Bytes 243 and 255 give
// semitone -1 and fraction 243, which is -256 + 243 = -13 units, about -5 cents.
ProgramTune akaiTune(Bytes b, int at) {
  ProgramTune tune;
  tune.fraction = u8(b, at);
  tune.semitones = s8(b, at + 1);
  return tune;
}

ProgramTune s900Tune(Bytes b, int at) {
  ProgramTune tune;
  // The flag makes units() and cents() use the sixteenths; without it they would work from the
  // semitones and fraction, which stay 0 here. A stored -8 then gives -50 cents.
  tune.s900 = true;
  tune.sixteenths = s16(b, at);
  return tune;
}

// Reads the blank flag and both velocities, so decoders call it after setting those. The lower
// bound is raised to 1 because a MIDI note-on of velocity 0 is a note-off: 0-0 is silent, 0-1
// sounds, and a reversed range such as 64-63 is silent.
bool zoneSounds(const VelocityZone& z) {
  return !z.blank && z.velocityHigh >= std::max(z.velocityLow, 1);
}

// Gives the S1000 size for anything but an S3000, so callers must deal with the S900 before
// asking.
int blockBytes(ProgramKind kind) { return kind == ProgramKind::S3000 ? kS3000ProgramBlock : kS1000ProgramBlock; }

void decodeCommon(Bytes b, Program& p) {
  p.blockId = u8(b, common::kBlockId);
  p.name = nameText(b, common::kName, kNameChars, true);
  p.midiProgram = u8(b, common::kMidiProgram);
  p.midiChannel = u8(b, common::kMidiChannel);
  // Stored as one less than the voices: 15 means 16. encodeCommon takes the one off again.
  p.polyphony = u8(b, common::kPolyphony) + 1;
  p.priority = u8(b, common::kPriority);
  p.playLow = u8(b, common::kPlayLow);
  p.playHigh = u8(b, common::kPlayHigh);
  p.octave = s8(b, common::kOctave);
  p.output = u8(b, common::kOutput);
  p.stereoLevel = u8(b, common::kStereoLevel);
  p.pan = s8(b, common::kPan);
  p.loudness = u8(b, common::kLoudness);
  p.velocityToLoudness = s8(b, common::kVelocityToLoudness);
  p.keygroupCrossfade = u8(b, common::kKeygroupCrossfade) != 0;
  p.keygroupCount = u8(b, common::kKeygroups);
  for (int i = 0; i < 12; ++i) p.temperament[static_cast<std::size_t>(i)] = s8(b, common::kTemperament + i);
  p.tune = akaiTune(b, common::kTune);
}

// Takes the whole keygroup block and not just the zone's 24 bytes, since constant pitch, output
// offset and velocity to start lie in tables behind the four zones. z must be 0 to 3.
VelocityZone decodeZone(Bytes kg, int z) {
  const Bytes b = kg.subspan(static_cast<std::size_t>(group::kZones + group::kZoneBytes * z), group::kZoneBytes);
  VelocityZone v;
  v.sample = nameText(b, zone::kSample, kNameChars, true, &v.blank);
  v.velocityLow = u8(b, zone::kVelocityLow);
  v.velocityHigh = u8(b, zone::kVelocityHigh);
  v.tune = akaiTune(b, zone::kTune);
  v.loudness = s8(b, zone::kLoudness);
  v.filter = s8(b, zone::kFilter);
  v.pan = s8(b, zone::kPan);
  v.playback = u8(b, zone::kPlayback);
  v.headerAddress = getLe16(b, zone::kHeaderAddress);
  v.constantPitch = u8(kg, group::kConstantPitch + z) != 0;
  v.outputOffset = u8(kg, group::kOutputOffset + z);
  v.velocityToStart = s16(kg, group::kVelocityToStart + 2 * z);
  // Comes after the name and velocities are in place, as the answer is derived from them.
  v.sounds = zoneSounds(v);
  return v;
}

Keygroup decodeKeygroup(Bytes b) {
  Keygroup k;
  k.blockId = u8(b, group::kBlockId);
  k.keyLow = u8(b, group::kKeyLow);
  k.keyHigh = u8(b, group::kKeyHigh);
  k.tune = akaiTune(b, group::kTune);
  k.filter = u8(b, group::kFilter);
  k.amp = {u8(b, group::kAmpEnvelope), u8(b, group::kAmpEnvelope + 1), u8(b, group::kAmpEnvelope + 2),
           u8(b, group::kAmpEnvelope + 3)};
  k.velocityCrossfade = u8(b, group::kVelocityCrossfade) != 0;
  // Unused zones are kept as well, so a zone's index in the vector is its place in the block,
  // which encodeKeygroup relies on.
  for (int z = 0; z < kZonesPerKeygroup; ++z) k.zones.push_back(decodeZone(b, z));
  return k;
}

// The soft or loud sample of an S900 keygroup, whose name starts at `at`; `low` to `high` are
// the velocities the switch gives it, none when high < low.
VelocityZone decodeS900Sample(Bytes b, int at, int low, int high, const Keygroup& k) {
  VelocityZone v;
  v.sample = nameText(b, at, s900::kSampleNameChars, false, &v.blank);
  v.headerAddress = getLe16(b, static_cast<std::size_t>(at + s900::kAddress));
  v.tune = s900Tune(b, at + s900::kTune);
  v.filter = u8(b, at + s900::kFilter);
  v.loudness = s8(b, at + s900::kLoudness);
  // The S900 holds this flag once for the keygroup; the copy lets a zone be read alike for all
  // kinds. The caller must have decoded the flags already.
  v.constantPitch = k.constantPitch;
  // An empty range reaches here as 0 to -1 for the soft sample or 128 to 127 for the loud one.
  // Both become 0-0, which zoneSounds takes as silent.
  const bool none = high < low;
  v.velocityLow = none ? 0 : low;
  v.velocityHigh = none ? 0 : high;
  v.sounds = zoneSounds(v);
  return v;
}

Keygroup decodeS900Keygroup(Bytes b) {
  Keygroup k;
  k.keyHigh = u8(b, s900::kKeyHigh);
  k.keyLow = u8(b, s900::kKeyLow);
  k.velocitySwitch = u8(b, s900::kVelocitySwitch);
  k.flags = u8(b, s900::kFlags);
  k.constantPitch = (k.flags & s900::kFlagConstantPitch) != 0;
  k.velocityCrossfade = (k.flags & s900::kFlagVelocityCrossfade) != 0;
  k.oneShot = (k.flags & s900::kFlagOneShot) != 0;
  k.output = u8(b, s900::kOutput);
  k.midiChannelOffset = u8(b, s900::kMidiChannelOffset);
  k.crossfade50 = u8(b, s900::kCrossfade50);
  // Velocities below the switch play the soft sample, the others the loud one.
  const int split = std::min(k.velocitySwitch, 128);
  // A switch of 64 gives soft 0-63 and loud 64-127; 0 leaves the soft sample out. Stored values
  // above 128 are held to 128 for the split, giving soft 0-127 and no loud sample, while
  // velocitySwitch keeps the stored number.
  k.zones.push_back(decodeS900Sample(b, s900::kSoft, 0, split - 1, k));
  k.zones.push_back(decodeS900Sample(b, s900::kLoud, split, 127, k));
  return k;
}

void decodeS900Header(Bytes b, Program& p) {
  p.name = nameText(b, s900::kName, kS900NameChars, false);
  p.keygroupCrossfade = u8(b, s900::kKeygroupCrossfade) != 0;
  p.keygroupCount = u8(b, s900::kKeygroups);
  // No tuning is read from an S900 header. The value stays 0, but marked as sixteenths so that its
  // unit agrees with that of the samples' tunings.
  p.tune.s900 = true;
}

// The encoder's side: each value at the place the decoder reads it from.
using Out = std::span<std::uint8_t>;

// Signed values go in as their two's complement of the field's width.
void put8(Out b, int at, int value) { putLe(b, static_cast<std::size_t>(at), value & 0xFF, 1); }
// Only the low 16 bits are kept, as put8 keeps the low 8: there -50 becomes 206, and 300 would
// become 44. Callers must pass values that fit the field.
void put16(Out b, int at, int value) { putLe(b, static_cast<std::size_t>(at), value & 0xFFFF, 2); }

// The name's bytes, unless they decode to its text already: an odd byte another tool left
// in a name stays as it was. Akai codes are padded with the blank (10), ASCII with spaces.
void putName(Out b, int at, int chars, bool akaiCodes, const std::string& text) {
  // Compares with what the base left in the output, so the base must be copied in first. An
  // unpadded Akai name such as KICK differs from its decoded, padded form and is written anew.
  if (nameText(b, at, chars, akaiCodes) == text) return;
  for (int i = 0; i < chars; ++i) {
    // Text longer than the field is cut off and shorter text is filled with spaces. The unsigned
    // cast keeps characters above 0x7F from turning negative before conversion.
    const int c = i < static_cast<int>(text.size()) ? static_cast<unsigned char>(text[static_cast<std::size_t>(i)]) : ' ';
    put8(b, at + i, akaiCodes ? asciiToAkai(c) : c);
  }
}

void putAkaiTune(Out b, int at, const ProgramTune& tune) {
  put8(b, at, tune.fraction);
  put8(b, at + 1, tune.semitones);
}

void encodeCommon(Out b, const Program& p) {
  put8(b, common::kBlockId, p.blockId);
  putName(b, common::kName, kNameChars, true, p.name);
  put8(b, common::kMidiProgram, p.midiProgram);
  put8(b, common::kMidiChannel, p.midiChannel);
  // Polyphony must be at least 1 here: the struct's default of 0 would be stored as 255.
  put8(b, common::kPolyphony, p.polyphony - 1);
  put8(b, common::kPriority, p.priority);
  put8(b, common::kPlayLow, p.playLow);
  put8(b, common::kPlayHigh, p.playHigh);
  put8(b, common::kOctave, p.octave);
  put8(b, common::kOutput, p.output);
  put8(b, common::kStereoLevel, p.stereoLevel);
  put8(b, common::kPan, p.pan);
  put8(b, common::kLoudness, p.loudness);
  put8(b, common::kVelocityToLoudness, p.velocityToLoudness);
  put8(b, common::kKeygroupCrossfade, p.keygroupCrossfade ? 1 : 0);
  // The count comes from the vector, not from keygroupCount, so keygroups can be added or removed
  // without updating that field. It is a single byte, which limits a program to 255 keygroups.
  put8(b, common::kKeygroups, static_cast<int>(p.keygroups.size()));
  for (int i = 0; i < 12; ++i) put8(b, common::kTemperament + i, p.temperament[static_cast<std::size_t>(i)]);
  putAkaiTune(b, common::kTune, p.tune);
}

// The inverse of decodeZone, over the same whole keygroup block. The blank and sounds fields are
// not written; they are worked out again on decoding.
void encodeZone(Out kg, int z, const VelocityZone& v) {
  const Out b = kg.subspan(static_cast<std::size_t>(group::kZones + group::kZoneBytes * z), group::kZoneBytes);
  putName(b, zone::kSample, kNameChars, true, v.sample);
  put8(b, zone::kVelocityLow, v.velocityLow);
  put8(b, zone::kVelocityHigh, v.velocityHigh);
  putAkaiTune(b, zone::kTune, v.tune);
  put8(b, zone::kLoudness, v.loudness);
  put8(b, zone::kFilter, v.filter);
  put8(b, zone::kPan, v.pan);
  put8(b, zone::kPlayback, v.playback);
  put16(b, zone::kHeaderAddress, v.headerAddress);
  put8(kg, group::kConstantPitch + z, v.constantPitch ? 1 : 0);
  put8(kg, group::kOutputOffset + z, v.outputOffset);
  put16(kg, group::kVelocityToStart + 2 * z, v.velocityToStart);
}

// A zone the keygroup does not hold: a blank name, all velocities, no sample header.
VelocityZone unusedZone() {
  VelocityZone v;
  // Full-length spaces equal the decoded text of a blank name, so putName leaves a name that is
  // already blank in the base untouched.
  v.sample = std::string(kNameChars, ' ');
  v.headerAddress = 0xFFFF;
  return v;
}

void encodeKeygroup(Out b, const Keygroup& k) {
  put8(b, group::kBlockId, k.blockId);
  put8(b, group::kKeyLow, k.keyLow);
  put8(b, group::kKeyHigh, k.keyHigh);
  putAkaiTune(b, group::kTune, k.tune);
  put8(b, group::kFilter, k.filter);
  put8(b, group::kAmpEnvelope, k.amp.attack);
  put8(b, group::kAmpEnvelope + 1, k.amp.decay);
  put8(b, group::kAmpEnvelope + 2, k.amp.sustain);
  put8(b, group::kAmpEnvelope + 3, k.amp.release);
  put8(b, group::kVelocityCrossfade, k.velocityCrossfade ? 1 : 0);
  for (int z = 0; z < kZonesPerKeygroup; ++z) {
    const std::size_t at = static_cast<std::size_t>(z);
    // Missing zones are written out as unused, which also clears a zone the base still held there.
    // Zones past the fourth are not written.
    encodeZone(b, z, at < k.zones.size() ? k.zones[at] : unusedZone());
  }
}

// The zone's velocities and constant pitch are not written: they come from the keygroup's switch
// and flags, so changing them on the zone alone has no effect. Of the tuning only the sixteenths
// count.
void encodeS900Sample(Out b, int at, const VelocityZone& v) {
  putName(b, at, s900::kSampleNameChars, false, v.sample);
  put16(b, at + s900::kAddress, v.headerAddress);
  put16(b, at + s900::kTune, v.tune.sixteenths);
  put8(b, at + s900::kFilter, v.filter);
  put8(b, at + s900::kLoudness, v.loudness);
}

void encodeS900Keygroup(Out b, const Keygroup& k) {
  put8(b, s900::kKeyHigh, k.keyHigh);
  put8(b, s900::kKeyLow, k.keyLow);
  put8(b, s900::kVelocitySwitch, k.velocitySwitch);
  // Clears the three named bits and keeps the others. Flags 0x11 with constant pitch now off and
  // one-shot on become 0x10, then 0x18.
  int flags = k.flags & ~(s900::kFlagConstantPitch | s900::kFlagVelocityCrossfade | s900::kFlagOneShot);
  if (k.constantPitch) flags |= s900::kFlagConstantPitch;
  if (k.velocityCrossfade) flags |= s900::kFlagVelocityCrossfade;
  if (k.oneShot) flags |= s900::kFlagOneShot;
  put8(b, s900::kFlags, flags);
  put8(b, s900::kOutput, k.output);
  put8(b, s900::kMidiChannelOffset, k.midiChannelOffset);
  put8(b, s900::kCrossfade50, k.crossfade50);
  VelocityZone none;
  none.sample = std::string(s900::kSampleNameChars, ' ');
  encodeS900Sample(b, s900::kSoft, !k.zones.empty() ? k.zones[0] : none);
  encodeS900Sample(b, s900::kLoud, k.zones.size() > 1 ? k.zones[1] : none);
}

void encodeS900Header(Out b, const Program& p) {
  putName(b, s900::kName, kS900NameChars, false, p.name);
  put8(b, s900::kKeygroupCrossfade, p.keygroupCrossfade ? 1 : 0);
  put8(b, s900::kKeygroups, static_cast<int>(p.keygroups.size()));
}

}  // namespace

std::vector<std::uint8_t> encodeProgram(const Program& program, std::span<const std::uint8_t> base) {
  const bool s900 = program.kind == ProgramKind::S900;
  const int count = static_cast<int>(program.keygroups.size());
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(programBytes(program.kind, count)));
  // Done before any field is written, since putName looks at these bytes. A longer base is cut to
  // the new length, and the part a shorter one does not reach stays 0. Base bytes are matched by
  // position alone: keygroup k inherits the unnamed bytes of the base's keygroup k, even after
  // keygroups were reordered.
  std::copy_n(base.begin(), std::min(base.size(), bytes.size()), bytes.begin());
  const Out out(bytes);
  const std::size_t header = s900 ? kS900ProgramHeader : static_cast<std::size_t>(blockBytes(program.kind));
  // An S1000 or S3000 keygroup is as long as the common block. Two S1000 keygroups start at 150
  // and 300 in 450 bytes; two S900 ones start at 38 and 108 in 178.
  const std::size_t size = s900 ? kS900Keygroup : header;
  if (s900) {
    encodeS900Header(out, program);
  } else {
    encodeCommon(out, program);
  }
  for (std::size_t k = 0; k < program.keygroups.size(); ++k) {
    const Out b = out.subspan(header + size * k, size);
    if (s900) {
      encodeS900Keygroup(b, program.keygroups[k]);
    } else {
      encodeKeygroup(b, program.keygroups[k]);
    }
  }
  return bytes;
}

ProgramKind programKind(std::uint8_t typeByte, VolumeKind kind) {
  // The volume decides first for the S900, whatever the type byte says. Otherwise the type byte
  // wins, and the volume's kind settles only bytes that match neither program type.
  if (kind == VolumeKind::S900) return ProgramKind::S900;
  if (typeByte == kS1000ProgramType) return ProgramKind::S1000;
  if (typeByte == kS3000ProgramType) return ProgramKind::S3000;
  return kind == VolumeKind::S3000 ? ProgramKind::S3000 : ProgramKind::S1000;
}

long programBytes(ProgramKind kind, int keygroups) {
  if (kind == ProgramKind::S900) return kS900ProgramHeader + static_cast<long>(kS900Keygroup) * keygroups;
  // The 1 is the common block: three S3000 keygroups take 192 * 4 = 768 bytes.
  return static_cast<long>(blockBytes(kind)) * (1 + keygroups);
}

ProgramDecoded decodeProgram(std::span<const std::uint8_t> bytes, ProgramKind kind) {
  const bool s900 = kind == ProgramKind::S900;
  const long header = s900 ? kS900ProgramHeader : blockBytes(kind);
  ProgramDecoded d;
  d.program.kind = kind;
  d.length = static_cast<long>(bytes.size());
  d.needed = header;
  // Must come before the header is decoded, whose reads assume it is there in full. On this fault
  // the program holds nothing but its kind.
  if (d.length < header) {
    d.fault = ProgramFault::ShortHeader;
    return d;
  }
  if (s900) {
    decodeS900Header(bytes, d.program);
  } else {
    decodeCommon(bytes, d.program);
  }
  Program& p = d.program;
  // Replaces the header's length with that of the whole program, now that the count is known, so a
  // caller can report how much a short file lacks.
  d.needed = programBytes(kind, p.keygroupCount);
  if (p.keygroupCount == 0) {
    d.fault = ProgramFault::NoKeygroups;
    return d;
  }
  // Only too short a file is refused; bytes beyond the counted keygroups are ignored. No keygroup
  // is decoded from a truncated file, not even those that are complete, but the header fields stay
  // filled in.
  if (d.length < d.needed) {
    d.fault = ProgramFault::Truncated;
    return d;
  }
  const long size = s900 ? kS900Keygroup : header;
  for (int k = 0; k < p.keygroupCount; ++k) {
    const Bytes b = bytes.subspan(static_cast<std::size_t>(header + size * k), static_cast<std::size_t>(size));
    p.keygroups.push_back(s900 ? decodeS900Keygroup(b) : decodeKeygroup(b));
  }
  return d;
}

}  // namespace tovix
