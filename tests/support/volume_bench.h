// The volume on one drive, with the drive set up as a run does it, and the bytes of Akai
// system structures laid down by hand (not through the tool's own encoder).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string_view>
#include <vector>

#include "floppy/block_device.h"
#include "floppy/drive.h"
#include "shell/output.h"
#include "support/fake_drive.h"
#include "volume/volume.h"

namespace tovix::testing {

class VolumeBench {
 public:
  // `drive` stands in drive A (`drv` 0) or B (`drv` 1).
  explicit VolumeBench(Drive& drive, int drv = 0);

  // Load and format as a run does them, saying what the run says on `report`.
  bool load(Output& report);
  bool format(VolumeKind kind, const char* label, Output& report, std::optional<Density> density = std::nullopt);

  int drv;
  BlockDevice device;
  Volume volume;
};

// One transfer as the drive saw it.
struct Transfer {
  Op op;
  int cylinder;
  int head;
  int sector;
  int count;
  bool operator==(const Transfer&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Transfer& t);

// The reads, writes, formats and flushes the drive got, in order (resets left out).
std::vector<Transfer> transfersOf(const FakeDrive& drive);

// A name or label as 12 Akai character codes, filled up with the space (10).
std::array<std::uint8_t, 12> akaiCodes(std::string_view text);

// A 24-byte directory record at `r`.
void putRecord(std::uint8_t* r, const std::array<std::uint8_t, 12>& name, std::uint8_t typeByte,
               std::uint32_t length, std::uint16_t start, std::uint8_t kind);

// Block map entry `b` of the system area that starts at `area`.
void putMap(std::uint8_t* area, int b, std::uint16_t value);

}  // namespace tovix::testing
