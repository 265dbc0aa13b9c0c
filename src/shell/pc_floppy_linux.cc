/*
 * Builds the drive of a run on /dev/fd0 or /dev/fd1, with device calls either lent by the caller
 * or held inside the drive object itself.
 */
#include <cstring>

#include "floppy/floppy_drive.h"
#include "shell/pc_floppy.h"

namespace tovix {
namespace {

// The system's calls live as long as the drive that makes them.
struct SystemCalls {
  LinuxFloppyDevice calls;
};

// SystemCalls stands first among the bases because bases are built in that order: the calls exist
// before FloppyDrive is given them, and are destroyed after it.
class SystemFloppyDrive : private SystemCalls, public FloppyDrive {
 public:
  SystemFloppyDrive(std::string path, Notices notices) : FloppyDrive(calls, std::move(path), std::move(notices)) {}
};

}  // namespace

std::unique_ptr<Drive> pcFloppyDrive(int drive, FloppyDevice* calls, std::FILE* err,
                                     std::function<void(const std::string&)> waiting) {
  FloppyDrive::Notices notices;
  // The stream is kept as a bare pointer, so it must stay open while the drive may report.
  notices.refused = [err](const std::string& path, int error) {
    if (err != nullptr) std::fprintf(err, "tovix: cannot use %s (%s)\n", path.c_str(), std::strerror(error));
  };
  notices.waiting = std::move(waiting);
  std::string path = drive == 0 ? "/dev/fd0" : "/dev/fd1";
  if (calls != nullptr) return std::make_unique<FloppyDrive>(*calls, std::move(path), std::move(notices));
  return std::make_unique<SystemFloppyDrive>(std::move(path), std::move(notices));
}

}  // namespace tovix
