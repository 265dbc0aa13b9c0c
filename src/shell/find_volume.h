// The volume of a hard disk or CD that a command line names, as PART/NAME or NAME.
#pragma once

#include <string>
#include <vector>

#include "volume/hard_disk.h"

namespace tovix {

struct Chosen {
  const HardDiskPartition* partition = nullptr;
  const HardDiskVolume* volume = nullptr;
};

// The partitions whose volumes can be read.
std::vector<const HardDiskPartition*> readablePartitions(const HardDisk& disk);

// "A/S1 VOL ONE, A/S1 VOL TWO, B/S1 PART B", or "no volume".
std::string volumeNames(const HardDisk& disk);

// The volume of `wanted`, PART/NAME or NAME. The name is found as a file's is: its whole name
// first, then the first that begins with it. The partition letter may be left out: on a disk of
// several partitions the volume is then the one partition's that answers the name, and a name
// that volumes of two partitions answer finds none. Nothing found: both null.
Chosen findVolume(const HardDisk& disk, const std::string& wanted);

// Why `wanted`, a name without its partition's letter, finds no volume when volumes of several
// partitions answer it, naming them; "" for any other name.
std::string notGuessedText(const HardDisk& disk, const std::string& wanted);

// Why no job writes into `partition` when it runs past the end of the disk (its map gives
// blocks the disk does not hold), or empty when the disk holds it whole.
std::string cutShortText(const HardDiskPartition& partition);

}  // namespace tovix
