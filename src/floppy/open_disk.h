// Opens what `-i` names as a disk of numbered blocks, told from its bytes, never from its name:
// a block device (a card, a drive) or a plain image read in place, a CD image of raw 2352-byte
// sectors, or the cue sheet of one, whose bin file beside it is read. `--offset` (in sectors of
// 512 bytes) reaches a disk that starts further into a card or file.
#pragma once

#include <cstdint>
#include <functional>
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
  bool cueSheet = false;  // named by a cue sheet: a CD image, only read
  std::string why;  // then: the name and the reason
  bool writeProtected = false;  // then: opened for writing, and the disk may not be written
  bool inUse = false;           // then: opened for writing, and the system holds the device
};

// What the disk is opened for: a look at its first blocks (no lock taken), a run that reads
// (a shared lock, which a run writing the disk in place holds off), or one that writes in place
// (opened for writing, an exclusive lock, a device claimed from the system). The file that holds
// the blocks is locked before any of them is read; `waiting` is told once when another run holds
// it.
struct DiskUse {
  enum class For { Look, Read, Write };
  For what = For::Look;
  std::function<void(const std::string&)> waiting;
};

// A FIFO or anything else that is neither a regular file nor a block device is refused without
// waiting on it; an offset at or past the end of the file, or with a cue sheet, is refused, and
// so is a cue sheet opened for writing.
OpenedDisk openDiskBlocks(const std::string& path, std::uint64_t offsetSectors, int blockBytes, const DiskUse& use = {});

}  // namespace tovix
