// The JSON form of what a run says: the listing of a volume, the problems --check finds and
// the outcome of a job, each one member of the run's one document (docs/json.md gives the
// schema). Texts are UTF-8: bytes read from a disk go through code page 437, as the screen shows
// them, and their exact values go beside them as numbers.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "shell/outcome.h"
#include "transfer/program_file.h"
#include "volume/volume.h"

namespace tovix {

// `text` as a JSON string. Bytes that do not form UTF-8 (a PC file name may hold any) become
// U+FFFD.
std::string jsonString(std::string_view text);

// The stable name of an outcome code ("file_copied").
const char* outcomeCodeName(OutcomeCode code);

std::string outcomeJson(const Outcome& outcome);
std::string listingJson(const Volume& volume, int drive);
// The "files" array of a listing: the files of the volume.
std::string filesJson(const Volume& volume);
// The `program` member of a program file in the listing; with a volume, each zone says whether
// the volume holds its sample (`found`).
std::string programJson(const ProgramRead& read, const Volume* volume = nullptr);
std::string linesJson(const std::vector<std::string>& lines);

}  // namespace tovix
