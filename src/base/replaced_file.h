// A file replaced whole: the new version is written under a temporary name beside the old one
// and renamed over it only when it is complete, so a copy that fails leaves the old file (or
// none) exactly as it was. The image and the export both go through it.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tovix {

// The folder that holds `path` ("." for a bare name).
std::string directoryOf(const std::string& path);

// Whether the two paths name one file (through links, too); of a path that names nothing yet,
// whether the other is the same path.
bool namesOneFile(const std::string& a, const std::string& b);

class ReplacedFile {
 public:
  enum class Fallback { None, InPlace };

  // `path` with links followed is the file replaced; it keeps its permission bits, and its owner
  // and group as far as the caller may give them away (the superuser always); a new one gets
  // 0666 less the umask. A file the caller may not write is left alone (not created, errno of
  // the refusal). With Fallback::InPlace a device or a pipe is written directly, and so is a
  // file in a folder where no file can be made beside it: that one keeps its old bytes until the
  // commit, which writes the whole copy over them.
  // The temporary file's name begins with `tempPrefix` (".tovix-image-", say); a run stopped by
  // a signal removes it (base/temp_files.h).
  ReplacedFile(const std::string& path, const char* tempPrefix, Fallback fallback);
  // A file the caller holds open, emptied and written in place from its start; it stays open.
  explicit ReplacedFile(int descriptor);
  ~ReplacedFile();
  ReplacedFile(const ReplacedFile&) = delete;
  ReplacedFile& operator=(const ReplacedFile&) = delete;

  bool created() const { return fd_ >= 0; }
  // errno of the first step that failed.
  int error() const { return error_; }

  void put(std::uint8_t byte) {
    pending_.push_back(byte);
    if (pending_.size() >= kPending && !deferred_) drain();
  }
  void put(std::span<const std::uint8_t> bytes);
  // Of a file written in pieces, not in order: `bytes` at offset `at`, and bytes `at` to
  // `at + count` of the open file `from` at the same offset. False once a write has failed.
  bool putAt(std::span<const std::uint8_t> bytes, off_t at);
  bool copyAt(int from, off_t at, std::size_t count);
  // A descriptor of the file being written, of the caller's: after the commit it reads the
  // file now in place. -1 with errno set when there is none.
  int duplicate() const;
  // Writes what is pending, syncs the data when `sync` (old file or new, never a torn one),
  // closes and renames. False when any step failed: nothing is left behind then.
  bool commit(bool sync);

 private:
  static constexpr std::size_t kPending = 64 * 1024;

  void drain();
  bool writeAll(std::span<const std::uint8_t> bytes);
  void discard();

  std::string target_;  // where the file goes
  int slot_ = -1;       // the temporary file it is written in, when not directly
  int fd_ = -1;
  bool held_ = false;  // the caller's descriptor, which is not closed
  bool deferred_ = false;  // an existing file written in place: every byte waits for the commit
  int error_ = 0;
  std::vector<std::uint8_t> pending_;
};

}  // namespace tovix
