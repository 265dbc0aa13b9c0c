// The name bytes of the directory's records as the disk holds them: ASCII on S900 volumes,
// Akai character codes on S1000 and S3000 volumes, where decoding may fold two codes into one
// character.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "volume/volume.h"

namespace tovix {

using StoredName = std::array<std::uint8_t, kNameChars>;

// One for each of the volume's entries, as a commit would write the records now.
std::vector<StoredName> storedNames(const Volume& volume);

}  // namespace tovix
