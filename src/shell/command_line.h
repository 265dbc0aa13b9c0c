// The command line: first our leading options (-i IMAGE, --help, --version, --), then the
// DOS-style form of the tool: [B:|A:] [/L] and the job.
#pragma once

#include <string>
#include <vector>

namespace tovix {

enum Mode { kNoJob = 0, kFormatJob = 1, kWriteJob = 2, kReadJob = 3, kListJob = 4 };

struct CommandLine {
  // Leading options.
  std::string image;       // empty: the machine's floppy drives
  bool showHelp = false;   // /?, -h, --help
  bool showVersion = false;
  bool check = false;      // --check: load the volume and tell whether it is consistent; alone
  // An unknown leading option or one without its value, --check with a job or /L, an empty NAME
  // or FILE: why the command line cannot be used.
  std::string usageError;

  // The job and its options.
  int mode = kNoJob;
  int drv = 0;
  bool log = false;
  int formode = 12;
  int wanted = 'S';
  bool raw = false;
  // argv as the job reads it: [0] the program, [1] onward the job's own arguments.
  std::vector<std::string> argv;

  // A position past the last argument reads as an empty text.
  const std::string& arg(std::size_t k) const;
};

CommandLine parseCommandLine(const std::vector<std::string>& args);

}  // namespace tovix
