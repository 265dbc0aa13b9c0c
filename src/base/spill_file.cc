/*
 * Moves whole spans to and from one unnamed file with positioned calls, which use no shared file
 * offset, so ranges may be written and read in any order.
 */
#include "base/spill_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace tovix {

SpillFile::SpillFile() {
#ifdef O_TMPFILE
  const char* folder = std::getenv("TMPDIR");
  // A relative or empty TMPDIR counts as unset.
  if (folder == nullptr || folder[0] != '/') folder = "/tmp";
  // With O_TMPFILE, O_EXCL keeps the file from being linked to a name later.
  fd_ = ::open(folder, O_TMPFILE | O_RDWR | O_EXCL | O_CLOEXEC, 0600);
#endif
}

SpillFile::~SpillFile() {
  if (fd_ >= 0) ::close(fd_);
}

bool SpillFile::write(std::size_t at, std::span<const std::uint8_t> bytes) {
  if (fd_ < 0) return false;
  while (!bytes.empty()) {
    const ssize_t put = ::pwrite(fd_, bytes.data(), bytes.size(), static_cast<off_t>(at));
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      // A count of zero sets no errno, so one is supplied.
      if (put == 0) errno = ENOSPC;
      return false;
    }
    bytes = bytes.subspan(static_cast<std::size_t>(put));
    at += static_cast<std::size_t>(put);
  }
  return true;
}

bool SpillFile::read(std::size_t at, std::span<std::uint8_t> out) const {
  if (fd_ < 0) return false;
  while (!out.empty()) {
    const ssize_t got = ::pread(fd_, out.data(), out.size(), static_cast<off_t>(at));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      if (got == 0) errno = EIO;  // shorter than what was written into it
      return false;
    }
    // After 4 of 10 bytes at 100, the next pass asks for 6 at 104.
    out = out.subspan(static_cast<std::size_t>(got));
    at += static_cast<std::size_t>(got);
  }
  return true;
}

}  // namespace tovix
