// The system calls through which a floppy drive of the PC is driven on Linux: the block device
// /dev/fdN, its geometry, format and state ioctls, and positioned reads and writes. The drive
// logic sits on this interface so that it can run against a simulated device as well.
#pragma once

#include <sys/types.h>

#include <string>

namespace tovix {

class FloppyDevice {
 public:
  virtual ~FloppyDevice() = default;
  // Each returns what the system call returns, with -errno in place of -1.
  virtual int open(const std::string& path, int flags) = 0;
  virtual int close(int fd) = 0;
  virtual int ioctl(int fd, unsigned long request, void* argument) = 0;
  virtual ssize_t pread(int fd, void* data, size_t bytes, off_t offset) = 0;
  virtual ssize_t pwrite(int fd, const void* data, size_t bytes, off_t offset) = 0;
  virtual int fsync(int fd) = 0;
  virtual int flock(int fd, int operation) = 0;
};

// The real system calls.
class LinuxFloppyDevice : public FloppyDevice {
 public:
  int open(const std::string& path, int flags) override;
  int close(int fd) override;
  int ioctl(int fd, unsigned long request, void* argument) override;
  ssize_t pread(int fd, void* data, size_t bytes, off_t offset) override;
  ssize_t pwrite(int fd, const void* data, size_t bytes, off_t offset) override;
  int fsync(int fd) override;
  int flock(int fd, int operation) override;
};

}  // namespace tovix
