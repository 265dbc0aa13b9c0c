// The PC file an export writes. A plain file is written beside its place under a temporary
// name and put in place only when the copy is complete, so a copy that fails leaves the file
// of that name as it was (or none). A device or a pipe named as the file is written directly.
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

namespace tovix {

class PcFile {
 public:
  explicit PcFile(const std::string& path);
  ~PcFile();
  PcFile(const PcFile&) = delete;
  PcFile& operator=(const PcFile&) = delete;

  bool created() const { return file_ != nullptr; }
  void put(std::uint8_t byte) {
    pending_.push_back(byte);
    if (pending_.size() >= kPending) drain();
  }
  void put(std::span<const std::uint8_t> bytes) {
    pending_.insert(pending_.end(), bytes.begin(), bytes.end());
    if (pending_.size() >= kPending) drain();
  }
  // Closes the file and puts it in place; false when any write failed (nothing is left then).
  bool finish();

 private:
  static constexpr std::size_t kPending = 64 * 1024;

  void drain();
  void discard();

  std::string target_;  // where the file goes
  std::string temp_;    // where it is written, when not directly
  std::FILE* file_ = nullptr;
  std::vector<std::uint8_t> pending_;
};

}  // namespace tovix
