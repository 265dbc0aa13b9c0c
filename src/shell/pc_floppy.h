// The PC's own floppy drive A: or B: as the drive of a run. The build takes pc_floppy_linux.cc,
// the kernel's floppy driver, or pc_floppy_none.cc where there is none (the browser).
#pragma once

#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "floppy/drive.h"
#include "floppy/floppy_device.h"

namespace tovix {

// Drive `drive` (0 for A:) through `calls`, or the system's own calls when null. A refused
// device is told on `err`; `waiting` is called once when another run holds the drive.
std::unique_ptr<Drive> pcFloppyDrive(int drive, FloppyDevice* calls, std::FILE* err,
                                     std::function<void(const std::string&)> waiting);

}  // namespace tovix
