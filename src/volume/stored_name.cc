/*
 * Picks the directory bytes by where the volume keeps its records, then copies the name field out
 * of each.
 */
#include "volume/stored_name.h"

#include <algorithm>

namespace tovix {
namespace {

std::vector<StoredName> namesIn(std::span<const std::uint8_t> records, int slots) {
  std::vector<StoredName> names(static_cast<std::size_t>(slots));
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::size_t at = i * kRecordBytes + kRecName;
    // A record beyond the bytes keeps a zero name, so indexes still match slots.
    if (at + kNameChars <= records.size()) std::copy_n(records.begin() + static_cast<std::ptrdiff_t>(at), kNameChars, names[i].begin());
  }
  return names;
}

}  // namespace

std::vector<StoredName> storedNames(const Volume& volume) {
  // Tested before the kind: a hard-disk volume can be S3000 too, with its records in the chain.
  if (volume.layout().directory == DirectoryPlace::Chain) return namesIn(volume.chainDirectory(), volume.slots());
  if (volume.kind() == VolumeKind::S3000) return namesIn(volume.encodedS3000Directory(), volume.slots());
  return namesIn(volume.encodedSystemArea(), volume.slots());
}

}  // namespace tovix
