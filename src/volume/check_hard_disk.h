// Whether a whole hard disk, CD image or S900 hard disk hangs together: what reading it found
// (a partition header whose check words or checksum do not hold, a partition table that
// disagrees, partitions missing), and in each partition read its map and every volume's chains
// walked together: a chain that loops, leaves the partition or ends early, a block that two
// files (or a file and a directory, of any volume of the partition) both take, a map entry that
// holds no value a map has. Blocks marked used that nothing holds are told apart, as a lesser
// finding: they waste room and harm no file, as a write cut short leaves them. On an S900 disk
// the copy of the map's first entries in block 0 is held against the map: apart on a block a
// file or directory holds it is a problem, apart elsewhere a lesser finding.
#pragma once

#include <vector>

#include "floppy/numbered_blocks.h"
#include "volume/hard_disk.h"
#include "volume/hard_disk_problem.h"

namespace tovix {

struct HardDiskCheck {
  std::vector<DiskProblem> problems;  // in the order of the disk: partitions, volumes, files
  // The lesser findings: one for each partition with blocks marked used that no file or
  // directory holds (DiskFault::UnusedBlocks), with their count, and an S900 map copy apart on
  // such blocks alone (DiskFault::MapCopyDiffers).
  std::vector<DiskProblem> unused;
  int unusedBlocks = 0;

  bool consistent() const { return problems.empty(); }
};

// `hd` as readHardDisk read it from `disk`; the directories are read from `disk` again.
HardDiskCheck checkHardDisk(NumberedBlocks& disk, const HardDisk& hd);

}  // namespace tovix
