/*
 * Turns the zones read from an instrument file, with their samples, into a sampler program.
 * Regions with exactly the same key range share one keygroup, and each channel of a region's
 * sample becomes a velocity zone in it. `regions` and `samples` run in parallel, so one index
 * serves both throughout. A keygroup is filled in one of two ways, for the S900 or for the later
 * samplers, and the first thing that does not fit stops the build with an error naming the
 * region's place in its file.
 */
#include "transfer/program_build.h"

#include <algorithm>
#include <map>

#include "transfer/program_scaling.h"
#include "volume/layout.h"

namespace tovix {
namespace {

constexpr int kS900Zones = 2;  // the soft and the loud sample
constexpr int kDefaultLoudness = 80;

std::string keys(int low, int high) { return std::to_string(low) + "-" + std::to_string(high); }

// Cuts a longer name as well as filling a shorter one, so the result has exactly `chars`
// characters.
std::string padded(std::string name, std::size_t chars) {
  name.resize(chars, ' ');
  return name;
}

// The results are the Playback values plus one, which leaves 0 free to mean that the sample's own
// mode applies.
int playbackOf(ZoneLoop loop) {
  switch (loop) {
    case ZoneLoop::Continuous: return 1;  // loop in release
    case ZoneLoop::Sustain: return 2;     // loop until release
    case ZoneLoop::None: return 3;
    case ZoneLoop::OneShot: return 4;     // play to end
    default: return 0;                      // as the sample says
  }
}

AmpEnvelope envelopeOf(const InstrumentZone& r, const AmpEnvelope& defaults) {
  AmpEnvelope e = defaults;
  if (r.attack) e.attack = envelopeRateOfSeconds(*r.attack);
  if (r.decay) e.decay = envelopeRateOfSeconds(*r.decay);
  if (r.sustain) e.sustain = sustainLevelOfFraction(*r.sustain);
  if (r.release) e.release = envelopeRateOfSeconds(*r.release);
  return e;
}

// Compares converted rates and levels, so two regions whose times differ in seconds still agree
// when they convert to the same values.
bool sameEnvelope(const AmpEnvelope& a, const AmpEnvelope& b) {
  return a.attack == b.attack && a.decay == b.decay && a.sustain == b.sustain && a.release == b.release;
}

int filterOf(const InstrumentZone& r) { return r.cutoff ? filterOfHertz(*r.cutoff) : kFilterOpen; }

// One zone of a keygroup being made: the region and which half of its sample.
struct Planned {
  // Indexes both the regions and the samples; `half` picks the name within that sample, 0 being
  // the left side.
  std::size_t region = 0;
  std::size_t half = 0;
};

class Builder {
 public:
  Builder(const std::vector<InstrumentZone>& regions, const std::vector<RegionSample>& samples, ProgramKind kind)
      : regions_(regions), samples_(samples), kind_(kind) {}

  bool build(Program& p) {
    // The key ranges in key order, each with its regions in the order written.
    std::map<std::pair<int, int>, std::vector<std::size_t>> byKeys;
    std::vector<std::pair<int, int>> order;
    for (std::size_t i = 0; i < regions_.size(); ++i) {
      const std::pair range{regions_[i].keyLow, regions_[i].keyHigh};
      if (byKeys.count(range) == 0) order.push_back(range);
      byKeys[range].push_back(i);
    }
    std::sort(order.begin(), order.end());
    if (static_cast<int>(order.size()) > mostKeygroups(kind_)) {
      const std::size_t first = byKeys[order[static_cast<std::size_t>(mostKeygroups(kind_))]].front();
      return fail(regions_[first].where + ": keys " + keys(order.back().first, order.back().second) + " would make keygroup " +
                  std::to_string(order.size()) + ", and a program holds " + std::to_string(mostKeygroups(kind_)));
    }
    for (const auto& range : order) {
      Keygroup k = newKeygroup(kind_);
      k.keyLow = range.first;
      k.keyHigh = range.second;
      // A failure here leaves the keygroups made so far in `p`, so the caller has to look at the
      // error before using the program.
      if (!fill(k, byKeys[range])) return false;
      p.keygroups.push_back(std::move(k));
    }
    return true;
  }

  const std::string& error() const { return error_; }

 private:
  bool fail(const std::string& why) {
    error_ = why;
    return false;
  }

  // Checks what all kinds share, the number of zones and the single envelope, then hands over to
  // the filler for the kind. At least one member must have a sample name, as the first zone sets
  // the keygroup's envelope and filter.
  bool fill(Keygroup& k, const std::vector<std::size_t>& members) {
    std::vector<Planned> zones;
    const int most = kind_ == ProgramKind::S900 ? kS900Zones : kZonesPerKeygroup;
    for (const std::size_t i : members) {
      for (std::size_t h = 0; h < samples_[i].names.size(); ++h) {
        zones.push_back({i, h});
        if (static_cast<int>(zones.size()) > most) {
          return fail(regions_[i].where + ": keys " + keys(k.keyLow, k.keyHigh) + " would take a velocity zone more than the " +
                      std::to_string(most) + " a keygroup holds" +
                      (samples_[i].names.size() > 1 ? " (a stereo sample takes two)" : ""));
        }
      }
    }
    // Both halves of a stereo sample have the same lowest velocity; a stable sort keeps left
    // before right and equal regions in the order written.
    std::stable_sort(zones.begin(), zones.end(), [this](const Planned& a, const Planned& b) {
      return regions_[a.region].velocityLow < regions_[b.region].velocityLow;
    });
    const InstrumentZone& first = regions_[zones.front().region];
    k.amp = envelopeOf(first, k.amp);
    k.filter = filterOf(first);
    for (const Planned& z : zones) {
      const InstrumentZone& r = regions_[z.region];
      // The fallback is a new keygroup's envelope, not `k.amp`, which already holds the first
      // region's values. Otherwise a region that leaves out its attack would seem to agree with a
      // first region that sets one.
      if (!sameEnvelope(envelopeOf(r, newKeygroup(kind_).amp), k.amp)) {
        return fail(r.where + ": its envelope differs from that of " + first.where + ", and keys " + keys(k.keyLow, k.keyHigh) +
                    " make one keygroup, which has one envelope");
      }
    }
    return kind_ == ProgramKind::S900 ? fillS900(k, zones) : fillAkai(k, zones);
  }

  // The tuning of a zone: the region's, and the distance from its sample's root to its key
  // center, less what the sample's header adds.
  bool tuneOf(const Planned& z, int& units) {
    const InstrumentZone& r = regions_[z.region];
    const RegionSample& s = samples_[z.region];
    const int center = r.keycenter.value_or(s.root);
    // A sample with root 60 and a key center of 48 has to be raised 12 semitones to sound at its
    // own pitch on key 48. The header's tuning is subtracted because it is added again on
    // playback.
    units = r.tune + (s.root - center) * kTuneUnitsPerSemitone - s.tuneIn256ths;
    // The S900 limit is 32752, the largest multiple of 16 in a signed 16-bit value, and holds both
    // ways. The other kinds take -128 to +127 semitones, hence the extra semitone allowed below.
    const int limit = kind_ == ProgramKind::S900 ? 0x7FFF / 16 * 16 : 127 * kTuneUnitsPerSemitone;
    if (units < -limit - (kind_ == ProgramKind::S900 ? 0 : kTuneUnitsPerSemitone) || units > limit) {
      return fail(r.where + ": its tuning of " + std::to_string(units / kTuneUnitsPerSemitone) + " semitones does not fit a zone");
    }
    return true;
  }

  // A zone's pan; of the two halves of a stereo sample, each at its side of the image, which
  // lies at `position` and is `width` wide: halves at (position -+ width) / 2 of -50..+50.
  int panOf(const Planned& z) {
    const RegionSample& s = samples_[z.region];
    const InstrumentZone& r = regions_[z.region];
    int pan = panOfModern(r.pan);
    // With position 0 and width 100 the halves lie at -50 and +50. A region pan of 40 adds 20 to
    // both, giving -30 and 70, and the clamp brings the latter back to 50.
    if (s.names.size() == 2) pan += panOfModern(z.half == 0 ? r.position - r.width : r.position + r.width);
    return std::clamp(pan, -50, 50);
  }

  bool fillAkai(Keygroup& k, const std::vector<Planned>& zones) {
    k.zones.clear();
    for (const Planned& z : zones) {
      const InstrumentZone& r = regions_[z.region];
      VelocityZone v;
      v.sample = padded(samples_[z.region].names[z.half], kNameChars);
      v.blank = false;
      v.velocityLow = r.velocityLow;
      v.velocityHigh = r.velocityHigh;
      int units = 0;
      if (!tuneOf(z, units)) return false;
      const SplitTune split = splitTune(units);
      v.tune.semitones = split.semitones;
      v.tune.fraction = split.fraction;
      // Stored relative to the program loudness that newProgram sets: a converted loudness of 90
      // becomes +10. The two must keep using the same constant.
      v.loudness = std::clamp(loudnessOfDecibels(r.decibels) - kDefaultLoudness, -50, 50);
      // An offset from the keygroup's filter, which came from the first zone, so that zone gets 0.
      // If the first is 60 and another 99, the other gets +39.
      v.filter = std::clamp(filterOf(r) - k.filter, -50, 50);
      v.pan = panOf(z);
      v.playback = playbackOf(r.loop);
      v.constantPitch = r.constantPitch;
      v.headerAddress = 0xFFFF;
      v.sounds = true;
      k.zones.push_back(v);
    }
    // The keygroup ends up with its full number of zones, the unused ones having a name of spaces.
    while (k.zones.size() < static_cast<std::size_t>(kZonesPerKeygroup)) {
      VelocityZone none;
      none.sample = std::string(kNameChars, ' ');
      none.headerAddress = 0xFFFF;
      k.zones.push_back(none);
    }
    return true;
  }

  // Unlike the zones of the other kinds, this one holds the filter value itself, not an offset
  // from the keygroup's.
  VelocityZone s900Zone(const Planned& z, int units) {
    const InstrumentZone& r = regions_[z.region];
    VelocityZone v;
    v.sample = padded(samples_[z.region].names[z.half], kS900NameChars);
    v.blank = false;
    v.tune.s900 = true;
    v.tune.sixteenths = s900Sixteenths(units);
    v.filter = filterOf(r);
    v.loudness = loudnessOffsetOfDecibels(r.decibels);
    return v;
  }

  // An S900 keygroup plays its soft sample below its velocity switch and its loud one from it on:
  // one zone over every velocity, or two that meet.
  bool fillS900(Keygroup& k, const std::vector<Planned>& zones) {
    const InstrumentZone& low = regions_[zones.front().region];
    const InstrumentZone& high = regions_[zones.back().region];
    const std::string where = high.where + ": keys " + keys(k.keyLow, k.keyHigh) + ": ";
    // Looking at the front zone is enough: a stereo sample beside another region makes at least
    // three zones, which fill has already refused.
    if (samples_[zones.front().region].names.size() > 1) return fail(low.where + ": an S900 keygroup plays no stereo sample");
    // Velocities 0-63 and 64-127 meet, and the switch becomes 64; a gap or an overlap is refused.
    // A lowest velocity of 1 is accepted below because MIDI treats a note-on with velocity 0 as a
    // note-off.
    const bool meet = zones.size() == 1 || low.velocityHigh + 1 == high.velocityLow;
    if (low.velocityLow > 1 || high.velocityHigh != 127 || !meet) {
      return fail(where + "an S900 keygroup plays a soft sample below a velocity and a loud one from it up to 127, "
                  "and these velocities do not make that");
    }
    for (const Planned& z : zones) {
      const InstrumentZone& r = regions_[z.region];
      // Both settings belong to the S900 keygroup and are taken from the low region, so a zone
      // that disagreed would lose its own. Differences between the other loop modes are let
      // through.
      if (r.constantPitch != low.constantPitch || (r.loop == ZoneLoop::OneShot) != (low.loop == ZoneLoop::OneShot)) {
        return fail(r.where + ": an S900 keygroup has one constant pitch and one one-shot for both its samples");
      }
    }
    k.zones.clear();
    // Stands in the soft sample's place when a single zone covers every velocity.
    VelocityZone none;
    none.sample = std::string(kS900NameChars, ' ');
    none.tune.s900 = true;
    none.filter = kFilterOpen;
    int units = 0;
    std::vector<VelocityZone> made;
    for (const Planned& z : zones) {
      if (!tuneOf(z, units)) return false;
      made.push_back(s900Zone(z, units));
    }
    if (made.size() == 1) {
      k.velocitySwitch = 0;  // no soft sample: every velocity plays the loud one
      k.zones = {none, made[0]};
    } else {
      k.velocitySwitch = high.velocityLow;
      k.zones = {made[0], made[1]};
    }
    k.constantPitch = low.constantPitch;
    k.oneShot = low.loop == ZoneLoop::OneShot;
    return true;
  }

  // References to the caller's lists, which must outlive the builder; buildProgram keeps it as a
  // local.
  const std::vector<InstrumentZone>& regions_;
  const std::vector<RegionSample>& samples_;
  ProgramKind kind_;
  std::string error_;
};

}  // namespace

int mostKeygroups(ProgramKind kind) { return kind == ProgramKind::S900 ? 32 : 99; }

Program newProgram(ProgramKind kind, const std::string& name) {
  Program p;
  p.kind = kind;
  const bool s900 = kind == ProgramKind::S900;
  p.tune.s900 = s900;
  p.name = padded(name, s900 ? kS900NameChars : kNameChars);
  // An S900 program gets just its kind, tuning form and name here; the other fields keep their
  // defaults.
  if (s900) return p;
  p.blockId = 1;
  p.midiProgram = 0;
  p.midiChannel = 0;
  p.polyphony = kind == ProgramKind::S3000 ? 32 : 16;
  p.priority = 1;
  // The full key range is a starting value, which buildProgram narrows to the keys its keygroups
  // cover.
  p.playLow = 0;
  p.playHigh = 127;
  p.octave = 0;
  p.output = 0xFF;
  p.stereoLevel = 99;
  p.pan = 0;
  p.loudness = kDefaultLoudness;
  p.velocityToLoudness = 20;
  return p;
}

Keygroup newKeygroup(ProgramKind kind) {
  Keygroup k;
  if (kind == ProgramKind::S900) {
    k.tune.s900 = true;
    k.output = 0xFF;  // any
    k.crossfade50 = 64;
    return k;
  }
  k.blockId = 2;
  k.filter = kFilterOpen;
  // These values stay wherever a region gives no envelope value of its own, and fill also compares
  // envelopes against them.
  k.amp = {25, 50, 99, 45};
  return k;
}

BuiltProgram buildProgram(const std::vector<InstrumentZone>& regions, const std::vector<RegionSample>& samples,
                          ProgramKind kind, const std::string& name) {
  BuiltProgram built;
  built.program = newProgram(kind, name);
  // The lists must match in length because the builder indexes both with one number. Refusing an
  // empty list also ensures that a successful build has at least one keygroup.
  if (regions.empty() || samples.size() != regions.size()) {
    built.error = "no region plays a sample";
    return built;
  }
  Builder builder(regions, samples, kind);
  if (!builder.build(built.program)) {
    built.error = builder.error();
    return built;
  }
  Program& p = built.program;
  p.keygroupCount = static_cast<int>(p.keygroups.size());
  if (kind != ProgramKind::S900) {
    // Starts inverted so that the first keygroup sets both ends: keygroups at 36-47 and 60-72 give
    // a play range of 36-72, including the gap between them.
    p.playLow = 127;
    p.playHigh = 0;
    for (const Keygroup& k : p.keygroups) {
      p.playLow = std::min(p.playLow, k.keyLow);
      p.playHigh = std::max(p.playHigh, k.keyHigh);
    }
  }
  return built;
}

}  // namespace tovix
