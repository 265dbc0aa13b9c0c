/*
 * Runs losetup through the shell and keeps the device name it prints. The path is set only on
 * success, so an empty one means a reason in why_ and nothing for the destructor to detach.
 */
#include "support/loop_device.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace tovix::testing {

LoopDevice::LoopDevice(const std::string& file, Access access, bool partitions) {
  if (::geteuid() != 0) {
    why_ = "loop devices need root";
    return;
  }
  if (std::system("command -v losetup >/dev/null 2>&1") != 0) {
    why_ = "no losetup";
    return;
  }
  const std::string command =
      std::string("losetup ") + (access == Access::ReadOnly ? "-r " : "") + (partitions ? "-P " : "") + "-f --show '" + file +
      "' 2>/dev/null";
  // A failed losetup prints nothing to this pipe, which leaves path_ empty for the check below.
  if (FILE* out = ::popen(command.c_str(), "r")) {
    char line[256] = {};
    if (std::fgets(line, sizeof line, out) != nullptr) path_ = line;
    ::pclose(out);
  }
  while (!path_.empty() && (path_.back() == '\n' || path_.back() == ' ')) path_.pop_back();
  if (path_.empty()) why_ = "no loop device could be set up here";
}

LoopDevice::~LoopDevice() {
  if (!path_.empty()) std::system(("losetup -d '" + path_ + "' 2>/dev/null").c_str());
}

}  // namespace tovix::testing
