/*
 * Cuts the name bytes out of the directory as encoded for the disk: from the S3000 directory on
 * that kind, else from the system area.
 */
#include "volume/stored_name.h"

#include <algorithm>

namespace tovix {
namespace {

template <std::size_t N>
std::vector<StoredName> namesIn(const std::array<std::uint8_t, N>& records, int slots) {
  std::vector<StoredName> names(static_cast<std::size_t>(slots));
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::size_t at = i * kRecordBytes + kRecName;
    // A record whose name would run past the array keeps a name of zeros.
    if (at + kNameChars <= N) std::copy_n(records.begin() + static_cast<std::ptrdiff_t>(at), kNameChars, names[i].begin());
  }
  return names;
}

}  // namespace

std::vector<StoredName> storedNames(const Volume& volume) {
  if (volume.kind() == VolumeKind::S3000) return namesIn(volume.encodedS3000Directory(), volume.slots());
  return namesIn(volume.encodedSystemArea(), volume.slots());
}

}  // namespace tovix
