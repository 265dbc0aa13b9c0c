// Writing a changed volume back: the system area (directory or marker directory, block map,
// label and its tail) and, on an S3000 volume, the S3000 directory, to the places loading
// read them from. The encoder mirrors the decoder of loading.
#pragma once

#include <cstdint>
#include <span>

#include "floppy/registers.h"
#include "volume/load.h"
#include "volume/volume.h"

namespace tovix {

// The five blocks of the system area as the volume is now.
void encodeSystemArea(const Volume& volume, std::span<std::uint8_t, kWorkBufferBytes> area);

// The two blocks of the S3000 directory: 64 records, then the bytes loading found behind them.
void encodeS3000Directory(const Volume& volume, std::span<std::uint8_t, 2048> blocks);

// Writes it all, each transfer on one track side, and stops at the first write that fails;
// returns its status, 0 when every write succeeded. `buffer` is the run's work area.
int saveVolume(BiosPort& port, int drv, const Volume& volume,
               std::span<std::uint8_t, kWorkBufferBytes> buffer);

}  // namespace tovix
