/*
 * Turns the results of loading and formatting a volume into the Outcome a job returns. Troubles
 * that do not by themselves end a load go to the progress callback instead.
 */
#include "shell/jobs.h"

#include "volume/format_volume.h"

namespace tovix {

Outcome loadVolume(Volume& volume, int drive, const Progress& progress) {
  const LoadResult result = volume.load();
  if (result.outcome == LoadResult::Outcome::NotAkai) {
    return {OutcomeCode::NotAkai, status::kOk, std::string(1, static_cast<char>('A' + drive))};
  }
  // Told before the load is judged, so an unread map is reported even when the job then ends as
  // DiskUnreadable.
  if (result.mapStatus != status::kOk) progress({Step::MapUnread, result.mapStatus});
  if (!result.loaded()) return {OutcomeCode::DiskUnreadable, result.status};
  if (result.directoryStatus != status::kOk) progress({Step::DirectoryUnread, result.directoryStatus});
  return {};
}

Outcome formatDisk(BlockDevice& device, int drive, VolumeKind kind, const std::string& label,
                   std::optional<Density> density, const Progress& progress) {
  // The drive letter travels as a character code here: drive 1 gives 66, the code of 'B'.
  progress({Step::FormatBegins, 'A' + drive, static_cast<long>(kind), label});
  const FormatResult result = formatVolume(device, kind, label, density, progress);
  switch (result.outcome) {
    case FormatResult::Outcome::NoDisk: return {OutcomeCode::FormatNoDisk, result.status};
    case FormatResult::Outcome::Failed: return {OutcomeCode::FormatFailed, result.status};
    default: return {OutcomeCode::Formatted};
  }
}

}  // namespace tovix
