/*
 * Turns a path written inside an instrument into one under that instrument's folder, and loads a
 * file of limited size into memory. pathWithin judges the text first and then asks the file system
 * where the joined path leads. A refusal comes back as nullopt with its text in why, which stays
 * untouched on success.
 */
#include "shell/instrument_files.h"

#include <cstring>

#include "base/path_names.h"
#include "floppy/disk_file.h"

namespace tovix {

std::string folderOf(const std::string& file) {
  // "kit/a.sfz" gives "kit"; "/a.sfz" gives "/", since cutting at slash 0 would leave an empty
  // string.
  const std::size_t slash = file.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : file.substr(0, slash);
}

std::optional<std::string> pathWithin(const std::string& folder, const std::string& relative, std::string& why) {
  if (relative.empty()) {
    why = "an empty path";
    return std::nullopt;
  }
  const bool drive = relative.size() >= 2 && relative[1] == ':' && std::isalpha(static_cast<unsigned char>(relative[0])) != 0;
  if (relative[0] == '/' || drive) {
    why = relative + ": an absolute path, and the files of an instrument lie within its folder";
    return std::nullopt;
  }
  std::vector<std::string> parts;
  std::size_t from = 0;
  while (from <= relative.size()) {
    // With no slash left the part runs to the end, and from becomes size + 1, which ends the loop.
    const std::size_t slash = std::min(relative.find('/', from), relative.size());
    const std::string part = relative.substr(from, slash - from);
    from = slash + 1;
    if (part.empty() || part == ".") continue;
    // "a/../b" comes down to "b"; "a/../../b" is refused at its second "..".
    if (part == "..") {
      if (parts.empty()) {
        why = relative + ": reaches outside the folder of the instrument";
        return std::nullopt;
      }
      parts.pop_back();
    } else {
      parts.push_back(part);
    }
  }
  if (parts.empty()) {
    why = relative + ": names the folder itself";
    return std::nullopt;
  }
  std::string path = folder;
  for (const std::string& part : parts) path += "/" + part;
  int error = 0;
  const std::optional<std::string> base = canonicalPath(folder, error);
  if (!base) {
    why = folder + ": " + std::strerror(error);
    return std::nullopt;
  }
  const std::optional<std::string> resolved = weaklyCanonicalPath(path, error);
  if (!resolved) {
    why = relative + ": " + std::strerror(error);
    return std::nullopt;
  }
  // The closing slash keeps "/x/kit2/a.wav" from counting as inside "/x/kit".
  const std::string inside = *base == "/" ? "/" : *base + "/";
  if (resolved->rfind(inside, 0) != 0) {
    why = relative + ": a link leads outside the folder of the instrument";
    return std::nullopt;
  }
  return path;
}

std::optional<std::vector<std::uint8_t>> readRegularFile(const std::string& path, std::uint64_t most, std::string& why) {
  const DiskFile file = DiskFile::open(path, false);
  if (!file.isOpen()) {
    why = file.why();
    return std::nullopt;
  }
  // Checked before the buffer is made, so an oversized file costs no memory.
  if (file.bytes() > most) {
    why = path + ": longer than " + std::to_string(most) + " bytes";
    return std::nullopt;
  }
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(file.bytes()));
  if (!bytes.empty() && file.readAt(0, bytes) != status::kOk) {
    why = path + ": cannot be read";
    return std::nullopt;
  }
  return bytes;
}

}  // namespace tovix
