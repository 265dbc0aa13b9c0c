// The write job: a mono sound file onto the loaded volume as a sample, replacing the sample of
// that name or taking a free slot; the directory, map and label go back to the disk last.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "base/report.h"
#include "floppy/registers.h"
#include "volume/load.h"
#include "volume/volume.h"

namespace tovix {

struct ImportRequest {
  std::string file;  // the PC file to read
  std::string name;  // the sample's name on the volume
};

bool importSample(BiosPort& port, int drv, Volume& volume, const ImportRequest& request,
                  Report& report, std::span<std::uint8_t, kWorkBufferBytes> buffer);

}  // namespace tovix
