// The three floppy operations of the tool: whole 1024-byte blocks in and out by block number,
// and one track side laid down as ten 1024-byte sectors. Each hands one request to the
// diskette service and returns its status unchanged: no retry, no cache, no check.
#pragma once

#include <cstdint>

#include "floppy/registers.h"

namespace tovix {

constexpr int kBlockSize = 1024;
constexpr int kCylinders = 80;
constexpr int kHeads = 2;
constexpr int kHighDensity = 10;  // sectors per track side
constexpr int kDoubleDensity = 5;
constexpr int kSizeCode1024 = 3;  // 128 << 3
constexpr int kFormatTableBytes = 4;  // one address field of a format request

struct SectorAddress {
  int cylinder;
  int head;
  int sector;  // from 1
};

// Blocks run through cylinder 0 head 0, cylinder 0 head 1, cylinder 1 head 0, ...
SectorAddress blockAddress(int blk, int dens);

int diskread(BiosPort& port, int drv, int dens, int blk, int secs, std::uint8_t* buffer);
int diskwrite(BiosPort& port, int drv, int dens, int blk, int secs, std::uint8_t* buffer);
int diskfmt(BiosPort& port, int drv, int sid, int trk);
// Makes every write of the run reach the medium; a failure here is a failed write.
int diskflush(BiosPort& port, int drv);

}  // namespace tovix
