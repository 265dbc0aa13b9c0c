/*
 * Passes each call to the system call of the same name and folds errno into the result, so that a
 * caller learns of a failure and its cause from one value.
 */
#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

#include "floppy/floppy_device.h"

namespace tovix {
namespace {

// A failure with ENOENT, which is 2, becomes -2; zero and byte counts pass unchanged. An
// interrupted call comes back as -EINTR, and repeating it is left to the caller.
template <typename Result>
Result orErrno(Result result) {
  return result < 0 ? static_cast<Result>(-errno) : result;
}

}  // namespace

int LinuxFloppyDevice::open(const std::string& path, int flags) { return orErrno(::open(path.c_str(), flags)); }
int LinuxFloppyDevice::close(int fd) { return orErrno(::close(fd)); }
int LinuxFloppyDevice::ioctl(int fd, unsigned long request, void* argument) {
  return orErrno(::ioctl(fd, request, argument));
}
ssize_t LinuxFloppyDevice::pread(int fd, void* data, size_t bytes, off_t offset) {
  return orErrno(::pread(fd, data, bytes, offset));
}
ssize_t LinuxFloppyDevice::pwrite(int fd, const void* data, size_t bytes, off_t offset) {
  return orErrno(::pwrite(fd, data, bytes, offset));
}
int LinuxFloppyDevice::fsync(int fd) { return orErrno(::fsync(fd)); }
int LinuxFloppyDevice::flock(int fd, int operation) { return orErrno(::flock(fd, operation)); }

}  // namespace tovix
