/*
 * Runs the whole tool inside the test process and collects its output, log and exit status.
 * runTool sends both output streams to files in the setting's folder, reads them back once the run
 * is over and removes them; runIn and jsonListing build on it. printedSoFar reads the same output
 * file, so it is useful only while a run is going on.
 */
#include "support/captured_run.h"

#include <cstdio>
#include <filesystem>

#include <gtest/gtest.h>

#include "shell/run.h"
#include "support/json_value.h"
#include "support/temp_dir.h"

namespace tovix::testing {
namespace {

std::string outPath(const std::string& folder) { return folder + "/.run-stdout"; }
std::string errPath(const std::string& folder) { return folder + "/.run-stderr"; }

}  // namespace

CapturedRun runTool(const std::vector<std::string>& args, const RunSetting& setting) {
  std::vector<std::string> argv{"tovix"};
  argv.insert(argv.end(), args.begin(), args.end());
  const std::string log = setting.logPath.empty() ? setting.folder + "/tovixlog.log" : setting.logPath;

  std::FILE* out = std::fopen(outPath(setting.folder).c_str(), "wb");
  std::FILE* err = std::fopen(errPath(setting.folder).c_str(), "wb");
  CapturedRun run;
  // `exit` keeps its initial -1 here, and `err` holds the reason instead of the tool's output.
  if (out == nullptr || err == nullptr) {
    if (out != nullptr) std::fclose(out);
    if (err != nullptr) std::fclose(err);
    run.err = "the test could not create its output files in " + setting.folder;
    return run;
  }
  run.exit = runTovix(argv, RunContext{out, err, log, setting.drive, setting.floppy, setting.errTerminal});
  // Both files are closed first, so that buffered output is on disk before it is read back.
  std::fclose(out);
  std::fclose(err);
  run.out = readText(outPath(setting.folder));
  run.err = readText(errPath(setting.folder));
  std::error_code ignored;
  run.logExists = std::filesystem::exists(log, ignored);
  // `logExists` is also true for a directory at the log path, but only a regular file is read.
  if (std::filesystem::is_regular_file(log, ignored)) run.log = readText(log);
  std::filesystem::remove(outPath(setting.folder), ignored);
  std::filesystem::remove(errPath(setting.folder), ignored);
  return run;
}

std::string printedSoFar(const std::string& folder) { return readText(outPath(folder)); }

CapturedRun runIn(const TempDir& dir, const std::vector<std::string>& args) {
  RunSetting setting;
  setting.folder = dir.path().string();
  return runTool(args, setting);
}

JsonValue jsonListing(const TempDir& dir, const std::string& image) {
  std::string error;
  std::optional<JsonValue> doc = parseJson(runIn(dir, {"--json", "-i", image}).out, error);
  // The expectation does not end the test, so the return below must cope with an empty `doc`.
  EXPECT_TRUE(doc) << error;
  return doc ? *doc : JsonValue{};
}

}  // namespace tovix::testing
