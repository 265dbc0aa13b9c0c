#include "base/temp_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "base/file_lock.h"

namespace tovix {
namespace {

constexpr std::array<int, 3> kStopSignals{SIGINT, SIGTERM, SIGHUP};
// Every temporary name begins so; a name lock (base/name_lock.h) is ".tovix-new-" and a hash.
constexpr char kTempStart[] = ".tovix-";
constexpr char kNameLockStart[] = ".tovix-new-";

// A run holds at most the new image, one PC file, the log and the folder of an extract at a time.
struct Slot {
  volatile sig_atomic_t used = 0;
  int folder = -1;  // a descriptor of the slot's own
  char name[256] = {};
  bool isFolder = false;  // a folder, removed with what it holds
};

// The folders an extract makes go three deep at most (a disk's partition, then its volume).
constexpr int kDeepestTree = 6;

// Removes the folder `name` in `parent` with everything in it, as far as kDeepestTree, with
// calls that a signal handler may make. What cannot be removed stays.
void removeTree(int parent, const char* name, int depth) {
  const int d = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (d < 0) return;
#ifdef __linux__
  // The names are read a buffer at a time and removed, then read again from the start until
  // none is left that could be removed.
  alignas(8) char buffer[4096];
  for (bool removed = true; removed;) {
    removed = false;
    if (::lseek(d, 0, SEEK_SET) != 0) break;
    for (;;) {
      const long got = ::syscall(SYS_getdents64, d, buffer, sizeof buffer);
      if (got <= 0) break;
      for (long at = 0; at < got;) {
        unsigned short length = 0;  // d_reclen, after d_ino and d_off
        std::memcpy(&length, buffer + at + 16, sizeof length);
        const unsigned char type = static_cast<unsigned char>(buffer[at + 18]);
        const char* entry = buffer + at + 19;
        at += length == 0 ? got : length;
        if (std::strcmp(entry, ".") == 0 || std::strcmp(entry, "..") == 0) continue;
        // A file system that does not say the type of an entry says it of a folder's unlink.
        bool folder = type == DT_DIR;
        if (!folder) {
          if (::unlinkat(d, entry, 0) == 0) {
            removed = true;
            continue;
          }
          folder = errno == EISDIR;
          if (!folder) continue;
        }
        if (depth < kDeepestTree) removeTree(d, entry, depth + 1);
        if (::unlinkat(d, entry, AT_REMOVEDIR) == 0) removed = true;
      }
    }
  }
#else
  // No signal stops a run in the browser.
  if (DIR* entries = ::fdopendir(::dup(d))) {
    while (const struct dirent* entry = ::readdir(entries)) {
      if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
      if (entry->d_type == DT_DIR && depth < kDeepestTree) removeTree(d, entry->d_name, depth + 1);
      ::unlinkat(d, entry->d_name, entry->d_type == DT_DIR ? AT_REMOVEDIR : 0);
    }
    ::closedir(entries);
  }
#endif
  ::close(d);
  ::unlinkat(parent, name, AT_REMOVEDIR);
}
std::array<Slot, 4> slots;

sigset_t stopSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (const int sig : kStopSignals) sigaddset(&set, sig);
  return set;
}

// Holds the stop signals back while the slots change: one that comes meanwhile is delivered at
// the end, and finds the slots whole.
class StopsHeld {
 public:
  StopsHeld() {
    const sigset_t set = stopSignals();
    pthread_sigmask(SIG_BLOCK, &set, &old_);
  }
  ~StopsHeld() { pthread_sigmask(SIG_SETMASK, &old_, nullptr); }
  StopsHeld(const StopsHeld&) = delete;
  StopsHeld& operator=(const StopsHeld&) = delete;

 private:
  sigset_t old_;
};

extern "C" void onStop(int sig) {
  for (const Slot& slot : slots) {
    if (slot.used == 0) continue;
    if (slot.isFolder) {
      removeTree(slot.folder, slot.name, 0);
    } else {
      ::unlinkat(slot.folder, slot.name, 0);
    }
  }
  // Dies of the signal, as without the handler: it is delivered once the handler returns.
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

void release(Slot& slot) {
  ::close(slot.folder);
  slot.folder = -1;
  slot.used = 0;
  slot.isFolder = false;
}

// The six characters that make a name unique among this process's: its slot, the time and the
// attempt, mixed.
void uniqueTail(char* out, std::size_t slot, unsigned attempt) {
  struct timespec now {};
  ::clock_gettime(CLOCK_REALTIME, &now);
  std::uint64_t mix = static_cast<std::uint64_t>(now.tv_nsec) ^ (static_cast<std::uint64_t>(now.tv_sec) << 30);
  mix = (mix ^ (slot << 7) ^ (static_cast<std::uint64_t>(attempt) << 13)) * 0x9E3779B97F4A7C15ull;
  static constexpr char kChars[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  for (int i = 0; i < 6; ++i) {
    out[i] = kChars[(mix >> (58 - 6 * i)) % 36];
  }
  out[6] = '\0';
}

// Renames without replacing: atomically where the kernel and the file system can, else by a
// second link, else (a file system with neither) after a look, which a file made in between
// can still lose to.
int renameKeeping(int folder, const char* from, const char* to) {
#ifdef __linux__
  if (::renameat2(folder, from, folder, to, RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return errno;
#endif
  if (::linkat(folder, from, folder, to, 0) == 0) {
    ::unlinkat(folder, from, 0);
    return 0;
  }
  if (errno == EEXIST) return EEXIST;
  struct stat there {};
  if (::fstatat(folder, to, &there, AT_SYMLINK_NOFOLLOW) == 0) return EEXIST;
  return ::renameat(folder, from, folder, to) == 0 ? 0 : errno;
}

// Renames over `to`. Where a regular file or a link is there, the two names are swapped and the
// old file then removed under the temporary name: a rename over a file makes some file systems
// (ext4) write the new file's data out at once, a swap does not. At every moment `to` names the
// old file or the new one, whole, and a stop between the two leaves the old one under the
// temporary name, which the stop removes as it would the new one.
int renameReplacing(int folder, const char* from, const char* to) {
#ifdef __linux__
  struct stat there {};
  if (::fstatat(folder, to, &there, AT_SYMLINK_NOFOLLOW) == 0 && (S_ISREG(there.st_mode) || S_ISLNK(there.st_mode)) &&
      ::renameat2(folder, from, folder, to, RENAME_EXCHANGE) == 0) {
    // What was swapped out must be what was looked at: a folder put there meanwhile goes back.
    struct stat out {};
    if (::fstatat(folder, from, &out, AT_SYMLINK_NOFOLLOW) == 0 && (S_ISREG(out.st_mode) || S_ISLNK(out.st_mode))) {
      ::unlinkat(folder, from, 0);
      return 0;
    }
    if (::renameat2(folder, from, folder, to, RENAME_EXCHANGE) != 0) return errno;
  }
#endif
  return ::renameat(folder, from, folder, to) == 0 ? 0 : errno;
}

// The process id in a temporary name (".tovix-WORD-PID-XXXXXX"), or 0.
pid_t ownerOf(const char* name) {
  const char* word = name + sizeof kTempStart - 1;
  const char* dash = std::strchr(word, '-');
  if (dash == nullptr || dash == word) return 0;
  char* end = nullptr;
  const long pid = std::strtol(dash + 1, &end, 10);
  if (end == dash + 1 || *end != '-' || pid <= 0) return 0;
  return static_cast<pid_t>(pid);
}

bool runGone(pid_t pid) { return pid != ::getpid() && ::kill(pid, 0) != 0 && errno == ESRCH; }

// Removes `name` when no one holds its lock (its run is gone): the lock is taken first, and
// the name must still be that file.
void removeUnheld(int folder, const char* name) {
  const int fd = ::openat(folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return;
  struct stat held {};
  struct stat named {};
  if (::fstat(fd, &held) == 0 && (S_ISREG(held.st_mode) || S_ISDIR(held.st_mode)) && lockFile(fd, true, false) == 0 &&
      ::fstatat(folder, name, &named, AT_SYMLINK_NOFOLLOW) == 0 && held.st_dev == named.st_dev &&
      held.st_ino == named.st_ino) {
    if (S_ISDIR(held.st_mode)) {
      removeTree(folder, name, 0);
    } else {
      ::unlinkat(folder, name, 0);
    }
  }
  ::close(fd);
}

}  // namespace

void removeTempFilesOnStop() {
  struct sigaction action {};
  action.sa_handler = onStop;
  action.sa_mask = stopSignals();
  for (const int sig : kStopSignals) {
    struct sigaction old {};
    if (::sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    ::sigaction(sig, &action, nullptr);
  }
}

namespace {

// A new file or folder in `folder`, named and registered as makeTempFile says.
int makeTemp(int folder, const char* prefix, int& slot, bool isFolder) {
  const StopsHeld held;
  for (std::size_t k = 0; k < slots.size(); ++k) {
    Slot& free = slots[k];
    if (free.used != 0) continue;
    const int head = std::snprintf(free.name, sizeof free.name, "%s%ld-", prefix, static_cast<long>(::getpid()));
    if (head < 0 || static_cast<std::size_t>(head) + 7 > sizeof free.name) {
      errno = ENAMETOOLONG;
      return -1;
    }
    free.folder = ::fcntl(folder, F_DUPFD_CLOEXEC, 0);
    if (free.folder < 0) return -1;
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
      uniqueTail(free.name + head, k, attempt);
      int fd = -1;
      if (isFolder) {
        if (::mkdirat(folder, free.name, 0777) != 0) {
          if (errno == EEXIST) continue;
          break;
        }
        fd = ::openat(folder, free.name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
          const int error = errno;
          ::unlinkat(folder, free.name, AT_REMOVEDIR);
          errno = error;
          break;
        }
      } else {
        fd = ::openat(folder, free.name, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno == EEXIST) continue;
        if (fd < 0) break;
      }
      // A file system without locks leaves the file to its process id alone.
      (void)lockFile(fd, true, false);
      free.isFolder = isFolder;
      free.used = 1;
      slot = static_cast<int>(k);
      return fd;
    }
    const int error = errno;
    ::close(free.folder);
    free.folder = -1;
    errno = error;
    return -1;
  }
  errno = EMFILE;
  return -1;
}

}  // namespace

int makeTempFile(int folder, const char* prefix, int& slot) { return makeTemp(folder, prefix, slot, false); }

int makeTempFolder(int folder, const char* prefix, int& slot) { return makeTemp(folder, prefix, slot, true); }

void dropTempFolder(int slot) {
  const StopsHeld held;
  Slot& taken = slots.at(static_cast<std::size_t>(slot));
  removeTree(taken.folder, taken.name, 0);
  release(taken);
}

int publishTempFolder(int slot, const std::string& name) {
  const StopsHeld held;
  Slot& taken = slots.at(static_cast<std::size_t>(slot));
  const int error = renameKeeping(taken.folder, taken.name, name.c_str());
  if (error != 0) removeTree(taken.folder, taken.name, 0);
  release(taken);
  return error;
}

int publishTempFile(int slot, const std::string& name, bool replace) {
  const StopsHeld held;
  Slot& taken = slots.at(static_cast<std::size_t>(slot));
  int error = 0;
  if (replace) {
    error = renameReplacing(taken.folder, taken.name, name.c_str());
  } else {
    error = renameKeeping(taken.folder, taken.name, name.c_str());
  }
  if (error != 0) ::unlinkat(taken.folder, taken.name, 0);
  release(taken);
  return error;
}

void dropTempFile(int slot) {
  const StopsHeld held;
  Slot& taken = slots.at(static_cast<std::size_t>(slot));
  ::unlinkat(taken.folder, taken.name, 0);
  release(taken);
}

void removeStaleTempFiles(int folder) {
  const int listed = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listed < 0) return;  // a folder that may be searched but not read
  DIR* entries = ::fdopendir(listed);
  if (entries == nullptr) {
    ::close(listed);
    return;
  }
  while (const struct dirent* entry = ::readdir(entries)) {
    const char* name = entry->d_name;
    if (std::strncmp(name, kTempStart, sizeof kTempStart - 1) != 0) continue;
    const bool nameLock = std::strncmp(name, kNameLockStart, sizeof kNameLockStart - 1) == 0;
    const pid_t owner = nameLock ? 0 : ownerOf(name);
    // A name of an older run, which says no owner, is left alone.
    if (nameLock || (owner != 0 && runGone(owner))) removeUnheld(folder, name);
  }
  ::closedir(entries);
}

}  // namespace tovix
