// What is wrong with a hard disk, a partition, a volume or a file, as a value: a code for a
// caller that says it in its own way, and the same in words, naming the partition, volume or
// file. Nothing on a hard disk throws or prints.
#pragma once

#include <string>

namespace tovix {

enum class DiskFault {
  None,
  ReadFailed,          // a block did not read
  NotHardDisk,         // neither partition check words nor an S900 hard-disk map at the start
  ShortImage,          // partitions declared that the image does not hold
  NoPartitionTable,    // partition A has no table, or one that cannot be: partitions followed by their headers
  TableDisagrees,      // the table and a header give a partition different sizes
  MissingPartition,    // no partition header where the table puts one
  BadChecksum,         // a partition header whose checksum is not its own
  BadPartitionSize,    // too small for its header, or larger than its map
  PastEnd,             // a partition or disk that runs past the end of the image; read as far as it goes
  UnknownVolumeType,
  DirectoryOutside,    // a volume's directory block outside its partition, or in its header
  DirectoryPastMap,    // the map sends a directory on to a block outside the partition
  DirectoryPastImage,  // a directory block inside the partition but past the end of the image
  DirectoryShort,      // the map ends a two-block directory at its first block, or marks it free
  CdInformation,       // a CD information count that its blocks cannot hold
  ChainLoops,          // a file's chain comes back to a block it passed
  ChainLeaves,         // a file's chain leaves its partition or runs into the header
  ChainBroken,         // a file's chain runs into a free, bad or system block
  ChainShort,          // a file's chain ends before the file does
  ChainPastImage,      // a file block inside the partition but past the end of the image
  CrossLinked,         // a block that two files, or a file and a directory, both take
  BadMapEntry,         // a map entry that is neither a mark nor a block of its partition, a header block not
                       // marked, or a directory block marked free
  MapCopyDiffers,      // an S900 disk's copy of its first map entries, in block 0, is not the map
  UnusedBlocks,        // blocks marked used that no file or directory holds: room lost, no file harmed
};

struct DiskProblem {
  DiskFault fault = DiskFault::None;
  std::string reason;

  bool ok() const { return fault == DiskFault::None; }
};

}  // namespace tovix
