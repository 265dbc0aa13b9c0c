// The listing of a hard disk or CD when no volume is chosen: the disk's kind and size, each
// partition with its size and free bytes, and in each every volume with its number, kind, name
// and files, in the screen, log and JSON forms. It is made a volume at a time, so that the
// caller holds one loaded volume at once.
#pragma once

#include <optional>
#include <string>

#include "base/text_format.h"
#include "shell/output.h"
#include "volume/hard_disk.h"
#include "volume/volume.h"

namespace tovix {

// "hard_disk", "cd" or "s900_hard_disk": a disk with CD information in a partition is a CD.
const char* diskKindName(const HardDisk& disk);

class DiskListing {
 public:
  DiskListing(Output& output, const HardDisk& disk);

  // The partitions in order; the volumes of each after it. `loaded` is null for a volume whose
  // directory could not be read. The log and screen forms show a volume's count of files alone,
  // which volumeFiles takes without a loaded volume (none for one that cannot be read); the
  // JSON form lists its files, from the loaded volume.
  void partition(const HardDiskPartition& partition);
  void volume(const HardDiskPartition& partition, const HardDiskVolume& volume, const Volume* loaded);
  void volumeFiles(const HardDiskPartition& partition, const HardDiskVolume& volume, std::optional<long> files);
  void finish();

 private:
  void endPartition();

  Output& output_;
  TextBuilder text_;   // the screen form goes out as it is made; the log and JSON forms at the end
  TextBuilder json_;
  bool partitionOpen_ = false;
  bool firstPartition_ = true;
  bool firstVolume_ = true;
  TextBuilder volumesLog_;
};

}  // namespace tovix
