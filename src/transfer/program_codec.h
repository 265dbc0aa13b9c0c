// Program files: which keys and velocities play which samples, with what tuning, loudness,
// pan, filter and envelope. An S1000 program is a common block and one keygroup block per
// keygroup, 150 bytes each; an S3000 program the same in blocks of 192, whose first 150 bytes
// have the S1000 layout; an S900 program a 38-byte header and 70-byte keygroups. The decoder
// keeps every value as the file stores it, with a few plain derived values beside (tunings in
// cents, the S900's velocity ranges); the offsets are named in program_codec.cc.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "volume/volume_kind.h"

namespace tovix {

enum class ProgramKind { S900, S1000, S3000 };

constexpr std::uint8_t kS1000ProgramType = 0x70;
constexpr std::uint8_t kS3000ProgramType = 0xF0;

constexpr int kS1000ProgramBlock = 150;
constexpr int kS3000ProgramBlock = 192;
constexpr int kS900ProgramHeader = 38;
constexpr int kS900Keygroup = 70;
constexpr int kZonesPerKeygroup = 4;  // S1000 and S3000; an S900 keygroup has a soft and a loud sample

// The kind of program a file of this type byte holds on a volume of this kind: S1000 programs
// may lie on S3000 volumes.
ProgramKind programKind(std::uint8_t typeByte, VolumeKind kind);

// The bytes a program of `keygroups` keygroups of this kind takes.
long programBytes(ProgramKind kind, int keygroups);

// A tuning as the file stores it. The S1000 and S3000 keep signed 8.8 fixed point: a signed
// semitone byte and an unsigned fraction byte in 1/256 semitone, so that -0.05 semitone is -1
// and 243 (reading the fraction as signed cents makes negative tunings nearly a semitone flat).
// The S900 keeps a signed 16-bit count of 1/16 semitones.
struct ProgramTune {
  int semitones = 0;   // S1000, S3000: the signed byte
  int fraction = 0;    // S1000, S3000: 0-255, in 1/256 semitone
  int sixteenths = 0;  // S900
  bool s900 = false;

  // In the unit of the file: 1/256 semitone, or 1/16 on the S900. Tunings of one kind add up
  // in this unit before they are split into semitones and cents.
  int units() const { return s900 ? sixteenths : semitones * 256 + fraction; }
  double cents() const { return s900 ? sixteenths * 100.0 / 16 : units() * 100.0 / 256; }
};

// Loudness, filter and envelope values are kept as stored (0-99, offsets -50..+50). No source
// at hand gives the sampler's curves for them (formats.md e: the offsets are sure, the laws are
// not), so no decibel, hertz or seconds are derived here; a converter that scales them says
// which law it takes.
struct AmpEnvelope {
  int attack = 0, decay = 0, sustain = 0, release = 0;  // 0-99 each
};

// A velocity zone of an S1000 or S3000 keygroup, or the soft or loud sample of an S900 one.
struct VelocityZone {
  std::string sample;  // the sample's name as text (Akai codes or ASCII), blanks kept
  bool blank = true;   // the name is all blanks (or empty)
  // S900: derived from the keygroup's velocity switch, 0-0 for a sample it leaves out.
  int velocityLow = 0, velocityHigh = 127;
  // Derived: the zone names a sample and some velocity plays it. A blank name taken as an unused
  // zone is an assumption no source states; a zone whose upper velocity is 0 never sounds.
  bool sounds = false;
  ProgramTune tune;
  int loudness = 0;  // S1000, S3000: signed offset; S900: signed loudness
  int filter = 0;    // S1000, S3000: signed offset; S900: filter 0-99
  int pan = 0;       // signed offset (S1000, S3000)
  int playback = 0;  // 0 as sample, 1 loop in release, 2 loop until release, 3 no loops, 4 play to end
  bool constantPitch = false;  // S1000, S3000: per zone
  int outputOffset = 0;
  int velocityToStart = 0;  // signed 16-bit, velocity to sample start (low confidence)
  int headerAddress = 0;    // internal; 0xFFFF is none
};

struct Keygroup {
  int blockId = 0;  // 2 in an S1000 or S3000 keygroup; kept, not checked (other tools pass any)
  int keyLow = 0, keyHigh = 0;  // MIDI keys
  ProgramTune tune;
  int filter = 0;  // 0-99 (S1000, S3000)
  AmpEnvelope amp;
  bool velocityCrossfade = false;
  std::vector<VelocityZone> zones;  // 4; an S900 keygroup's: the soft sample, then the loud one
  // S900 only.
  int velocitySwitch = 0;  // velocities below play the soft sample; 0 none soft, 128 none loud
  int flags = 0;           // bit 0 constant pitch, bit 1 velocity crossfade, bit 3 one-shot
  bool constantPitch = false;
  bool oneShot = false;
  int output = 0;          // 8 left, 9 right, 0xFF any
  int midiChannelOffset = 0;
  int crossfade50 = 0;     // the velocity of a 50% velocity crossfade
};

struct Program {
  ProgramKind kind = ProgramKind::S1000;
  int blockId = 0;     // 1 in an S1000 or S3000 common block
  std::string name;    // as text
  int midiProgram = 0;
  int midiChannel = 0;  // 0-15, 0xFF omni
  int polyphony = 0;    // voices: the stored value + 1
  int priority = 0;     // 0 low, 1 normal, 2 high, 3 hold
  int playLow = 0, playHigh = 127;
  int octave = 0;       // signed
  int output = 0;       // 0-7, 0xFF off
  int stereoLevel = 0;  // 0-99
  int pan = 0;          // signed
  int loudness = 0;     // 0-99
  int velocityToLoudness = 0;  // signed
  bool keygroupCrossfade = false;
  int keygroupCount = 0;  // as the common block counts them
  std::array<int, 12> temperament{};  // signed offsets of the 12 notes
  ProgramTune tune;       // the whole program's (low confidence of its place)
  std::vector<Keygroup> keygroups;
};

// Why a file does not decode as a program.
enum class ProgramFault {
  None,
  ShortHeader,   // shorter than its common block or header
  NoKeygroups,   // the count is 0
  Truncated,     // shorter than the keygroups it counts
};

struct ProgramDecoded {
  Program program;  // as far as it decoded: the common block when the keygroups are short
  ProgramFault fault = ProgramFault::None;
  long length = 0;  // the bytes the file holds
  long needed = 0;  // the bytes its header or count asks for
};

// The program of this kind held in `bytes`, the whole file.
ProgramDecoded decodeProgram(std::span<const std::uint8_t> bytes, ProgramKind kind);

// The file of `program`, as long as its keygroups make it (the count written is theirs): every
// value the decoder reads put back at its place, the derived ones left out (an S900 keygroup's
// velocities come from its switch, its flags from `flags` with the three named bits set as the
// booleans say). Every other byte comes from `base`, the file the program was decoded from,
// where it reaches, and is 0 beyond it; a name whose text `base` already holds keeps its bytes.
// A decoded program so gives its file back byte for byte.
std::vector<std::uint8_t> encodeProgram(const Program& program, std::span<const std::uint8_t> base = {});

}  // namespace tovix
