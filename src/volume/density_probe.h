// The density of the disk in a drive, found by reading: what a load starts with, and what a
// format goes by when it is told no density.
#pragma once

#include "floppy/block_device.h"

namespace tovix {

struct DensityProbe {
  enum class Outcome { Found, NoAkaiSectors, Unreadable };
  Outcome outcome = Outcome::Found;
  Status status = status::kOk;  // why the disk could not be read
};

// Leaves `device` at the density found.
DensityProbe probeDensity(BlockDevice& device);

}  // namespace tovix
