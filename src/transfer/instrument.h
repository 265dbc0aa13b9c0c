// How a sampler plays a sample beyond its data: the key it sounds at its own pitch, its tuning,
// its loops and the playback mode. The sample headers, the sound files and the `smpl` chunk of
// an export each keep a part of it; this is the one form they are turned into and out of.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tovix {

constexpr int kDefaultRoot = 60;       // what a plain import writes: middle C, C3 as the samplers name it
constexpr int kMostLoops = 8;          // the loop table of an S1000 or S3000 header
constexpr std::uint16_t kHoldLoop = 9999;  // a loop time that repeats the loop until the key is released
constexpr std::uint16_t kLongestLoopTime = 9998;  // the longest loop time in milliseconds

// Loop directions as sound files name them. The S1000 and S3000 loop forward only; the S900
// also alternates.
enum class LoopKind { Forward, Alternating, Backward };

struct Loop {
  std::uint32_t start = 0;  // the first frame of the loop
  std::uint32_t end = 0;    // the frame playback jumps back from, one past the loop's last frame
  std::uint16_t fine = 0;   // a further fraction of a frame of loop length, in 1/65536
  std::uint16_t time = kHoldLoop;  // how long the loop repeats, in ms, or kHoldLoop
  LoopKind kind = LoopKind::Forward;

  bool operator==(const Loop&) const = default;
};

// The S1000 and S3000 playback modes, as header byte 19 holds them.
enum class Playback : std::uint8_t { LoopInRelease = 0, LoopUntilRelease = 1, NoLooping = 2, PlayToEnd = 3 };

struct Instrument {
  int root = kDefaultRoot;  // MIDI key
  // How far the sample is raised as it plays, in 1/256 semitone: the unit the S1000 and S3000
  // keep tunings in (the S900's 1/16 semitone is 16 of them, a cent 2.56).
  int tuneIn256ths = 0;
  Playback playback = Playback::LoopInRelease;
  std::vector<Loop> loops;  // in the sampler's order
  std::int32_t playStart = 0;
  int holdTune = 0;         // the S1000's tuning of the hold loop, in cents
  // The sample header a sound file carries a copy of (an export's `S1H `, `S3H ` or `S9H `
  // chunk), byte for byte: what an import onto a volume of its kind starts from, so that the
  // fields no other form keeps come back as they were.
  std::vector<std::uint8_t> header;

  bool loopsPlay() const { return playback == Playback::LoopInRelease || playback == Playback::LoopUntilRelease; }
};

// Whether the two play a sample alike: every field but the header copy.
bool playsAlike(const Instrument& a, const Instrument& b);

// The first loop that does not lie within `frames` frames, as text ("950-2500"), or "" when
// every loop does.
std::string loopOutside(const Instrument& instrument, long frames);

// Loops with a repeat count, as sound files keep them (0 repeats forever), and the sampler's
// loop time in milliseconds, each into the other at `rate`.
std::uint16_t loopTime(std::uint32_t repeats, const Loop& loop, long rate);
std::uint32_t loopRepeats(const Loop& loop, long rate);

}  // namespace tovix
