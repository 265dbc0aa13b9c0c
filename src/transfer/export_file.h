// The read job: one file of the loaded volume into a PC file, a sample as a mono 16-bit WAV
// or, raw, any file byte for byte.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "base/report.h"
#include "floppy/registers.h"
#include "volume/load.h"
#include "volume/volume.h"

namespace tovix {

struct ExportRequest {
  std::string name;  // the Akai file to find
  std::string file;  // the PC file to create
  int wanted = 'S';  // type letter
  bool raw = false;
};

bool exportFile(BiosPort& port, int drv, const Volume& volume, const ExportRequest& request,
                Report& report, std::span<std::uint8_t, kWorkBufferBytes> buffer);

}  // namespace tovix
