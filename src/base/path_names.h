// Paths worked out through the system's own calls, none of which throws: what a path names once
// the current folder, the links on its way and its "." and ".." parts are taken into account.
#pragma once

#include <optional>
#include <string>

namespace tovix {

// `path` from the root: a relative one after the current folder; empty for an empty path.
std::string absolutePath(const std::string& path);
// `path` without doubled slashes, "." parts and the ".." parts that can go (each with the part
// before it; from the root, none goes above it). A path that comes to nothing is ".".
std::string lexicallyNormal(const std::string& path);
// Every link on the way of `path` resolved, which must exist; none, with `error` (an errno),
// when it does not.
std::optional<std::string> canonicalPath(const std::string& path, int& error);
// The longest leading part of `path` that exists resolved as canonicalPath does, the rest put
// after it, and the whole normal; none when the system cannot say whether a part exists.
std::optional<std::string> weaklyCanonicalPath(const std::string& path, int& error);
// The folder `path` and the ones on its way that are missing, made; false with `error` (an
// errno) when one cannot be, or a part of the path is no folder.
bool makeFolders(const std::string& path, int& error);
// Whether `path` (a link followed) is a folder.
bool isFolder(const std::string& path);

}  // namespace tovix
