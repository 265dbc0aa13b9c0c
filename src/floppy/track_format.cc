#include "floppy/track_format.h"

#include "floppy/density_probe.h"

namespace tovix {

TracksLaidDown layDownTracks(BlockDevice& device, std::optional<Density> density, const Progress& progress) {
  // The disk in the drive tells its density as a load finds it.
  if (!density && probeDensity(device).outcome == BlocksFound::Outcome::Found) density = device.density();
  device.setDensity(density.value_or(Density::High));
  // A disk just put in reports the change on the first access: the probe's, or the test track's
  // when the density is given.
  const Status test = device.formatTrack(0, 0);
  if (test != status::kOk && test != status::kDiskChanged) return {TracksLaidDown::Outcome::NoDisk, test};

  progress({Step::FormatRuler});
  TracksLaidDown result;
  for (int t = 0; t < kCylinders; ++t) {
    const Status side0 = device.formatTrack(t, 0);
    const Status side1 = device.formatTrack(t, 1);
    for (const Status st : {side0, side1}) {
      if (st != status::kOk && result.status == status::kOk) result = {TracksLaidDown::Outcome::Failed, st};
    }
    progress({Step::TrackFormatted, side0 + side1 == 0 ? 1 : 0});
  }
  return result;
}

}  // namespace tovix
