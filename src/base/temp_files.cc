#include "base/temp_files.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

namespace tovix {
namespace {

constexpr std::array<int, 3> kStopSignals{SIGINT, SIGTERM, SIGHUP};

// A run holds at most the new image and one PC file at a time.
struct Slot {
  volatile sig_atomic_t used = 0;
  char path[4096] = {};
};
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
    if (slot.used != 0) ::unlink(slot.path);
  }
  // Dies of the signal, as without the handler: it is delivered once the handler returns.
  ::signal(sig, SIG_DFL);
  ::raise(sig);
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

int makeTempFile(std::string& pattern, int& slot) {
  const StopsHeld held;
  for (std::size_t k = 0; k < slots.size(); ++k) {
    Slot& free = slots[k];
    if (free.used != 0) continue;
    if (pattern.size() >= sizeof free.path) {
      errno = ENAMETOOLONG;
      return -1;
    }
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) return -1;
    std::memcpy(free.path, pattern.c_str(), pattern.size() + 1);
    free.used = 1;
    slot = static_cast<int>(k);
    return fd;
  }
  errno = EMFILE;
  return -1;
}

int publishTempFile(int slot, const std::string& target) {
  const StopsHeld held;
  Slot& taken = slots.at(static_cast<std::size_t>(slot));
  const int error = ::rename(taken.path, target.c_str()) == 0 ? 0 : errno;
  if (error != 0) ::unlink(taken.path);
  taken.used = 0;
  return error;
}

void dropTempFile(int slot) {
  const StopsHeld held;
  Slot& taken = slots.at(static_cast<std::size_t>(slot));
  ::unlink(taken.path);
  taken.used = 0;
}

}  // namespace tovix
