// A whole run of the tool, as a user starts it, with what it printed, what it logged and its
// exit status kept apart.
#pragma once

#include <string>
#include <vector>

#include "floppy/drive.h"
#include "floppy/floppy_device.h"

namespace tovix::testing {

class TempDir;
struct JsonValue;

struct CapturedRun {
  int exit = -1;
  std::string out;  // standard output, UTF-8
  std::string err;  // standard error
  std::string log;  // the log file's bytes, CR LF line ends
  bool logExists = false;
};

struct RunSetting {
  // Standard output and error of the run go to files here, and so does the log unless
  // `logPath` names another place.
  std::string folder;
  Drive* drive = nullptr;  // in place of the drive the run selects
  std::string logPath;
  FloppyDevice* floppy = nullptr;  // the floppy drives' system calls, when no drive is given
  bool errTerminal = false;        // standard error taken for a terminal
};

// `args` without the program's name.
CapturedRun runTool(const std::vector<std::string>& args, const RunSetting& setting);
// The same with every setting but the folder left as it is: the run's output goes into `dir`.
CapturedRun runIn(const TempDir& dir, const std::vector<std::string>& args);
// The --json listing of `image`, its run's output in `dir`; an empty value (and a failed
// expectation) where the run printed no JSON.
JsonValue jsonListing(const TempDir& dir, const std::string& image);

// What the run going on in `folder` has printed on standard output so far (the console
// flushes every text it prints).
std::string printedSoFar(const std::string& folder);

}  // namespace tovix::testing
