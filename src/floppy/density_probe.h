// The density of the disk in a drive, found by reading: what a load starts with, and what a
// format goes by when it is told no density.
#pragma once

#include "floppy/block_device.h"

namespace tovix {

// Leaves `device` at the density found. A disk that no density reads holds no blocks.
BlocksFound probeDensity(BlockDevice& device);

}  // namespace tovix
