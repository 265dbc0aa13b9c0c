/*
 * Finds a path's folder from its text alone, but asks the system for link targets and the umask.
 */
#include "base/file_paths.h"

#include <sys/stat.h>

#include <cstdlib>

namespace tovix {

std::string directoryOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string resolvedPath(const std::string& path) {
  char* real = ::realpath(path.c_str(), nullptr);
  if (real == nullptr) return path;
  std::string file(real);
  std::free(real);
  return file;
}

mode_t newFileMode() {
  // The umask can be read only by setting it, so the old one goes straight back.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

}  // namespace tovix
