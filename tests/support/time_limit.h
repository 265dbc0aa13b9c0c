// Runs that could hang (a FIFO, a sound file the sound library walks in circles), under a time
// limit: a regression fails its test instead of hanging it. The tool runs in a child process,
// and a part of a test in a forked child; either is killed when its time is up.
#pragma once

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "support/tool_process.h"

namespace tovix::testing {

struct LimitedRun {
  ProcessRun run;         // its exit is -1 when it was killed
  bool finished = false;  // false: killed when its time was up
};

// As runToolProcess, but for at most `seconds`.
LimitedRun runToolWithin(int seconds, const std::vector<std::string>& args, const std::string& folder,
                         std::optional<uid_t> user = std::nullopt);

// Waits at most `seconds` for the child `pid` and kills it then; its exit status, or nullopt when
// it was killed or did not exit by itself.
std::optional<int> exitWithin(int seconds, pid_t pid);

// `body` in a forked child, its result as the child's exit status (0 to 255); nullopt when it
// did not end within `seconds`. The body must not use the test's assertions.
std::optional<int> finishesWithin(int seconds, const std::function<int()>& body);

}  // namespace tovix::testing
