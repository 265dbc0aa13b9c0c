/*
 * Runs the program under test in a child process and collects what it prints. startTool returns
 * without waiting, so its caller must reap the pid; runToolProcess waits, then reads the two
 * output files back and deletes them. kickImage uses that path twice to build a disk image.
 */
#include "support/tool_process.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "support/temp_dir.h"

namespace tovix::testing {

pid_t startTool(const std::vector<std::string>& args, const std::string& folder, const std::string& outFile,
                const std::string& errFile, std::optional<uid_t> user) {
  std::vector<std::string> all{TOVIX_BINARY};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // argv points into the strings of all, so all must not grow or change after this loop.
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  const int out = ::open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  const int err = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  const pid_t pid = ::fork();
  if (pid == 0) {
    // Only what is safe between fork and exec.
    if (out < 0 || err < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0 || ::chdir(folder.c_str()) != 0) ::_exit(126);
    // Groups go first, since setuid gives up the root rights that setgroups and setgid need.
    if (user && (::setgroups(0, nullptr) != 0 || ::setgid(*user) != 0 || ::setuid(*user) != 0)) ::_exit(126);
    ::execv(TOVIX_BINARY, argv.data());
    ::_exit(127);
  }
  if (out >= 0) ::close(out);
  if (err >= 0) ::close(err);
  return pid;
}

ProcessRun runToolProcess(const std::vector<std::string>& args, const std::string& folder,
                          std::optional<uid_t> user) {
  // Beside the folder, so that the folder holds only what the run leaves.
  const std::string out = folder + ".out";
  const std::string err = folder + ".err";
  ProcessRun run;
  const pid_t pid = startTool(args, folder, out, err, user);
  int status = 0;
  // A failed fork or a death by signal leaves exit at -1; a child that fails before exec gives
  // 126, a failed exec 127.
  if (pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status)) run.exit = WEXITSTATUS(status);
  run.out = readText(out);
  run.err = readText(err);
  std::remove(out.c_str());
  std::remove(err.c_str());
  return run;
}

const std::vector<std::uint8_t>& kickImage() {
  // Built on the first call only; the bytes are read before dir is removed at the end of the
  // lambda.
  static const std::vector<std::uint8_t> image = [] {
    TempDir dir;
    const std::string work = dir.file("work");
    std::filesystem::create_directory(work);
    runToolProcess({"-i", "disk.img", "/F", "KICKS"}, work);
    runToolProcess({"-i", "disk.img", "/W", std::string(TOVIX_TEST_DATA) + "/ramp.wav", "KICK"}, work);
    return readFile(work + "/disk.img");
  }();
  return image;
}

}  // namespace tovix::testing
