#include "base/spool_file.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace tovix {
namespace {

// The whole of `bytes` written at `at` (or read there), through short counts and interrupts.
template <typename Bytes, typename Call>
bool wholeAt(Bytes bytes, std::uint64_t at, Call call) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = call(bytes.data() + done, bytes.size() - done, static_cast<off_t>(at + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

SpoolFile::~SpoolFile() {
  if (file_ != nullptr) std::fclose(file_);
}

std::optional<std::uint64_t> SpoolFile::put(std::span<const std::byte> bytes) {
  if (!why_.empty()) return std::nullopt;
  if (file_ == nullptr) {
    // tmpfile() makes the file without a name where the system can, and removes its name at
    // once where it cannot. Only its descriptor is written and read, never the stream.
    file_ = std::tmpfile();
    if (file_ == nullptr) {
      why_ = std::string("no temporary file: ") + std::strerror(errno);
      return std::nullopt;
    }
  }
  const std::uint64_t at = end_;
  const int fd = ::fileno(file_);
  errno = 0;
  if (!wholeAt(bytes, at, [fd](const std::byte* data, std::size_t n, off_t offset) { return ::pwrite(fd, data, n, offset); })) {
    why_ = std::string("the temporary file cannot be written: ") + (errno != 0 ? std::strerror(errno) : "no room");
    return std::nullopt;
  }
  end_ += bytes.size();
  return at;
}

bool SpoolFile::get(std::uint64_t at, std::span<std::byte> bytes) const {
  if (file_ == nullptr || at > end_ || bytes.size() > end_ - at) return bytes.empty();
  const int fd = ::fileno(file_);
  return wholeAt(bytes, at, [fd](std::byte* data, std::size_t n, off_t offset) { return ::pread(fd, data, n, offset); });
}

}  // namespace tovix
