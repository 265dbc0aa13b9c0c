/*
 * Runs load and format on one drive and gives tests raw data to compare with. The constructor sets
 * the device up before either job can run, and both jobs show their outcome on the report before
 * returning a bool. The free functions turn recorded drive calls into comparable transfers and lay
 * down directory and map bytes, low byte first.
 */
#include "support/volume_bench.h"

#include <algorithm>

#include "shell/jobs.h"
#include "shell/texts.h"

namespace tovix::testing {

VolumeBench::VolumeBench(Drive& drive, int drv) : drv(drv), device(drive), volume(device) { device.setUp(); }

bool VolumeBench::load(Output& report) {
  const Outcome outcome = loadVolume(volume, drv, progressOn(report));
  showOutcome(outcome, report);
  return outcome.code == OutcomeCode::Done;
}

bool VolumeBench::format(VolumeKind kind, const char* label, Output& report, std::optional<Density> density) {
  const Outcome outcome = formatDisk(device, drv, kind, label, density, progressOn(report));
  showOutcome(outcome, report);
  return succeeded(outcome);
}

std::ostream& operator<<(std::ostream& out, const Transfer& t) {
  static const char* const kNames[] = {"reset", "read", "write", "format", "flush"};
  return out << kNames[static_cast<int>(t.op)] << " C" << t.cylinder << " H" << t.head << " S"
             << t.sector << " x" << t.count;
}

std::vector<Transfer> transfersOf(const FakeDrive& drive) {
  std::vector<Transfer> seen;
  for (const DriveCall& c : drive.calls()) {
    if (c.op == Op::Reset) continue;
    if (c.op == Op::Flush) {
      // A flush has no place and a format no sector or count; zeros there let whole transfers be
      // compared with ==.
      seen.push_back({Op::Flush, 0, 0, 0, 0});
    } else if (c.op == Op::Format) {
      seen.push_back({Op::Format, c.at.cylinder, c.at.head, 0, 0});
    } else {
      seen.push_back({c.op, c.at.cylinder, c.at.head, c.at.sector, c.count});
    }
  }
  return seen;
}

std::array<std::uint8_t, 12> akaiCodes(std::string_view text) {
  constexpr std::string_view kSet = "0123456789 ABCDEFGHIJKLMNOPQRSTUVWXYZ#+-.";
  std::array<std::uint8_t, 12> codes;
  codes.fill(10);
  for (std::size_t i = 0; i < text.size() && i < codes.size(); ++i) {
    const std::size_t at = kSet.find(text[i]);
    // The position in kSet is the code: KICK gives 21 19 13 21 and then eight 10s. A character
    // outside the set, lower case included, becomes 10 too.
    codes[i] = static_cast<std::uint8_t>(at == std::string_view::npos ? 10 : at);
  }
  return codes;
}

void putRecord(std::uint8_t* r, const std::array<std::uint8_t, 12>& name, std::uint8_t typeByte,
               std::uint32_t length, std::uint16_t start, std::uint8_t kind) {
  std::copy(name.begin(), name.end(), r);
  r[16] = typeByte;
  // The length takes three bytes: 0x012345 is stored as 45 23 01. Bytes 12 to 15 and 22 keep what
  // the caller had there.
  r[17] = static_cast<std::uint8_t>(length);
  r[18] = static_cast<std::uint8_t>(length >> 8);
  r[19] = static_cast<std::uint8_t>(length >> 16);
  r[20] = static_cast<std::uint8_t>(start);
  r[21] = static_cast<std::uint8_t>(start >> 8);
  r[23] = kind;
}

void putMap(std::uint8_t* area, int b, std::uint16_t value) {
  // Two bytes an entry from 0x600: b = 3 lands at 0x606 and 0x607.
  area[0x600 + 2 * b] = static_cast<std::uint8_t>(value);
  area[0x601 + 2 * b] = static_cast<std::uint8_t>(value >> 8);
}

}  // namespace tovix::testing
