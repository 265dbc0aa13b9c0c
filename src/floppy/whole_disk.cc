#include "floppy/whole_disk.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__linux__)
#include <sys/sysmacros.h>
#endif

#include <cerrno>
#include <cstdio>
#include <string>
#include <string_view>

namespace tovix {
#if defined(__linux__)
namespace {

// A small file of sysfs opened for reading, only when it is a regular file: one of a tree that
// is not the kernel's may be a FIFO or a device, which opening acts on already. -1 otherwise.
int openSysfsFile(const std::string& path) {
  struct stat named {};
  if (::stat(path.c_str(), &named) != 0 || !S_ISREG(named.st_mode)) return -1;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  struct stat held {};
  if (fd >= 0 && (::fstat(fd, &held) != 0 || !S_ISREG(held.st_mode))) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// The first line of a small file of sysfs, without its line end; empty when it cannot be read.
std::string firstLine(const std::string& path) {
  const int fd = openSysfsFile(path);
  if (fd < 0) return {};
  char bytes[256];
  ssize_t n = 0;
  while ((n = ::read(fd, bytes, sizeof bytes)) < 0 && errno == EINTR) {
  }
  ::close(fd);
  std::string text(bytes, n > 0 ? static_cast<std::size_t>(n) : 0);
  if (const std::size_t end = text.find('\n'); end != std::string::npos) text.resize(end);
  return text;
}

// The value of `key` in a uevent file's lines of KEY=VALUE.
std::string ueventValue(const std::string& path, const std::string& key) {
  const int fd = openSysfsFile(path);
  if (fd < 0) return {};
  std::string text;
  char bytes[512];
  ssize_t n = 0;
  while (text.size() < 4096 && ((n = ::read(fd, bytes, sizeof bytes)) > 0 || (n < 0 && errno == EINTR))) {
    if (n > 0) text.append(bytes, static_cast<std::size_t>(n));
  }
  ::close(fd);
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    if (text.compare(at, key.size() + 1, key + "=") == 0) return text.substr(at + key.size() + 1, end - at - key.size() - 1);
    at = end + 1;
  }
  return {};
}

// A node's name under the folder of nodes as the kernel gives it ("sdb", "disks/sdb"): steps of
// printable characters without blanks, none empty, "." or "..", so that it never climbs out of
// the folder, names the folder itself, or is cut short by a NUL.
bool plainNodeName(const std::string& name) {
  std::size_t step = 0;
  for (std::size_t at = 0; at <= name.size(); ++at) {
    if (at == name.size() || name[at] == '/') {
      const std::string_view part = std::string_view(name).substr(step, at - step);
      if (part.empty() || part == "." || part == "..") return false;
      step = at + 1;
      continue;
    }
    const auto c = static_cast<unsigned char>(name[at]);
    if (c <= 0x20 || c >= 0x7F) return false;
  }
  return true;
}

}  // namespace
#endif

WholeDisk wholeDiskOf(dev_t partition, const std::string& sys, const std::string& dev) {
#if defined(__linux__)
  const std::string self = sys + "/dev/block/" + std::to_string(major(partition)) + ":" + std::to_string(minor(partition));
  if (firstLine(self + "/partition").empty()) return {};
  unsigned maj = 0;
  unsigned min = 0;
  char tail = 0;
  if (std::sscanf(firstLine(self + "/../dev").c_str(), "%u:%u%c", &maj, &min, &tail) != 2) return {};
  const std::string name = ueventValue(self + "/../uevent", "DEVNAME");
  if (!plainNodeName(name)) return {};
  return {dev + "/" + name, makedev(maj, min)};
#else
  (void)partition;
  (void)sys;
  (void)dev;
  return {};
#endif
}

int openWholeDisk(const WholeDisk& disk) {
  // Looked at before it is opened: opening a FIFO or a character device acts on it already. It
  // is looked at again once open, in case another node took its name meanwhile.
  struct stat named {};
  if (::lstat(disk.node.c_str(), &named) != 0 || !S_ISBLK(named.st_mode) || named.st_rdev != disk.device) return -1;
  const int fd = ::open(disk.node.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW);
  if (fd < 0) return -1;
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISBLK(info.st_mode) || info.st_rdev != disk.device) {
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace tovix
