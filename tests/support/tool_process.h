// The tool's own program run in a child process, as a user starts it: in a folder of the test's,
// optionally as another user (the tests run as root, whom permissions do not stop), with its
// standard output, standard error and exit status kept.
#pragma once

#include <sys/types.h>

#include <cstdint>

#include <optional>
#include <string>
#include <vector>

namespace tovix::testing {

// The unprivileged user a root test runs the tool as.
constexpr uid_t kNobody = 65534;

// Why the tests cannot run the tool as `user`, or "" when they can: a run as another user needs
// root, and a program that user can start (the built one, or a copy where it can reach it).
std::string whyCannotRunAs(uid_t user);

struct ProcessRun {
  int exit = -1;  // -1 when it did not exit by itself
  std::string out;
  std::string err;
};

// Starts the tool in `folder` with `args` (the program's name left out); its standard output and
// error go to `outFile` and `errFile`. As `user` (and its group of the same number) when given.
pid_t startTool(const std::vector<std::string>& args, const std::string& folder, const std::string& outFile,
                const std::string& errFile, std::optional<uid_t> user = std::nullopt);

// Starts the tool and waits for it.
ProcessRun runToolProcess(const std::vector<std::string>& args, const std::string& folder,
                          std::optional<uid_t> user = std::nullopt);

// A high-density S3000 image, made by the tool, that holds ramp.wav of the test data as the
// sample KICK.
const std::vector<std::uint8_t>& kickImage();

}  // namespace tovix::testing
