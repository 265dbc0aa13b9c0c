// The whole disk a partition's block device belongs to, as the kernel's sysfs tells it: a run on
// /dev/sdb1 locks /dev/sdb too, so that it and a run on the whole disk (at an offset, or on all
// of it) hold each other off.
#pragma once

#include <sys/types.h>

#include <string>

namespace tovix {

struct WholeDisk {
  std::string node;  // "/dev/sdb"; empty when the device is no partition, or its disk is not found
  dev_t device = 0;  // the number the node must carry
};

// Of the block device numbered `partition`: its disk, from `sys`/dev/block/MAJ:MIN/partition and
// the disk's dev and uevent files, its node in `dev`. Only small regular files of sysfs are read; nothing
// is opened that could wait.
WholeDisk wholeDiskOf(dev_t partition, const std::string& sys = "/sys", const std::string& dev = "/dev");

// The disk's node, opened for reading without waiting: only a block device of that number (not a
// link to one), and nothing else is opened at all; -1 otherwise.
int openWholeDisk(const WholeDisk& disk);

}  // namespace tovix
