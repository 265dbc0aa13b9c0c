// Opens what `-i` names as a disk of numbered blocks, told from its bytes, never from its name:
// a block device (a card, a drive) or a plain image read in place, a CD image of raw 2352-byte
// sectors, or the cue sheet of one, whose bin file beside it is read. `--offset` (in sectors of
// 512 bytes) reaches a disk that starts further into a card or file.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "floppy/numbered_blocks.h"

namespace tovix {

constexpr int kOffsetSectorBytes = 512;

// How the blocks are stored: as they are in a file, in the raw sectors of a CD image (a file
// or device of them, or the file a cue sheet names), or as they are on a block device.
enum class DiskStorage { Image, RawCd, Device };

struct OpenedDisk {
  std::unique_ptr<NumberedBlocks> blocks;  // none when the disk could not be opened
  DiskStorage storage = DiskStorage::Image;
  std::string why;  // then: the name and the reason
};

// A FIFO or anything else that is neither a regular file nor a block device is refused without
// waiting on it; an offset at or past the end of the file, or with a cue sheet, is refused.
OpenedDisk openDiskBlocks(const std::string& path, std::uint64_t offsetSectors, int blockBytes);

}  // namespace tovix
