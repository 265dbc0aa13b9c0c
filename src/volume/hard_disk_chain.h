// A file's chain of blocks through its partition's map, every link checked before it is
// followed: a chain that comes back to a block it passed, leaves the partition, runs into a
// free, bad or system block or ends before the file does is a problem naming the file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "volume/hard_disk.h"
#include "volume/hard_disk_directory.h"

namespace tovix {

struct FileChain {
  std::vector<std::uint16_t> blocks;  // the blocks the file's bytes take, in order
  // The chain goes on past them (a multi on a CD takes a block more than its bytes need).
  bool continues = false;
  DiskProblem problem;
};

// The blocks a file of `length` bytes takes: at least one.
int blocksForLength(std::int32_t length);

// The chain of `file`, a record of `volume` in `partition`.
FileChain followChain(const HardDiskPartition& partition, const HardDiskVolume& volume, const DirectoryRecord& file);

// The first `length` bytes along `chain` into `bytes`; the partition's problem when a block does not read.
DiskProblem readChain(NumberedBlocks& disk, const HardDiskPartition& partition, const FileChain& chain,
                      std::int32_t length, std::vector<std::uint8_t>& bytes);

}  // namespace tovix
