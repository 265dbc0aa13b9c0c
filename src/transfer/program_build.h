// A program made from zones: the regions of an SFZ file or a Decent Sampler preset, or the
// sound files of a folder. A keygroup for each key range, its zones the regions on it ordered by
// velocity (up to 4 on an S1000 or S3000, a soft and a loud sample on an S900); tuning, loudness,
// pan, filter and envelope through the laws of program_scaling.h; every field the zones do not
// give at the value a sampler gives a new program.
#pragma once

#include <string>
#include <vector>

#include "transfer/instrument_regions.h"
#include "transfer/program_codec.h"

namespace tovix {

// The keygroups a program of this kind may hold.
int mostKeygroups(ProgramKind kind);

// A program of this kind without keygroups, and a keygroup without zones, at the values a
// sampler gives new ones: one MIDI program and channel, 16 voices on an S1000 and 32 on an
// S3000, normal priority, no individual output, stereo level 99, loudness 80, velocity to
// loudness 20, no tunings; a keygroup's filter open (99) and its envelope 25, 50, 99, 45.
Program newProgram(ProgramKind kind, const std::string& name);
Keygroup newKeygroup(ProgramKind kind);

// The sample a region plays, as the volume will hold it.
struct RegionSample {
  std::vector<std::string> names;  // one, or the left and right halves of a stereo pair
  int root = 60;                   // the key its header plays at its own pitch
  // The tuning its header holds, in 1/256 semitone, which the sampler adds to the zone's: taken
  // off the zone's, since a region's tuning is all a modern sampler adds.
  int tuneIn256ths = 0;
};

struct BuiltProgram {
  Program program;
  std::string error;  // naming the region (its `where`) that does not fit; empty when built
};

// The program of `regions`, region i playing `samples[i]`. A zone's tuning takes up the distance
// between its sample's root and the region's key center, less the sample's own tuning. A stereo sample plays as two zones, the
// left half panned left and the right right.
BuiltProgram buildProgram(const std::vector<InstrumentZone>& regions, const std::vector<RegionSample>& samples,
                          ProgramKind kind, const std::string& name);

}  // namespace tovix
