// The sample files of a loaded volume measured against their own headers, as the export reads
// them: each must be as long as its header and hold the sample words the header counts. A file
// whose chain the volume check found broken is left to that check.
#pragma once

#include <optional>
#include <vector>

#include "floppy/status.h"
#include "volume/check_volume.h"
#include "volume/volume.h"

namespace tovix {

struct SampleProblem {
  enum class Kind { ShorterThanHeader, FewerWords, Unreadable };
  Kind kind;
  int slot;
  long counted = 0;  // FewerWords: the words the header counts
  long held = 0;     // FewerWords: the words the file holds
  int header = 0;    // ShorterThanHeader: the header's length
  Status status = status::kOk;  // Unreadable: why
};

// The sample file in `slot`, whose chain holds together: its first block is read and, for a
// compressed S900 sample, its stream decoded along the chain.
std::optional<SampleProblem> checkSample(const Volume& volume, int slot);

// Every sample file but those whose chain `chains` found broken, in slot order.
std::vector<SampleProblem> checkSamples(const Volume& volume, const VolumeCheck& chains);

}  // namespace tovix
