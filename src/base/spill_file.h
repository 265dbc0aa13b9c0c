// Bytes a job holds for a while, kept in a file of no name in the temporary folder ($TMPDIR, or
// /tmp) rather than in memory: the whole disk that a --convert reads before it may wait for its
// target. The file has no name from the start (O_TMPFILE), so that nothing is ever left of it,
// whatever stops the run. Where the folder takes no such file, nothing is made (made() false)
// and the caller holds the bytes in memory as before.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace tovix {

class SpillFile {
 public:
  SpillFile();
  ~SpillFile();
  SpillFile(const SpillFile&) = delete;
  SpillFile& operator=(const SpillFile&) = delete;

  bool made() const { return fd_ >= 0; }
  // `bytes` at offset `at`; the bytes `at` on into `out`, which must all be there. False on a
  // failed write or read (errno set), or when no file was made.
  bool write(std::size_t at, std::span<const std::uint8_t> bytes);
  bool read(std::size_t at, std::span<std::uint8_t> out) const;

 private:
  int fd_ = -1;
};

}  // namespace tovix
