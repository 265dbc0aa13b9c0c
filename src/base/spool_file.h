// Bytes a run sets aside to read back later, in a temporary file that has no name: what a job
// holds between reading its inputs and writing them need not all stay in memory. The file is
// made at the first put, in the system's temporary folder, and goes with the object; a run that
// is stopped or killed leaves nothing behind, as the file is never named.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <string>

namespace tovix {

class SpoolFile {
 public:
  SpoolFile() = default;
  ~SpoolFile();
  SpoolFile(const SpoolFile&) = delete;
  SpoolFile& operator=(const SpoolFile&) = delete;

  // Appends `bytes`; their place, or none when the file cannot be made or written (why() says
  // why, and every later put fails too).
  std::optional<std::uint64_t> put(std::span<const std::byte> bytes);
  // The bytes put at `at`: false when they cannot be read back whole.
  bool get(std::uint64_t at, std::span<std::byte> bytes) const;
  const std::string& why() const { return why_; }

 private:
  std::FILE* file_ = nullptr;
  std::uint64_t end_ = 0;
  std::string why_;
};

}  // namespace tovix
