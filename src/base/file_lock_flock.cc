#include <sys/file.h>

#include <cerrno>

#include "base/file_lock.h"

namespace tovix {

// flock rather than fcntl locks: it holds for the open file, so every name of the file shares
// it, and closing another descriptor of the same file does not drop it.
int lockFile(int fd, bool exclusive, bool wait) {
  const int operation = (exclusive ? LOCK_EX : LOCK_SH) | (wait ? 0 : LOCK_NB);
  return ::flock(fd, operation) == 0 ? 0 : errno;
}

void unlockFile(int fd) { (void)::flock(fd, LOCK_UN); }

}  // namespace tovix
