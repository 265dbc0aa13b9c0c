// Formatting: every track side laid down as 1024-byte sectors of zeros, ten of them at high
// density and five at double density, then the system structures of an empty S900, S1000 or
// S3000 volume of that density with the given label.
#pragma once

#include <optional>
#include <string>

#include "base/progress.h"
#include "floppy/block_device.h"
#include "volume/layout.h"

namespace tovix {

struct FormatResult {
  enum class Outcome { Formatted, NoDisk, Failed };
  Outcome outcome = Outcome::Formatted;
  Status status = status::kOk;  // the first status that failed
};

// Sends FormatRuler and one TrackFormatted for each cylinder. Without a `density` the disk is
// formatted at the density it reads at, and at high density when it reads at neither (a disk
// never formatted, a PC disk, an image that is not there yet).
FormatResult formatVolume(BlockDevice& device, VolumeKind kind, const std::string& label,
                          std::optional<Density> density, const Progress& progress);

}  // namespace tovix
