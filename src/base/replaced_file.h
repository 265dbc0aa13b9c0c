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

// The folder that holds `path` ("." for a bare name), and the name in it (empty for a path
// that ends in "/").
std::string directoryOf(const std::string& path);
std::string nameOf(const std::string& path);
// A descriptor of the folder `path` (links on the way followed), for files to be made in it by
// name: a folder that may be searched but not read still takes them. -1 with errno set.
int openFolder(const std::string& path);

// Whether the two paths name one file (through links, too); of a path that names nothing yet,
// whether the other is the same path.
bool namesOneFile(const std::string& a, const std::string& b);

// error() of a file that is there but is no regular file (a pipe, a device, a socket): it is
// refused, never opened, so that nothing waits on it.
constexpr int kNotRegularFile = -1;
// An errno, or kNotRegularFile, as a text.
std::string errorText(int error);
// Why a file of `mode` is not taken: "a FIFO (named pipe), not a regular file", say.
std::string notRegularText(mode_t mode);

class ReplacedFile {
 public:
  enum class Fallback { None, InPlace };
  // What becomes of a link where the file goes: the image is replaced where its link points (its
  // other names are symbolic links); a PC file's link is replaced by the file, as a link itself.
  enum class Links { Followed, Replaced };

  // The folders on the way of `path` are followed; the file it names (see Links) is replaced.
  // An existing file keeps its permission bits, and its owner and group as far as the caller may
  // give them away (the superuser always); a new one gets 0666 less the umask. A file the caller
  // may not write is left alone (not created, errno of the refusal), and so is anything that is
  // no regular file (kNotRegularFile; EISDIR for a folder). With Fallback::InPlace a file in a
  // folder where no file can be made beside it is written directly: it keeps its old bytes until
  // the commit, which writes the whole copy over them.
  // The temporary file's name begins with `tempPrefix` (".tovix-image-", say); a run stopped by
  // a signal removes it, and a later run that of a run killed (base/temp_files.h).
  ReplacedFile(const std::string& path, const char* tempPrefix, Fallback fallback, Links links = Links::Followed);
  // The file `name` in the open folder `folder`, which stays the caller's; no link is followed.
  // Without `replace` a file that is there by the commit is kept (EEXIST), however briefly.
  ReplacedFile(int folder, const std::string& name, const char* tempPrefix, bool replace);
  // A new file `name` in the open folder `folder`, made under that name at once: the folder is a
  // temporary one of this run's (makeTempFolder), which nobody sees until it is renamed. A file
  // that is there is kept (EEXIST); one not committed is removed.
  struct InNewFolder {};
  ReplacedFile(int folder, const std::string& name, InNewFolder);
  // A file the caller holds open, written in place from its start and cut at the commit to
  // what was written; it stays open. A copy not committed leaves in it what it wrote.
  explicit ReplacedFile(int descriptor);
  ~ReplacedFile();
  ReplacedFile(const ReplacedFile&) = delete;
  ReplacedFile& operator=(const ReplacedFile&) = delete;

  bool created() const { return fd_ >= 0; }
  // errno of the first step that failed, or kNotRegularFile; and that as a text.
  int error() const { return error_; }
  std::string reason() const;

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

  void start(const char* tempPrefix, Fallback fallback);
  void drain();
  bool writeAll(std::span<const std::uint8_t> bytes);
  void discard();

  int folder_ = -1;  // where the file goes, and under what name
  bool ownFolder_ = false;
  std::string name_;
  bool replace_ = true;
  int slot_ = -1;       // the temporary file it is written in, when not directly
  int fd_ = -1;
  bool held_ = false;  // the caller's descriptor, which is not closed
  bool deferred_ = false;  // an existing file written in place: every byte waits for the commit
  bool direct_ = false;    // made under its own name in a folder of the run's
  off_t furthest_ = 0;     // the end of the furthest piece written at an offset of its own
  off_t heldAt_ = 0;       // where the next byte goes in the caller's file
  int error_ = 0;
  mode_t refused_ = 0;  // of a file that is no regular file
  std::vector<std::uint8_t> pending_;
};

}  // namespace tovix
