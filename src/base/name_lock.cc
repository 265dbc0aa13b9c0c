#include "base/name_lock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>

#include "base/file_lock.h"
#include "base/replaced_file.h"

namespace tovix {
namespace {

// FNV-1a: names of any length give lock names of one length. Two names that hash alike wait for
// each other, which costs time and nothing else.
std::string lockNameOf(const std::string& name) {
  std::uint64_t hash = 0xCBF29CE484222325ull;
  for (const char c : name) hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001B3ull;
  char text[32];
  std::snprintf(text, sizeof text, ".tovix-new-%016llx", static_cast<unsigned long long>(hash));
  return text;
}

}  // namespace

int NameLock::take(const std::string& path, bool wait) {
  release();
  const std::string name = nameOf(path);
  if (name.empty()) return EISDIR;
  const int folder = openFolder(directoryOf(path));
  if (folder < 0) return errno;
  const std::string lockName = lockNameOf(name);
  for (;;) {
    // Open for writing: some file systems lock only such a file exclusively.
    const int fd = ::openat(folder, lockName.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    int error = fd < 0 ? errno : 0;
    if (error == 0) {
      while ((error = lockFile(fd, true, wait)) == EINTR) {
      }
    }
    // The run before may have removed the file while this one waited on it: the lock then holds
    // a file that no other run finds, and the name is locked again.
    struct stat held {};
    struct stat named {};
    if (error == 0 && ::fstat(fd, &held) == 0 &&
        ::fstatat(folder, lockName.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && held.st_dev == named.st_dev &&
        held.st_ino == named.st_ino) {
      folder_ = folder;
      name_ = lockName;
      fd_ = fd;
      return 0;
    }
    if (fd >= 0) ::close(fd);
    if (error != 0) {
      ::close(folder);
      return error;
    }
  }
}

void NameLock::release() {
  if (fd_ < 0) return;
  // Removed while held: a run that waits on it finds its name gone and locks the name again.
  ::unlinkat(folder_, name_.c_str(), 0);
  ::close(fd_);
  ::close(folder_);
  fd_ = -1;
  folder_ = -1;
}

}  // namespace tovix
