// What a job tells while it works, before its outcome: each step as a value, through one narrow
// callback that the shell turns into text.
#pragma once

#include <functional>
#include <string_view>

namespace tovix {

enum class Step {
  FormatBegins,     // text: the label, number: the drive letter, other: the volume kind
  FormatRuler,      // before the first track side
  TrackFormatted,   // number: 1 when both sides of the cylinder took, 0 otherwise
  MapUnread,        // number: the status of the failed read of the map's blocks
  DirectoryUnread,  // number: the status of the failed read of the S3000 directory
  ExportBegins,     // text: the file's name on the volume, more: the PC file
  RawType,          // number: the type letter of a raw copy
  SampleRate,       // number: the rate of the sample read
  ImportSlot,       // text: the slot's name before, number: the slot
  SoundLibraryMissing,  // text: why the sound file library cannot be loaded
  SoundFileOpened,  // text: the PC file, more: the slot's new name
  SoundFormat,      // number: the rate, other: the bits of a sample
  SoundBytes,       // number: the bytes of the samples once 16-bit
  PassBegins,       // number: the samples of the file (S900 data go in two passes)
  SamplesLeft,      // number: the samples the pass has left once a block is full
  BlocksDone,       // number: the blocks a long job has moved so far, other: all it will move
};

struct ProgressNote {
  Step step;
  long number = 0;
  long other = 0;
  std::string_view text{};
  std::string_view more{};
};

using Progress = std::function<void(const ProgressNote&)>;

}  // namespace tovix
