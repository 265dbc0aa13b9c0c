// The drive set-up and restore: for the whole run vector 1Eh points at the tool's own copy of
// the diskette parameter table, patched for 1024-byte sectors, 10 a track side, fill byte 0.
#pragma once

#include <array>
#include <cstdint>

#include "base/report.h"
#include "floppy/diskette_service.h"
#include "floppy/registers.h"

namespace tovix {

struct DriveFrame {
  std::array<std::uint8_t, kParamTableBytes> param{};  // must stay in place while installed
  std::uint8_t* oldseg = nullptr;
  std::uint16_t oldofs = 0;
  std::uint8_t* newseg = nullptr;
  std::uint16_t newofs = 0;
};

// Installs the patched table and resets drive `drv`; a failing reset is reported in the screen
// form only and the run goes on. Returns the reset's status.
int setupDrive(BiosPort& port, DriveFrame& frame, int drv, int dens, Report& report);

// Puts the table found at the set-up back and resets the drive again.
int restoreDrive(BiosPort& port, const DriveFrame& frame, int drv, Report& report);

}  // namespace tovix
