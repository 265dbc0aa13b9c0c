// Formatting: every track side laid down as ten 1024-byte sectors of zeros, then the system
// structures of an empty S900, S1000 or S3000 volume with the given label.
#pragma once

#include <cstdint>
#include <span>

#include "base/report.h"
#include "floppy/registers.h"
#include "volume/load.h"

namespace tovix {

// `buffer` is the run's work area. Returns true when every track and every write succeeded.
bool formatVolume(BiosPort& port, int drv, int formode, const char* label, Report& report,
                  std::span<std::uint8_t, kWorkBufferBytes> buffer);

}  // namespace tovix
