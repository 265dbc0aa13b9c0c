// Loading a volume: the density probe, the system blocks, and the tables decoded from them.
#pragma once

#include <cstdint>
#include <span>

#include "base/report.h"
#include "floppy/registers.h"
#include "volume/volume.h"

namespace tovix {

constexpr int kWorkBufferBytes = 5 * 1024;

// Fills `volume` from the disk in drive `drv`, using `buffer` (5120 bytes) as the work area.
// On a failure the outcome has been reported and false comes back.
bool loadVolume(BiosPort& port, int drv, Report& report, Volume& volume,
                std::span<std::uint8_t, kWorkBufferBytes> buffer);

// Decodes the 64 records of a directory into the slots, as loading does.
void decodeDirectory(std::span<const std::uint8_t> records, Volume& volume);

}  // namespace tovix
