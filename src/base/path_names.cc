/*
 * Paths are cut into parts at the slashes and rebuilt one part at a time, both by the purely
 * textual work and by the walks that ask the system about each longer prefix. weaklyCanonicalPath
 * joins the two: canonicalPath resolves what exists, and lexicallyNormal tidies the whole.
 * Functions that take `error` set it only when they fail.
 */
#include "base/path_names.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace tovix {
namespace {

// The parts between the slashes of `path`, empty ones left out.
std::vector<std::string> partsOf(const std::string& path) {
  std::vector<std::string> parts;
  for (std::size_t from = 0; from < path.size();) {
    // With no slash left, the part ends at the end of the path and `from` passes the size, which
    // ends the loop: "a//b/" gives "a" and "b".
    const std::size_t slash = std::min(path.find('/', from), path.size());
    if (slash > from) parts.push_back(path.substr(from, slash - from));
    from = slash + 1;
  }
  return parts;
}

std::string joined(const std::string& first, const std::string& next) {
  if (first.empty()) return next;
  return first.back() == '/' ? first + next : first + "/" + next;
}

}  // namespace

std::string absolutePath(const std::string& path) {
  if (path.empty() || path[0] == '/') return path;
  char* here = ::getcwd(nullptr, 0);
  // Without a current folder to put before it, the path comes back still relative.
  if (here == nullptr) return path;
  const std::string full = joined(here, path);
  std::free(here);
  return full;
}

std::string lexicallyNormal(const std::string& path) {
  if (path.empty()) return path;
  const bool fromRoot = path[0] == '/';
  std::vector<std::string> kept;
  for (const std::string& part : partsOf(path)) {
    if (part == ".") continue;
    // "a/../../b" comes to "../b": the first ".." removes "a", the second finds nothing to remove
    // and stays. From the root it is dropped. Links are not looked at.
    if (part != "..") {
      kept.push_back(part);
    } else if (!kept.empty() && kept.back() != "..") {
      kept.pop_back();
    } else if (!fromRoot) {
      kept.push_back(part);
    }
  }
  std::string normal = fromRoot ? "/" : "";
  for (const std::string& part : kept) normal = joined(normal, part);
  return normal.empty() ? "." : normal;
}

std::optional<std::string> canonicalPath(const std::string& path, int& error) {
  char* real = ::realpath(path.c_str(), nullptr);
  if (real == nullptr) {
    error = errno;
    return std::nullopt;
  }
  std::string resolved(real);
  std::free(real);
  return resolved;
}

std::optional<std::string> weaklyCanonicalPath(const std::string& path, int& error) {
  const std::vector<std::string> parts = partsOf(path);
  std::string existing = !path.empty() && path[0] == '/' ? "/" : "";
  std::size_t next = 0;
  for (; next < parts.size(); ++next) {
    const std::string longer = joined(existing, parts[next]);
    struct stat info {};
    if (::stat(longer.c_str(), &info) != 0) {
      // stat follows links, so one that leads nowhere counts as missing and keeps its own name.
      if (errno == ENOENT || errno == ENOTDIR) break;
      error = errno;
      return std::nullopt;
    }
    existing = longer;
  }
  // Stays empty when a relative path's first part is missing, and the result is then relative too.
  std::string result;
  if (!existing.empty()) {
    const std::optional<std::string> resolved = canonicalPath(existing, error);
    if (!resolved) return std::nullopt;
    result = *resolved;
  }
  for (; next < parts.size(); ++next) result = joined(result, parts[next]);
  return lexicallyNormal(result);
}

bool makeFolders(const std::string& path, int& error) {
  std::string made = !path.empty() && path[0] == '/' ? "/" : "";
  for (const std::string& part : partsOf(path)) {
    made = joined(made, part);
    // Made first and looked at afterwards, so a folder that another run makes meanwhile is
    // accepted. Folders already made stay when a later one fails.
    if (::mkdir(made.c_str(), 0777) == 0) continue;
    if (errno != EEXIST) {
      error = errno;
      return false;
    }
    // Something of that name is there: a folder, or what a link there leads to.
    struct stat info {};
    if (::stat(made.c_str(), &info) != 0) {
      error = errno;
      return false;
    }
    if (!S_ISDIR(info.st_mode)) {
      error = ENOTDIR;
      return false;
    }
  }
  return true;
}

bool isFolder(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace tovix
