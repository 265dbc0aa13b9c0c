#include "floppy/density_probe.h"

#include <array>
#include <span>

namespace tovix {
namespace {

// A drive reports a disk change once; a drive that never stops reporting it has no disk that
// can be read.
constexpr int kMostDiskChanges = 3;

// Whether the last sector of cylinder 0 head 1 reads at high density: a high-density disk
// whose sector 10 of head 0 went bad still has it, a double-density disk has no sector 10.
bool secondSideHasSector10(BlockDevice& device, std::span<std::uint8_t, kBlockSize> probe) {
  return device.read(2 * sectorsPerTrack(Density::High) - 1, 1, probe) == status::kOk;
}

}  // namespace

// Reads the last sector of cylinder 0 head 0: a double-density disk has no sector 10. A
// high-density disk taken for a double-density one would have its blocks written in the wrong
// places, so sector 10 must be missing twice, and on the other side as well.
BlocksFound probeDensity(BlockDevice& device) {
  std::array<std::uint8_t, kBlockSize> probe{};
  int changes = 0;
  bool missingOnce = false;
  device.setDensity(Density::High);
  for (;;) {
    const Status st = device.read(sectorsPerTrack(device.density()) - 1, 1, probe);
    if (st == status::kOk) return {};
    if (st == status::kAddressMarkNotFound || st == status::kSectorNotFound) {
      if (device.density() == Density::High && !missingOnce) {
        missingOnce = true;
        continue;
      }
      if (device.density() == Density::High) {
        if (secondSideHasSector10(device, probe)) return {};
        device.setDensity(Density::Double);
        continue;
      }
      return {BlocksFound::Outcome::NoBlocks};
    }
    if (st == status::kDiskChanged && changes < kMostDiskChanges) {
      ++changes;
      continue;
    }
    return {BlocksFound::Outcome::Unreadable, st};
  }
}

}  // namespace tovix
