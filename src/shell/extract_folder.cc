/*
 * Opens the folder an extract writes in and keeps its descriptor for the files made in it. A
 * missing path becomes a temporary folder in its parent, with slot_ held until publish or the
 * destructor settles it; otherwise the path is opened directly. A subfolder is made through its
 * parent's descriptor and shares its unseen state but has no slot, so the top folder decides for
 * the whole tree. On failure fd_ stays negative and reason_ says why.
 */
#include "shell/extract_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/file_lock.h"
#include "base/path_names.h"
#include "base/replaced_file.h"
#include "base/temp_files.h"

namespace tovix {

ExtractFolder::ExtractFolder(const std::string& path) : path_(path) {
  // "out/" becomes "out", so that name_ is not empty and lstat sees a link itself; "/" stays.
  std::string trimmed = path;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
  struct stat there {};
  // With lstat a dangling link counts as there, so it is not replaced by a new folder.
  const bool missing = ::lstat(trimmed.c_str(), &there) != 0 && errno == ENOENT;
  name_ = nameOf(trimmed);
  if (missing && !name_.empty() && name_ != "." && name_ != "..") {
    // An error here is dropped, as the direct attempt below meets it again and reports it.
    int ignored = 0;
    const std::string parentPath = directoryOf(trimmed);
    makeFolders(parentPath, ignored);
    const int parent = openFolder(parentPath);
    if (parent >= 0) {
      removeStaleTempFiles(parent);  // of a run killed while it extracted here
      fd_ = makeTempFolder(parent, ".tovix-extract-", slot_);
      ::close(parent);
      if (fd_ >= 0) {
        unseen_ = true;
        return;
      }
    }
  }
  int refused = 0;
  const bool made = makeFolders(path, refused);
  fd_ = openFolder(path);
  if (fd_ < 0) reason_ = std::strerror(made ? errno : refused);
}

ExtractFolder::ExtractFolder(const ExtractFolder& parent, const std::string& name)
    : path_(parent.pathOf(name)), unseen_(parent.unseen()) {
  if (parent.fd() < 0) {
    reason_ = parent.reason();
    return;
  }
  const bool made = ::mkdirat(parent.fd(), name.c_str(), 0777) == 0 || errno == EEXIST;
  // Kept now, because openat may overwrite errno.
  const int madeError = errno;
  // O_NOFOLLOW with O_DIRECTORY: a link of the name is refused, not taken to where it points.
  fd_ = ::openat(parent.fd(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd_ >= 0) return;
  const int openError = errno;
  struct stat there {};
  const bool link = ::fstatat(parent.fd(), name.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(there.st_mode);
  if (link) {
    reason_ = "it is a link, which an extract does not follow";
  } else {
    reason_ = std::strerror(made ? openError : madeError);
  }
}

bool ExtractFolder::publish() {
  if (slot_ < 0) return true;
  const int error = publishTempFolder(slot_, name_);
  // Cleared even on failure, so the destructor does not drop the slot a second time.
  slot_ = -1;
  if (fd_ >= 0) unlockFile(fd_);
  if (error == 0) return true;
  reason_ = error == EEXIST ? "a file or folder of that name was made meanwhile; nothing was extracted"
                            : std::strerror(error);
  return false;
}

ExtractFolder::~ExtractFolder() {
  // A folder never published goes with what it holds.
  if (slot_ >= 0) dropTempFolder(slot_);
  if (fd_ >= 0) ::close(fd_);
}

std::string ExtractFolder::pathOf(const std::string& name) const {
  return !path_.empty() && path_.back() == '/' ? path_ + name : path_ + "/" + name;
}

}  // namespace tovix
