// Small helpers for files that are replaced whole: a new version is written beside the old one
// and renamed over it.
#pragma once

#include <sys/types.h>

#include <string>

namespace tovix {

// The folder that holds `path` ("." for a bare name).
std::string directoryOf(const std::string& path);

// `path` with symbolic links followed, so that a rename replaces the file a link names and not
// the link; `path` itself when it does not exist yet.
std::string resolvedPath(const std::string& path);

// The permissions a new file gets: 0666 less the umask.
mode_t newFileMode();

}  // namespace tovix
