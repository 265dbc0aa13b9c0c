/*
 * Polls a child without blocking until it ends or a steady-clock deadline passes, then kills and
 * reaps it; tool runs and forked bodies share this loop.
 */
#include "support/time_limit.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "support/temp_dir.h"

namespace tovix::testing {

std::optional<int> exitWithin(int seconds, pid_t pid) {
  // A failed fork gives -1, which waitpid would take as any child and kill as every process it may
  // signal.
  if (pid <= 0) return std::nullopt;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  int status = 0;
  for (;;) {
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) return WIFEXITED(status) ? std::optional(WEXITSTATUS(status)) : std::nullopt;
    if (done < 0) return std::nullopt;  // no child of ours
    if (std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, &status, 0);
  // The status is dropped here, even if the child exited just between the last poll and the kill.
  return std::nullopt;
}

LimitedRun runToolWithin(int seconds, const std::vector<std::string>& args, const std::string& folder,
                         std::optional<uid_t> user) {
  const std::string out = folder + ".out";
  const std::string err = folder + ".err";
  LimitedRun limited;
  const std::optional<int> exit = exitWithin(seconds, startTool(args, folder, out, err, user));
  limited.finished = exit.has_value();
  limited.run.exit = exit.value_or(-1);
  limited.run.out = readText(out);
  limited.run.err = readText(err);
  std::remove(out.c_str());
  std::remove(err.c_str());
  return limited;
}

std::optional<int> finishesWithin(int seconds, const std::function<int()>& body) {
  // Empties the stdio buffers, so the child inherits no pending output to write twice.
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  // _exit skips the test program's exit handlers; the mask turns -1 into 255 and 256 into 0.
  if (pid == 0) ::_exit(body() & 0xFF);
  return exitWithin(seconds, pid);
}

}  // namespace tovix::testing
