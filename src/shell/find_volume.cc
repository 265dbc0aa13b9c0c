/*
 * Turns the volume a command line names into pointers to a partition and its volume in a disk
 * already read, and words the reasons when that fails. A name with a partition letter is looked up
 * in that partition alone; a bare name is tried in each readable partition and accepted only when
 * exactly one answers. Lookups run through the file-name search, on directory entries built from
 * the volume names. The pointers returned point into the HardDisk passed in, so they must be found
 * again once it is read anew.
 */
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
  // Entry i stands for volume i: callers use the index the search returns directly on
  // part.volumes, so no volume may be skipped or reordered here.
  std::vector<FileEntry> entries(part.volumes.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const std::string& text = part.volumes[i].name;
    // A name longer than the entry's field is cut, since copying it whole would run past the
    // array.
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

// Without a letter on a disk of several partitions, the volume of each partition that has that
// whole name, or else, when none has, the one whose name begins with it.
std::vector<Chosen> answering(const std::vector<const HardDiskPartition*>& parts, const std::string& name) {
  // The whole-name pass covers all partitions before any prefix counts: with DRUM in A and DRUMS
  // in B, "DRUM" finds A's alone and is not ambiguous.
  for (const bool whole : {true, false}) {
    std::vector<Chosen> found;
    for (const HardDiskPartition* part : parts) {
      const std::vector<FileEntry> entries = volumeEntries(*part);
      const std::optional<int> at = whole ? findWholeName(entries, nameKind(*part), name, kVolumeLetter)
                                          : findToRead(entries, nameKind(*part), name, kVolumeLetter);
      if (at) found.push_back({part, &part->volumes[static_cast<std::size_t>(*at)]});
    }
    if (!found.empty()) return found;
  }
  return {};
}

// Only the second character decides, so "1/2 KIT" asks for partition 1 and volume "2 KIT".
bool lettered(const std::string& wanted) { return wanted.size() >= 2 && wanted[1] == '/'; }

// The one partition's volume that answers the name: a name two partitions answer is not
// guessed between.
Chosen acrossPartitions(const std::vector<const HardDiskPartition*>& parts, const std::string& name) {
  const std::vector<Chosen> found = answering(parts, name);
  return found.size() == 1 ? found.front() : Chosen{};
}

}  // namespace

Chosen findVolume(const HardDisk& disk, const std::string& wanted) {
  const std::vector<const HardDiskPartition*> parts = readablePartitions(disk);
  if (lettered(wanted)) {
    // The cast to unsigned char matters: toupper is undefined for a negative char, as an accented
    // letter can be.
    const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(wanted[0])));
    const auto it = std::find_if(parts.begin(), parts.end(), [&](const HardDiskPartition* p) { return p->letter == letter; });
    if (it == parts.end()) return {};
    return inPartition(**it, wanted.substr(2));
  }
  if (parts.size() == 1) return inPartition(*parts.front(), wanted);
  return acrossPartitions(parts, wanted);
}

std::string notGuessedText(const HardDisk& disk, const std::string& wanted) {
  const std::vector<const HardDiskPartition*> parts = readablePartitions(disk);
  // These are the cases findVolume settles without acrossPartitions, so no ambiguity can arise in
  // them.
  if (lettered(wanted) || parts.size() < 2) return {};
  const std::vector<Chosen> found = answering(parts, wanted);
  if (found.size() < 2) return {};
  std::string listed;
  for (const Chosen& c : found) listed += (listed.empty() ? "" : ", ") + c.partition->place(*c.volume);
  return wanted + " answers volumes of more than one partition (" + listed +
         "): put the letter of its partition before the name";
}

std::string cutShortText(const HardDiskPartition& partition) {
  // A partition of 100 blocks of which the image holds 80 goes on to a reason; with all 100 held
  // the text is empty.
  if (partition.blocksInImage >= partition.blocks) return {};
  if (partition.problem.fault == DiskFault::PastEnd) return partition.problem.reason;
  return "partition " + partition.place() + " runs past the end of the disk";
}

}  // namespace tovix
