/*
 * Turns a status code into the shell's words for it by a walk through a fixed table; help()
 * reports them, and reports nothing for 0 or a code that the table lacks.
 */
#include "floppy/status.h"

#include <array>

namespace tovix {
namespace {

struct StatusText {
  int code;
  std::string_view text;
};

// The size must match the rows: a row too many does not compile, and a size too large leaves a
// zeroed entry that would match code 0.
constexpr std::array<StatusText, 23> kMessages{{
    {0x01, "\nInvalid command!\n"},
    {0x02, "\nAddress not found!\n"},
    {0x03, "\nDisk write protected!\n"},
    {0x04, "\nSector not found!\n"},
    {0x05, "\nReset failed!\n"},
    {0x06, "\nDisk changed!\n"},
    {0x07, "\nBad parameter table!\n"},
    {0x08, "\nDMA overrun!\n"},
    {0x09, "\nDMA across 64k boundary!\n"},
    {0x0A, "\nBad sector!\n"},
    {0x0B, "\nBad track!\n"},
    {0x0C, "\nMedia type not found!\n"},
    {0x0D, "\nBad number of sectors!\n"},
    {0x10, "\nUncorrectable read error!\n"},
    {0x11, "\nCorrected read error!\n"},
    {0x20, "\nController faliure!\n"},
    {0x40, "\nTrack not found!\n"},
    {0x80, "\nTime out! No disk?\n"},
    {0xAA, "\nFloppy not ready!\n"},
    {0xBB, "\nUndefined error!\n"},
    {0xCC, "\nWrite fault!\n"},
    {0xE0, "\nStatus error!\n"},
    {0xFF, "\nSense failed! No disk?\n"},
}};

}  // namespace

std::string_view statusMessage(int err) {
  for (const StatusText& entry : kMessages) {
    if (entry.code == err) {
      return entry.text;
    }
  }
  return {};
}

void help(Report& report, int err) {
  const std::string_view text = statusMessage(err);
  if (!text.empty()) {
    report.always(text);
  }
}

}  // namespace tovix
