// The files an instrument names (an SFZ file's includes and samples, a preset's samples) are
// hostile paths: each is taken only within the folder of the instrument, lexically (no absolute
// path, no ".." above the folder) and after its links (what it resolves to lies in the folder
// as it resolves). What is read must be a regular file, opened without waiting.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tovix {

// The path of `relative`, as an instrument in `folder` writes it, or nothing with `why` set.
std::optional<std::string> pathWithin(const std::string& folder, const std::string& relative, std::string& why);

// The bytes of the regular file `path`, up to `most` of them, or nothing with `why` set.
std::optional<std::vector<std::uint8_t>> readRegularFile(const std::string& path, std::uint64_t most, std::string& why);

// The folder of a file as given ("." for a bare name).
std::string folderOf(const std::string& file);

}  // namespace tovix
