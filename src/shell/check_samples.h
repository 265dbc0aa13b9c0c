// The sample files of a loaded volume measured against their own headers, as the export reads
// them: each must be as long as its header and hold the sample words the header counts. A file
// whose chain the volume check found broken is left to that check.
#pragma once

#include <optional>
#include <string>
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

// A zone of a program that names a sample the volume does not hold (keygroup and zone from 0).
struct ProgramProblem {
  int slot = 0;
  int keygroup = 0;
  int zone = 0;
  std::string sample{};
};

// Whether the volume holds a sample named `name`, the blanks that fill out a name ignored.
bool holdsSample(const Volume& volume, const std::string& name);

// Every program file that decodes but those whose chain `chains` found broken, in slot order:
// one problem for each zone naming a sample that is not there.
std::vector<ProgramProblem> checkPrograms(const Volume& volume, const VolumeCheck& chains);

}  // namespace tovix
