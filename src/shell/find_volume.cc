#include "shell/find_volume.h"

#include <algorithm>
#include <cctype>

#include "volume/find_file.h"

namespace tovix {

std::vector<const HardDiskPartition*> readablePartitions(const HardDisk& disk) {
  std::vector<const HardDiskPartition*> parts;
  for (const HardDiskPartition& p : disk.partitions) {
    if (p.present && p.readable) parts.push_back(&p);
  }
  return parts;
}

std::string volumeNames(const HardDisk& disk) {
  std::string names;
  for (const HardDiskPartition* p : readablePartitions(disk)) {
    for (const HardDiskVolume& v : p->volumes) names += (names.empty() ? "" : ", ") + p->place(v);
  }
  return names.empty() ? std::string("no volume") : names;
}


Chosen findVolume(const HardDisk& disk, const std::string& wanted) {
  const std::vector<const HardDiskPartition*> parts = readablePartitions(disk);
  const HardDiskPartition* part = parts.size() == 1 ? parts.front() : nullptr;
  std::string name = wanted;
  if (wanted.size() >= 2 && wanted[1] == '/') {
    const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(wanted[0])));
    const auto it = std::find_if(parts.begin(), parts.end(), [&](const HardDiskPartition* p) { return p->letter == letter; });
    part = it != parts.end() ? *it : nullptr;
    name = wanted.substr(2);
  }
  if (part == nullptr) return {};
  constexpr int kVolumeLetter = 'V';
  std::vector<FileEntry> entries(part->volumes.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const std::string& text = part->volumes[i].name;
    std::copy_n(text.begin(), std::min<std::size_t>(text.size(), kNameChars), entries[i].name.begin());
    entries[i].typeLetter = kVolumeLetter;
  }
  const VolumeKind kind = part->s900 ? VolumeKind::S900 : VolumeKind::S3000;
  const std::optional<int> found = findToRead(entries, kind, name, kVolumeLetter);
  if (!found) return {};
  return {part, &part->volumes[static_cast<std::size_t>(*found)]};
}

}  // namespace tovix
