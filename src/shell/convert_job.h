// --convert: the disk under a block device, every block at its density, as an image file in
// the format its name asks for.
#pragma once

#include <functional>
#include <string>

#include "base/progress.h"
#include "floppy/block_device.h"
#include "floppy/image_drive.h"
#include "shell/outcome.h"
#include "volume/volume.h"

namespace tovix {

// Reads every block of `source` one track side at a time (BlocksDone after each) and makes
// `target`, the image file `out`, a copy of them. A block that does not read for a fault of the
// disk (10h, 04h, 02h) stays one that does not read in an HFE image; a raw image has no place
// for it, and nothing is written then. Any other status ends the copy. The source is only read;
// `allRead` is called once every block is, before `target` is opened (and waited for).
Outcome convertDisk(BlockDevice& source, ImageDrive& target, const std::string& out, const Progress& progress,
                    const std::function<void()>& allRead = {});

// --convert OUT --density: a new volume of the kind and label of `source` at `density`, with
// every file in its slot, its stored bytes as they are, the chains laid anew from the first
// file block in the order of the slots; as an image file in the format OUT's name asks for.
// Files that do not fit are DensityNoRoom, and nothing is written. `source` is only read.
Outcome relayVolume(const Volume& source, Density density, ImageDrive& target, const std::string& out,
                    const std::function<void()>& allRead = {});

}  // namespace tovix
