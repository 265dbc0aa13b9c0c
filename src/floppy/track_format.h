// Laying down a floppy's tracks: every track side as 1024-byte sectors of zeros, ten of them at
// high density and five at double density. The volume's structures go onto them after.
#pragma once

#include <optional>

#include "base/progress.h"
#include "floppy/block_device.h"

namespace tovix {

struct TracksLaidDown {
  enum class Outcome { LaidDown, NoDisk, Failed };
  Outcome outcome = Outcome::LaidDown;
  Status status = status::kOk;  // the first status that failed
};

// Sends FormatRuler and one TrackFormatted for each cylinder, and leaves `device` at the
// density laid down. Without a `density` the disk is formatted at the density it reads at, and
// at high density when it reads at neither (a disk never formatted, a PC disk, an image that
// is not there yet). A track side that fails fails the job, but the others are still laid down.
TracksLaidDown layDownTracks(BlockDevice& device, std::optional<Density> density, const Progress& progress);

}  // namespace tovix
