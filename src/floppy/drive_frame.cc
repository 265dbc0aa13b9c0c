/*
 * Lends the drive to the tool for a run: the set-up saves the current vector in the frame,
 * installs a patched copy of its table and resets the drive, and the restore undoes this from the
 * same frame. The frame links the two calls, so it must outlive the run and go unchanged to the
 * restore.
 */
#include "floppy/drive_frame.h"

#include <algorithm>

#include "base/text_format.h"

namespace tovix {
namespace {

constexpr std::uint8_t kResetDisk = 0x00;
constexpr std::uint8_t kSetVector = 0x25;
constexpr std::uint8_t kGetVector = 0x35;

void setVector(BiosPort& port, std::uint8_t* segment, std::uint16_t offset) {
  port.reg.ah = kSetVector;
  port.reg.al = kDisketteVector;
  port.sreg.ds = segment;
  port.reg.dh = static_cast<std::uint8_t>(offset >> 8);
  port.reg.dl = static_cast<std::uint8_t>(offset & 0xFF);
  port.int21();
}

int resetDisk(BiosPort& port, int drv) {
  port.reg.ah = kResetDisk;
  port.reg.dl = static_cast<std::uint8_t>(drv);
  port.int13();
  return port.reg.ah;
}

}  // namespace

int setupDrive(BiosPort& port, DriveFrame& frame, int drv, int dens, Report& report) {
  port.reg.ah = kGetVector;
  port.reg.al = kDisketteVector;
  port.int21();
  frame.oldseg = port.sreg.es;
  frame.oldofs = port.reg.bx;

  // With no table to copy, the other bytes stay as the frame had them, zeros in a new one.
  const std::uint8_t* found = farPointer(frame.oldseg, frame.oldofs);
  if (found != nullptr) {
    std::copy_n(found, kParamTableBytes, frame.param.begin());
  }
  frame.param[kParamSizeCode] = 3;  // 1024-byte sectors
  frame.param[kParamLastSector] = static_cast<std::uint8_t>(dens);
  frame.param[kParamFillByte] = 0;

  frame.newseg = frame.param.data();
  frame.newofs = 0;
  // The vector comes before the reset, because the service reads the table during the reset. A
  // failed reset leaves the patched table installed, so the restore is still due.
  setVector(port, frame.newseg, frame.newofs);

  const int result = resetDisk(port, drv);
  if (result != 0) {
    report.screen(format("\nError %Xh setting up floppy!\n", static_cast<unsigned>(result)));
  }
  return result;
}

int restoreDrive(BiosPort& port, const DriveFrame& frame, int drv, Report& report) {
  // The old table goes back first, whether or not the reset after it succeeds.
  setVector(port, frame.oldseg, frame.oldofs);
  const int result = resetDisk(port, drv);
  if (result != 0) {
    report.screen(format("\nError %Xh resettingfloppy!\n", static_cast<unsigned>(result)));
  }
  return result;
}

}  // namespace tovix
