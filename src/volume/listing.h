// The directory of a loaded volume: a listing for a person, or the [Disk] and [Contents]
// sections of the log for a front end.
#pragma once

#include "base/report.h"
#include "volume/volume.h"

namespace tovix {

void listVolume(const Volume& volume, int drv, Report& report);

const char* kindName(int kind);  // "S900", "S1000" or "S3000"

}  // namespace tovix
