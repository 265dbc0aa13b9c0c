// Whether a loaded volume hangs together: every file's chain stays on the volume, has no loop,
// is long enough for the file and ends with the end mark of its kind; no block belongs to two
// files and no file lies in the system blocks. Blocks marked used that belong to no file are
// counted: they waste room but harm nothing.
#pragma once

#include <string>
#include <vector>

#include "volume/volume.h"

namespace tovix {

struct VolumeCheck {
  std::vector<std::string> problems;  // one line each
  int leakedBlocks = 0;

  bool consistent() const { return problems.empty(); }
};

VolumeCheck checkVolume(const Volume& volume);

}  // namespace tovix
