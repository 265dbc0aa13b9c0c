// Every text the run shows or logs, in one place: the words of the diskette statuses, the log
// line and screen text of each outcome, the lines of a job's progress, the listing and the
// volume check.
#pragma once

#include <string>
#include <string_view>

#include "base/progress.h"
#include "shell/check_samples.h"
#include "shell/outcome.h"
#include "shell/output.h"
#include "transfer/program_file.h"
#include "volume/check_hard_disk.h"
#include "volume/check_volume.h"
#include "volume/volume.h"

namespace tovix {

// The message for a status code, "" for 0 and for every code without one.
std::string_view statusMessage(int status);

// The outcome in the form of the run; in the JSON form, the member `jsonKey`.
void showOutcome(const Outcome& outcome, Output& output, std::string_view jsonKey = "outcome");
// Whether the outcome is a success (exit status 0).
bool succeeded(const Outcome& outcome);
// The screen text of the outcome as one message, without the line ends around it.
std::string outcomeMessage(const Outcome& outcome);
// Why a job failed on `image`: block `block` of its disk does not read, with `status`.
std::string unreadBlockReason(const std::string& image, long block, Status status);

void showProgress(const ProgressNote& note, Output& output);
// A progress callback that shows every note on `output`.
Progress progressOn(Output& output);

// The directory of a loaded volume: a listing for a person, or the [Disk] and [Contents]
// sections of the log for a front end.
void showListing(const Volume& volume, int drive, Output& output);
// The name of a file as the listings, the log and the JSON show it: at least the ten characters
// of an S900 name, and any after them up to the NULs that end them. A NUL within shows as a
// blank, so that every name keeps its columns.
std::string fileName(const FileEntry& entry);

// The keygroups and velocity zones of a program, for a person (--show NAME); the zones that
// name no sample are left out.
void showProgramKeygroups(const Program& program, Output& output);
// Why a program file does not decode, in words; "" when it does.
std::string programErrorText(const ProgramRead& read);

// One line for each problem of a chain and then of a sample file, the leaked blocks, or that
// the volume is consistent.
void showCheck(const Volume& volume, const VolumeCheck& check, Output& output,
               const std::vector<SampleProblem>& samples = {}, const std::vector<ProgramProblem>& programs = {});
// The same for a whole hard disk: a line for each problem, then each partition's blocks marked
// used that no file holds, or that the disk is consistent.
void showDiskCheck(const HardDiskCheck& check, Output& output);

}  // namespace tovix
