#include "transfer/program_modern.h"

#include <algorithm>

#include "transfer/program_scaling.h"

namespace tovix {
namespace {

// Zone playback (formats.md e.3): 0 as the sample says, 1 loop in release, 2 loop until
// release, 3 no loops, 4 play to the end.
enum ZonePlayback { kAsSample = 0, kLoopInRelease = 1, kLoopUntilRelease = 2, kNoLoops = 3, kPlayToEnd = 4 };

constexpr int kHighestMidi = 127;
// SFZ's ranges: transpose -127..+127 semitones, volume up to +6 dB.
constexpr int kMostTuneUnits = 127 * kTuneUnitsPerSemitone;
constexpr double kLoudestDecibels = 6;

int tuneOf(const ProgramTune& tune) { return tune.s900 ? s900TuneUnits(tune.sixteenths) : tune.units(); }

// How the region loops: the zone's mode, or the sample's where the zone leaves it to the
// sample; a loop mode over a sample with no loop within its frames plays it once.
void putLoop(Region& r, int zonePlayback, bool oneShot, const ZoneSample& sample) {
  const Instrument& in = sample.instrument;
  RegionLoop mode = RegionLoop::None;
  switch (zonePlayback) {
    case kLoopInRelease: mode = RegionLoop::Continuous; break;
    case kLoopUntilRelease: mode = RegionLoop::UntilRelease; break;
    case kNoLoops: mode = RegionLoop::None; break;
    case kPlayToEnd: mode = RegionLoop::OneShot; break;
    default:
      mode = in.playback == Playback::LoopInRelease      ? RegionLoop::Continuous
             : in.playback == Playback::LoopUntilRelease ? RegionLoop::UntilRelease
             : in.playback == Playback::PlayToEnd        ? RegionLoop::OneShot
                                                         : RegionLoop::None;
  }
  if (oneShot) mode = RegionLoop::OneShot;
  if (mode == RegionLoop::Continuous || mode == RegionLoop::UntilRelease) {
    const auto within = std::find_if(in.loops.begin(), in.loops.end(), [&](const Loop& loop) {
      return loop.start < loop.end && loop.end <= static_cast<unsigned long>(std::max(sample.frames, 0L));
    });
    if (within == in.loops.end()) {
      mode = RegionLoop::None;
    } else {
      r.loopStart = within->start;
      r.loopLast = within->end - 1;
    }
  }
  r.loop = mode;
  r.loopsAsFile = zonePlayback == kAsSample && !oneShot &&
                  (mode == RegionLoop::Continuous || (mode == RegionLoop::None && in.loops.empty()));
}

std::string trimmed(std::string name) {
  name.erase(name.find_last_not_of(std::string(" \0", 2)) + 1);
  return name;
}

// How a region came from its zone: the half of a stereo pair it plays and that zone's pan
// (-50..+50), and whether the zone of the other half has joined it.
struct Placed {
  StereoHalf half = StereoHalf::None;
  int pan = 0;
  bool joined = false;
};

// The region of the other half of the pair, with the same file, keys and velocities as `r`
// and not joined yet, or none.
std::optional<std::size_t> otherHalf(const std::vector<Region>& regions, const std::vector<Placed>& placed,
                                     const Region& r, StereoHalf half) {
  for (std::size_t i = 0; i < regions.size(); ++i) {
    const Region& o = regions[i];
    if (placed[i].half != StereoHalf::None && placed[i].half != half && !placed[i].joined && o.file == r.file &&
        o.keyLow == r.keyLow && o.keyHigh == r.keyHigh && o.velocityLow == r.velocityLow &&
        o.velocityHigh == r.velocityHigh) {
      return i;
    }
  }
  return std::nullopt;
}

}  // namespace

RegionGroup programRegions(const Program& program, const ZoneSampleLookup& lookup) {
  const bool s900 = program.kind == ProgramKind::S900;
  RegionGroup group;
  group.name = trimmed(program.name);
  std::vector<Placed> placed;  // of each region
  for (const Keygroup& k : program.keygroups) {
    for (const VelocityZone& z : k.zones) {
      if (!z.sounds) continue;
      const std::optional<ZoneSample> sample = lookup(trimmed(z.sample));
      if (!sample) continue;
      Region r;
      r.file = sample->file;
      r.keyLow = std::max(k.keyLow, s900 ? 0 : program.playLow);
      r.keyHigh = std::min({k.keyHigh, s900 ? kHighestMidi : program.playHigh, kHighestMidi});
      // Keys and velocities past 127 are none a player is given.
      if (r.keyLow > r.keyHigh || z.velocityLow > kHighestMidi) continue;
      r.velocityLow = z.velocityLow;
      r.velocityHigh = std::min(z.velocityHigh, kHighestMidi);
      const int pan = s900 ? 0 : std::clamp(program.pan + z.pan, -50, 50);
      if (sample->half != StereoHalf::None) {
        if (const std::optional<std::size_t> other = otherHalf(group.regions, placed, r, sample->half)) {
          // The S900 pans by its outputs, which the joined file stands for already.
          const int left = sample->half == StereoHalf::Left ? pan : placed[*other].pan;
          const int right = sample->half == StereoHalf::Right ? pan : placed[*other].pan;
          if (!s900) {
            group.regions[*other].pan = left + right;  // twice the middle: -100..+100
            group.regions[*other].width = right - left;
          }
          placed[*other].joined = true;
          continue;
        }
      }
      r.keyCenter = sample->instrument.root;
      r.tuneIn256ths = std::clamp(tuneOf(program.tune) + tuneOf(k.tune) + tuneOf(z.tune) + sample->instrument.tuneIn256ths,
                                  -kMostTuneUnits, kMostTuneUnits);
      r.constantPitch = z.constantPitch;
      putLoop(r, s900 ? kAsSample : z.playback, s900 && k.oneShot, *sample);
      int filter = kFilterOpen;
      if (s900) {
        r.decibels = std::min(loudnessOffsetDecibels(z.loudness), kLoudestDecibels);
        filter = z.filter;
      } else {
        r.decibels = loudnessDecibels(program.loudness + z.loudness);
        r.pan = modernPan(pan);
        filter = k.filter + z.filter;
        r.envelope = true;
        r.attack = envelopeSeconds(k.amp.attack);
        r.decay = envelopeSeconds(k.amp.decay);
        r.sustain = sustainFraction(k.amp.sustain);
        r.release = envelopeSeconds(k.amp.release);
      }
      filter = std::clamp(filter, 0, kFilterOpen);
      if (filter < kFilterOpen) r.cutoff = filterHertz(filter);
      group.regions.push_back(r);
      placed.push_back({sample->half, pan, false});
    }
  }
  return group;
}

}  // namespace tovix
