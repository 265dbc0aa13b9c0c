/*
 * Loads a volume or formats a disk with an empty one, and turns the statuses of the layers below
 * into one outcome for the run.
 */
#include "shell/jobs.h"

#include "floppy/track_format.h"
#include "volume/format_volume.h"

namespace tovix {

Outcome loadVolume(Volume& volume, int drive, const Progress& progress) {
  const LoadResult result = volume.load();
  if (result.outcome == LoadResult::Outcome::NotAkai) {
    return {OutcomeCode::NotAkai, status::kOk, std::string(1, static_cast<char>('A' + drive))};
  }
  // Told before the load is judged, so an unread map is reported even when the disk then counts as
  // unreadable; an unread directory is told for a loaded volume alone.
  if (result.mapStatus != status::kOk) progress({Step::MapUnread, result.mapStatus});
  if (!result.loaded()) return {OutcomeCode::DiskUnreadable, result.status};
  if (result.directoryStatus != status::kOk) progress({Step::DirectoryUnread, result.directoryStatus});
  return {};
}

Outcome formatDisk(BlockDevice& device, int drive, VolumeKind kind, const std::string& label,
                   std::optional<Density> density, const Progress& progress) {
  progress({Step::FormatBegins, 'A' + drive, static_cast<long>(kind), label});
  const TracksLaidDown tracks = layDownTracks(device, density, progress);
  if (tracks.outcome == TracksLaidDown::Outcome::NoDisk) return {OutcomeCode::FormatNoDisk, tracks.status};
  const Status written = writeEmptyVolume(device, kind, label);
  // The earlier failure wins: a bad track status hides that of the volume write, and either one
  // keeps the flush from running.
  Status st = tracks.status != status::kOk ? tracks.status : written;
  // An image takes the new volume whole, or keeps the old one.
  if (st == status::kOk) st = device.flush();
  if (st != status::kOk) return {OutcomeCode::FormatFailed, st};
  return {OutcomeCode::Formatted};
}

}  // namespace tovix
