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


namespace {

constexpr int kVolumeLetter = 'V';

// A partition's volume names as directory entries, so that they are found as file names are.
std::vector<FileEntry> volumeEntries(const HardDiskPartition& part) {
  std::vector<FileEntry> entries(part.volumes.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const std::string& text = part.volumes[i].name;
    std::copy_n(text.begin(), std::min<std::size_t>(text.size(), kNameChars), entries[i].name.begin());
    entries[i].typeLetter = kVolumeLetter;
  }
  return entries;
}

VolumeKind nameKind(const HardDiskPartition& part) { return part.s900 ? VolumeKind::S900 : VolumeKind::S3000; }

Chosen inPartition(const HardDiskPartition& part, const std::string& name) {
  const std::optional<int> found = findToRead(volumeEntries(part), nameKind(part), name, kVolumeLetter);
  if (!found) return {};
  return {&part, &part.volumes[static_cast<std::size_t>(*found)]};
}

// Without a letter on a disk of several partitions, the one partition whose volume has that
// whole name, or else the one whose volume's name begins with it: a name two partitions answer
// is not guessed between.
Chosen acrossPartitions(const std::vector<const HardDiskPartition*>& parts, const std::string& name) {
  for (const bool whole : {true, false}) {
    Chosen chosen;
    int partitionsFound = 0;
    for (const HardDiskPartition* part : parts) {
      const std::vector<FileEntry> entries = volumeEntries(*part);
      const std::optional<int> found = whole ? findWholeName(entries, nameKind(*part), name, kVolumeLetter)
                                             : findToRead(entries, nameKind(*part), name, kVolumeLetter);
      if (!found) continue;
      ++partitionsFound;
      chosen = {part, &part->volumes[static_cast<std::size_t>(*found)]};
    }
    if (partitionsFound == 1) return chosen;
    if (partitionsFound > 1) return {};
  }
  return {};
}

}  // namespace

Chosen findVolume(const HardDisk& disk, const std::string& wanted) {
  const std::vector<const HardDiskPartition*> parts = readablePartitions(disk);
  if (wanted.size() >= 2 && wanted[1] == '/') {
    const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(wanted[0])));
    const auto it = std::find_if(parts.begin(), parts.end(), [&](const HardDiskPartition* p) { return p->letter == letter; });
    if (it == parts.end()) return {};
    return inPartition(**it, wanted.substr(2));
  }
  if (parts.size() == 1) return inPartition(*parts.front(), wanted);
  return acrossPartitions(parts, wanted);
}

std::string cutShortText(const HardDiskPartition& partition) {
  if (partition.blocksInImage >= partition.blocks) return {};
  if (partition.problem.fault == DiskFault::PastEnd) return partition.problem.reason;
  return "partition " + partition.place() + " runs past the end of the disk";
}

}  // namespace tovix
