#include "support/tool_process.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>

#include "support/temp_dir.h"

namespace tovix::testing {
namespace {

namespace fs = std::filesystem;

// Whether `user` may start the program at `path`: asked of a child that has become that user,
// since root's own view of the folders says nothing of theirs.
bool userCanStart(const std::string& path, uid_t user) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::setgroups(0, nullptr) != 0 || ::setgid(user) != 0 || ::setuid(user) != 0) ::_exit(2);
    ::_exit(::access(path.c_str(), X_OK) == 0 ? 0 : 1);
  }
  int status = 0;
  return pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The built program is where the tests were built, which may be a folder only its owner may
// enter (a home folder, a mktemp -d): another user then starts a copy in a folder of its own
// under the temporary folder, removed when the tests end.
class ToolForUser {
 public:
  explicit ToolForUser(uid_t user) {
    if (userCanStart(TOVIX_BINARY, user)) {
      path_ = TOVIX_BINARY;
      return;
    }
    std::string pattern = (fs::temp_directory_path() / "tovix-tool-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
      why_ = "no folder for a copy of the tool can be made in " + fs::temp_directory_path().string();
      return;
    }
    folder_ = pattern;
    std::error_code error;
    fs::permissions(folder_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                 fs::perms::others_read | fs::perms::others_exec, error);
    const std::string copy = folder_ + "/tovix";
    fs::copy_file(TOVIX_BINARY, copy, error);
    fs::permissions(copy, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec, error);
    if (userCanStart(copy, user)) {
      path_ = copy;
    } else {
      why_ = "user " + std::to_string(user) + " can start neither " + TOVIX_BINARY + " nor a copy of it in " + folder_;
    }
  }
  ~ToolForUser() {
    std::error_code ignored;
    if (!folder_.empty()) fs::remove_all(folder_, ignored);
  }
  ToolForUser(const ToolForUser&) = delete;
  ToolForUser& operator=(const ToolForUser&) = delete;

  const std::string& path() const { return path_; }
  const std::string& why() const { return why_; }

 private:
  std::string path_;
  std::string folder_;
  std::string why_;
};

// One for each user the tests run the tool as, made on first use.
const ToolForUser& toolFor(uid_t user) {
  static std::map<uid_t, std::unique_ptr<ToolForUser>> tools;
  std::unique_ptr<ToolForUser>& tool = tools[user];
  if (!tool) tool = std::make_unique<ToolForUser>(user);
  return *tool;
}

}  // namespace

std::string whyCannotRunAs(uid_t user) {
  if (::geteuid() != 0) return "needs root to run as another user";
  return toolFor(user).why();
}

pid_t startTool(const std::vector<std::string>& args, const std::string& folder, const std::string& outFile,
                const std::string& errFile, std::optional<uid_t> user) {
  const std::string program = user ? toolFor(*user).path() : std::string(TOVIX_BINARY);
  std::vector<std::string> all{program};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  const int out = ::open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  const int err = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  const pid_t pid = ::fork();
  if (pid == 0) {
    // Only what is safe between fork and exec.
    if (out < 0 || err < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0 || ::chdir(folder.c_str()) != 0) ::_exit(126);
    if (user && (::setgroups(0, nullptr) != 0 || ::setgid(*user) != 0 || ::setuid(*user) != 0)) ::_exit(126);
    ::execv(program.c_str(), argv.data());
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
