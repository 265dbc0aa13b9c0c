// Every file under a folder with its bytes, by its path in the folder: what a run left there.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace tovix::testing {

using FolderContents = std::map<std::string, std::vector<std::uint8_t>>;

// Folders are listed with no bytes and a '/' behind their names.
FolderContents folderContents(const std::string& folder);

}  // namespace tovix::testing
