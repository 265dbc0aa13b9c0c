// What a job did, as a value: the shell's one table turns it into its log line and its screen
// text.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <vector>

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
  // Of the jobs over many files.
  FolderUnusable,      // subject: the folder; it cannot be made, or is no folder
  FileExists,          // subject: the PC file, kept since there is no --force
  FilesExtracted,      // number: the PC files written
  ExtractIncomplete,   // number: the PC files written, other: those that failed
  NameTwice,           // subject: the sample name two of the files would take
  BatchNoRoom,         // number: the bytes missing
  BatchNoSlots,        // number: the directory entries missing
  SamplesAdded,        // number: the samples written
  LoopOutside,         // subject: the loop, START-END; number: the frames of the sample
  Converted,           // subject: the image --convert wrote
  FilesDeleted,        // number: the files deleted
  FileRenamed,         // subject: the new name (a pair's base name); written: the names on the volume
  LabelChanged,        // subject: the new label
  NameTaken,           // subject: the name another file holds
  DensityNoRoom,       // number: the bytes missing at the density asked for
  // Of hard disks and CDs.
  NeedsVolume,         // subject: the volumes of the disk; the job works in one (a usage error)
  VolumeNotFound,      // subject: the volume --volume names (a usage error)
  DiskReadOnly,        // a writing job on a disk this tool only reads; nothing written
  VolumeNameRefused,   // subject: the label a hard-disk volume cannot take (empty, or another volume's)
  FilesCopied,         // number: the files --copy-to wrote; subject: the image they went to
  CopyRefused,         // subject: why --copy-to wrote nothing
  // Of programs.
  ProgramRefused,      // subject: the file (an instrument, a raw file, a sound file of --program); reason: why
  VolumeTableFull,     // subject: the partition, whose 100 volume entries are all in use
  VolumeOfOtherKind,   // subject: the volume --volume names, there already of another kind than --kind (a usage error)
  ProgramsAdded,       // an --add that wrote programs: number the samples written, other the programs
  FilesAdded,          // an --add that wrote raw files of other kinds: number the samples, other the other files
  DiskInUse,           // a writing job on a device the system holds (mounted); nothing written
  // No outcome: the number of codes, which every table of them has rows. A new code goes above.
  Count,
};

inline constexpr std::size_t kOutcomeCodes = static_cast<std::size_t>(OutcomeCode::Count);

// Whether a table of outcome codes (rows with a member `code`) holds code N in row N, for every
// code: checked at compile time, so that a code added without its row stops the build instead of
// showing another code's text.
template <typename Row, std::size_t N>
constexpr bool oneRowPerCode(const std::array<Row, N>& rows) {
  if (N != kOutcomeCodes) return false;
  for (std::size_t i = 0; i < N; ++i) {
    if (rows[i].code != static_cast<OutcomeCode>(i)) return false;
  }
  return true;
}

struct Outcome {
  OutcomeCode code = OutcomeCode::Done;
  Status status = status::kOk;
  std::string subject{};
  long number = 0;
  // Of a failure that concerns the image or a PC file: the file and why, for standard error
  // ("kick.wav: No such file or directory"). The screen and log texts do not change with it.
  std::string reason{};
  long other = 0;
  // What the job wrote: the PC files of an export, the names on the volume of an import.
  std::vector<std::string> written{};
  // Of a job over many files: the outcome of each file that failed, its subject the file.
  std::vector<Outcome> failures{};
  // What standard error is told of a job that went ahead anyway ("kick.wav: its header claims
  // 50000 frames, the file holds 1000"). The screen and log texts do not change with them.
  std::vector<std::string> notes{};
};

}  // namespace tovix
