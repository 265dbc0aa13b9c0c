/*
 * Walks a folder recursively into a map sorted by relative path, so two snapshots compare with ==;
 * a path that is no directory gives an empty map, not an exception.
 */
#include "support/folder_contents.h"

#include <filesystem>

#include "support/temp_dir.h"

namespace tovix::testing {

FolderContents folderContents(const std::string& folder) {
  namespace fs = std::filesystem;
  FolderContents contents;
  std::error_code error;
  if (!fs::is_directory(folder, error)) return contents;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    const std::string name = fs::relative(entry.path(), folder).string();
    if (entry.is_directory()) {
      contents[name + "/"] = {};
    } else {
      contents[name] = readFile(entry.path().string());
    }
  }
  return contents;
}

}  // namespace tovix::testing
