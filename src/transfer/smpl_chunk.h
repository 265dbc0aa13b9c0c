// The `smpl` chunk of a RIFF WAVE file, as an export puts it after the data: the sample's own
// pitch as a MIDI unity note and a fraction of a semitone above it, and the loops the sampler
// plays, each with its last frame and its repeat count.
#pragma once

#include <cstdint>
#include <vector>

#include "transfer/instrument.h"

namespace tovix {

// The whole chunk, its id and size first, for a sample of `frames` frames at `rate`; empty when
// the instrument is a plain import's. Loops that do not lie within the frames are left out.
std::vector<std::uint8_t> smplChunk(const Instrument& instrument, long rate, long frames);

}  // namespace tovix
