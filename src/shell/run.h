// One run of the tool: the command line, the log, the drive set-up, at most one job, and the
// clean-up. Everything the run works with lives in one Run owned by the caller.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace tovix {

class Drive;
class FloppyDevice;

// Exit statuses.
constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;  // the job, or the loading before it, failed
constexpr int kExitUsage = 2;   // a command line that cannot be used, or no log file

struct RunContext {
  std::FILE* out = stdout;
  std::FILE* err = stderr;
  std::string logPath = "tovixlog.log";
  // Stands in for the drive the run selects, in place of an image or the floppy (tests).
  Drive* drive = nullptr;
  // Stands in for the system calls of the PC's floppy drives, when no drive is given (tests).
  FloppyDevice* floppy = nullptr;
  // Whether standard error is a terminal, which the run asks of the system when not given.
  std::optional<bool> errTerminal{};
};

int runTovix(const std::vector<std::string>& args, const RunContext& context);

}  // namespace tovix
