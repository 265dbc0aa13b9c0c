// An instrument of a modern sampler as its file tells it (an SFZ file's regions, a Decent
// Sampler preset's samples): each zone with its keys, velocities, tuning, loudness, pan, filter,
// envelope and loop in the units of those formats, and where in the file it was written.
// The readers (sfz_reader.*, dspreset_reader.*) make it; program_build.* turns it into a program.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tovix {

// How a zone plays its sample's loop, as SFZ's loop_mode names it.
enum class ZoneLoop { AsSample, None, OneShot, Continuous, Sustain };

struct InstrumentZone {
  std::string sample;  // the path as written (after SFZ's default_path), '\' made '/'
  std::string where;   // "FILE:LINE" of the region, or of its sample element
  std::string label;   // the name of its group: SFZ's group_label, a Decent Sampler group's name
  int keyLow = 0, keyHigh = 127;
  int velocityLow = 0, velocityHigh = 127;
  std::optional<int> keycenter;  // the key that plays the sample at its own pitch
  int tune = 0;                  // in 1/256 semitone (transpose and tune summed)
  double decibels = 0;           // volume
  double pan = 0;                // -100..+100
  // Of a stereo sample: where its image lies and how wide it is, -100..+100 each (SFZ's
  // position and width; 100 wide is the two sides apart as recorded).
  double position = 0, width = 100;
  std::optional<double> cutoff;  // of a low-pass filter, in Hz
  bool constantPitch = false;    // no key tracking
  ZoneLoop loop = ZoneLoop::AsSample;
  std::optional<long> loopStart, loopEnd;  // frames; loopEnd is the loop's last frame
  // The amplitude envelope: seconds, and the sustain level 0-1. Absent: the format's default.
  std::optional<double> attack, decay, sustain, release;
};

struct InstrumentText {
  std::vector<InstrumentZone> regions;
  // Opcodes or attributes that have no place in a program, once each in the order met.
  std::vector<std::string> ignored;
  // What makes the file unusable, naming it and the line: empty when it was read.
  std::string error;
};

// The text of a file an instrument includes, by its path as written (relative to the folder of
// the instrument), or nothing with `why` set: outside that folder, no regular file, unreadable.
using IncludeReader = std::function<std::optional<std::string>(const std::string& path, std::string& why)>;

}  // namespace tovix
