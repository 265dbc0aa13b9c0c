// The system structures of an empty S900, S1000 or S3000 floppy volume with the given label,
// written over blocks whose tracks were just laid down (floppy/track_format.h).
#pragma once

#include <string>

#include "floppy/numbered_blocks.h"
#include "volume/layout.h"

namespace tovix {

// Writes every structure even when one write fails, and answers the first failure. Nothing is
// flushed: the caller flushes once tracks and structures all went down, so that an image takes
// the new volume whole or keeps the old one. The density is the one the blocks have.
Status writeEmptyVolume(NumberedBlocks& blocks, VolumeKind kind, const std::string& label);

}  // namespace tovix
