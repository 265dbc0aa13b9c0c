/*
 * Collects output in a temporary file that finish() renames over the target, so an existing
 * regular file keeps its contents until the new one is complete. Where no temporary can be made,
 * the target is written directly.
 */
#include "transfer/pc_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/file_paths.h"

namespace tovix {

PcFile::PcFile(const std::string& path) : target_(resolvedPath(path)) {
  struct stat info {};
  const bool exists = ::stat(target_.c_str(), &info) == 0;
  if (!exists || S_ISREG(info.st_mode)) {
    // Made in the target's own folder because rename() cannot cross file systems.
    std::string temp = directoryOf(target_) + "/.tovix-export-XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd >= 0) {
      ::fchmod(fd, exists ? info.st_mode & 07777 : newFileMode());
      file_ = ::fdopen(fd, "wb");
      if (file_ == nullptr) {
        ::close(fd);
        ::unlink(temp.c_str());
      } else {
        temp_ = temp;
        return;
      }
    }
  }
  // A device, a pipe, or a folder where no file can be made beside it: written in place.
  file_ = std::fopen(target_.c_str(), "wb");
}

PcFile::~PcFile() {
  // finish() clears file_, so an open file here means the output was abandoned.
  if (file_ != nullptr) {
    std::fclose(file_);
    discard();
  }
}

void PcFile::drain() {
  std::fwrite(pending_.data(), 1, pending_.size(), file_);
  pending_.clear();
}

void PcFile::discard() {
  // An empty temp_ means the target was opened in place, and it is left there.
  if (!temp_.empty()) ::unlink(temp_.c_str());
}

bool PcFile::finish() {
  drain();
  // The stream's error flag stays set, so this covers earlier drains too.
  const bool written = std::ferror(file_) == 0;
  const bool closed = std::fclose(file_) == 0;
  file_ = nullptr;
  if (!written || !closed || (!temp_.empty() && ::rename(temp_.c_str(), target_.c_str()) != 0)) {
    discard();
    return false;
  }
  return true;
}

}  // namespace tovix
