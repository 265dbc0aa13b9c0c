// A loop device over a file, for the tests of disks on block devices: set up where the tests run
// as root and losetup works, detached when it goes. Where it cannot be, path() is empty and
// why() says why, for the test to skip with.
#pragma once

#include <string>

namespace tovix::testing {

class LoopDevice {
 public:
  enum class Access { ReadOnly, ReadWrite };

  // With `partitions`, the kernel is asked to show the partitions of the file's partition
  // table as devices of their own (PATHp1 ...), where it does.
  LoopDevice(const std::string& file, Access access, bool partitions = false);
  ~LoopDevice();
  LoopDevice(const LoopDevice&) = delete;
  LoopDevice& operator=(const LoopDevice&) = delete;

  const std::string& path() const { return path_; }
  const std::string& why() const { return why_; }

 private:
  std::string path_;
  std::string why_;
};

}  // namespace tovix::testing
