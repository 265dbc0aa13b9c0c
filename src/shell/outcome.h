// What a job did, as a value: the shell's one table turns it into its log line and its screen
// text.
#pragma once

#include <string>

#include "floppy/status.h"

namespace tovix {

enum class OutcomeCode {
  Done,                // a job with nothing to say: a listing, a load alone
  Formatted,
  FormatFailed,        // status
  FormatNoDisk,        // status: the first track side could not be laid down
  NotAkai,             // subject: the drive letter
  DiskUnreadable,      // status
  FileNotFound,
  CannotCreate,        // subject: the PC file
  FileReadFailed,      // status
  FileDamaged,
  CannotWrite,         // subject: the PC file
  FileCopied,
  VolumeNotReadWhole,
  VolumeDamaged,
  DirectoryFull,
  SoundUnreadable,     // subject: the PC file
  NotMono,
  RateTooHigh,         // number: the rate
  DiskFull,
  WriteFailed,         // status
  SampleCopied,
  Inconsistent,        // --check found a problem
};

struct Outcome {
  OutcomeCode code = OutcomeCode::Done;
  Status status = status::kOk;
  std::string subject{};
  long number = 0;
  // Of a failure that concerns the image or a PC file: the file and why, for standard error
  // ("kick.wav: No such file or directory"). The screen and log texts do not change with it.
  std::string reason{};
};

}  // namespace tovix
