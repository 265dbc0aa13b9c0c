// A program as a modern sampler plays it: each zone that sounds becomes a region with its keys,
// velocities, the key its sample sounds at its own pitch, the sum of every tuning, loudness, pan,
// loop, amp envelope and filter in plain units, ready for an SFZ or Decent Sampler file. The
// laws are those of program_scaling.h; docs/programs.md gives the mapping field by field.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "transfer/instrument.h"
#include "transfer/program_codec.h"

namespace tovix {

enum class StereoHalf { None, Left, Right };

// What the extract knows of a sample a zone names: the sound file it wrote (a path relative to
// the instrument's file; a stereo pair's joined file for either half, and which half it is),
// the sample's instrument from its own header and its frames.
struct ZoneSample {
  std::string file;
  Instrument instrument;
  long frames = 0;
  StereoHalf half = StereoHalf::None;
};

// The sample of this name on the program's volume, or none.
using ZoneSampleLookup = std::function<std::optional<ZoneSample>(const std::string& name)>;

enum class RegionLoop { None, OneShot, Continuous, UntilRelease };

struct Region {
  std::string file;
  int keyLow = 0, keyHigh = 127;
  int velocityLow = 0, velocityHigh = 127;
  int keyCenter = kDefaultRoot;  // from the sample's header
  int tuneIn256ths = 0;          // program + keygroup + zone + sample
  double decibels = 0;
  int pan = 0;                   // -100..+100
  // Over both halves of a stereo pair's joined file: how wide its image is, SFZ's width
  // (100 the halves apart as recorded, 0 both in one place, below 0 swapped), `pan` then
  // where the image lies.
  std::optional<int> width;
  RegionLoop loop = RegionLoop::None;
  std::uint32_t loopStart = 0, loopLast = 0;  // the loop's first and last frame
  bool envelope = false;         // S1000 and S3000 keygroups have one; the S900 none
  double attack = 0, decay = 0, release = 0;  // seconds
  double sustain = 1;            // 0-1
  std::optional<double> cutoff;  // Hz of a low-pass filter, none when the filter is open
  bool constantPitch = false;
  // The zone plays as its sample says, and that is what a player does with the sound file when
  // told no loop mode: it loops the file's loop in release, or the sample holds no loop and is
  // no one-shot.
  bool loopsAsFile = false;
};

struct RegionGroup {
  std::string name;  // the program's, blanks behind it cut
  std::vector<Region> regions;
};

// The regions of `program` in keygroup and zone order. A zone that never sounds (blank, or an
// upper velocity of 0), whose sample the volume does not hold, or whose keys lie outside the
// program's play range or above 127 (or its velocities above 127) is left out; keys and
// velocities end at 127, the sum of the tunings within -127..+127 semitones and a loudness at
// +6 dB, the ranges of SFZ. The zones of the two halves of a stereo pair with the same keys and
// velocities, in any keygroups, are one region over the joined file: the first one's values,
// the pans of both as where the image lies and how wide.
RegionGroup programRegions(const Program& program, const ZoneSampleLookup& lookup);

}  // namespace tovix
