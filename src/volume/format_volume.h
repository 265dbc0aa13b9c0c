// Formatting: every track side laid down as ten 1024-byte sectors of zeros, then the system
// structures of an empty S900, S1000 or S3000 volume with the given label.
#pragma once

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

// Sends FormatRuler and one TrackFormatted for each cylinder.
FormatResult formatVolume(BlockDevice& device, VolumeKind kind, const std::string& label, const Progress& progress);

}  // namespace tovix
