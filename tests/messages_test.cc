// What a person sees when a run cannot do its job: the file and the reason on standard error
// beside the screen text, a status line in the log for every job, --check on its own, and no
// job for an empty name. Whole runs of the program in a folder of their own.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "support/tool_process.h"

namespace tovix {
namespace {

namespace fs = std::filesystem;
using testing::kickImage;
using testing::kNobody;
using testing::readFile;
using testing::readText;
using testing::runToolProcess;
using testing::TempDir;
using testing::writeFile;

std::vector<std::string> namesIn(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    names.push_back(fs::relative(entry.path(), folder).string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::string usage(const std::string& why) { return "tovix: " + why + " (tovix /? shows the usage)\n"; }

const std::string kImportLines =
    "\n Overwriting: \"000000000000\"\nSample number=1\n\n Copying kick.wav to \"NEW         \"\nFs=32000, \nbits=16, "
    "2000 bytes\n";

TEST(Messages, WhatAFailedRunSaysAndLeaves) {
  struct Case {
    std::string what;
    // Puts what the case needs beside disk.img (an image holding KICK) in the run's folder.
    std::function<void(const std::string&)> make;
    std::vector<std::string> args;
    std::string out;
    std::string err;
    int exit;
    std::optional<std::string> log;  // none: no log file is made
    bool asNobody = false;           // as a user whom permissions stop
  };
  const auto text = [](const std::string& name, const std::string& content) {
    return [=](const std::string& work) { writeFile(work + "/" + name, {content.begin(), content.end()}); };
  };
  const auto kick = [](const std::string& work) {
    fs::copy_file(std::string(TOVIX_TEST_DATA) + "/ramp.wav", work + "/kick.wav");
  };
  const auto nothing = [](const std::string&) {};
  const std::string notAkai = "1234 bytes is not the size of an Akai disk image (819200 or 1638400)";
  const std::string checkAlone = "--check stands alone: it takes a drive letter but no job";
  const std::string checkNoLog = "--check writes nothing, not even a log: it takes no /L";

  const Case cases[] = {
      // The image and why it cannot be used.
      {"missing image", [](const std::string& work) { fs::remove(work + "/disk.img"); }, {"-i", "disk.img"},
       "\nTime out! No disk?\n", "tovix: disk.img: No such file or directory\n", 1, std::nullopt},
      {"missing image, checked", [](const std::string& work) { fs::remove(work + "/disk.img"); },
       {"--check", "-i", "disk.img"}, "\nTime out! No disk?\n", "tovix: disk.img: No such file or directory\n", 1,
       std::nullopt},
      {"image of no disk's size", text("disk.img", std::string(1234, 'x')), {"-i", "disk.img", "/L"}, "",
       "tovix: disk.img: " + notAkai + "\n", 1, "** Not An Akai Disk **\r\n"},
      {"image in a folder the user cannot write",
       [&](const std::string& work) {
         kick(work);
         fs::create_directory(work + "/ro");
         fs::rename(work + "/disk.img", work + "/ro/disk.img");
         fs::permissions(work + "/ro/disk.img", fs::perms::all & ~fs::perms::owner_exec & ~fs::perms::group_exec &
                                                      ~fs::perms::others_exec);
         fs::permissions(work + "/ro", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                           fs::perms::others_read | fs::perms::others_exec);
       },
       {"-i", "ro/disk.img", "/W", "kick.wav", "NEW"}, kImportLines + "\nWrite error! \nDisk write protected!\n",
       "tovix: cannot replace ro/disk.img: its folder is not writable\n", 1, std::nullopt, true},
      // The sound file and why it cannot be read.
      {"missing sound file", nothing, {"-i", "disk.img", "/W", "kick.wav", "NEW"},
       "\n Overwriting: \"000000000000\"\nSample number=1\n\nError reading kick.wav!\n",
       "tovix: kick.wav: No such file or directory\n", 1, std::nullopt},
      {"text file as a sound", text("kick.wav", "hello\n"), {"-i", "disk.img", "/L", "/W", "kick.wav", "NEW"},
       "\nSample number=1\n", "tovix: kick.wav: Format not recognised.\n", 1, "** Error Reading File **\r\n"},
      // The PC file of an export and why it cannot be made: a status line in the log as well.
      {"export into a missing folder", nothing, {"-i", "disk.img", "KICK", "none/out.wav"},
       "\nError creating none/out.wav\n", "tovix: none/out.wav: No such file or directory\n", 1, std::nullopt},
      {"export into a missing folder, logged", nothing, {"-i", "disk.img", "/L", "KICK", "none/out.wav"},
       "\nError creating none/out.wav\n", "tovix: none/out.wav: No such file or directory\n", 1,
       "** Error Creating File **\r\n"},
      // A device is no file to replace: it is refused, never opened.
      {"export onto a device", nothing, {"-i", "disk.img", "KICK", "/dev/full"}, "\nError creating /dev/full\n",
       "tovix: /dev/full: a device, not a regular file\n", 1, std::nullopt},
      {"export onto a device, logged", nothing, {"-i", "disk.img", "/L", "KICK", "/dev/full"},
       "\nError creating /dev/full\n", "tovix: /dev/full: a device, not a regular file\n", 1,
       "** Error Creating File **\r\n"},
      // --check alone: with a job or /L the command line is refused before anything is written.
      {"--check with /L", nothing, {"--check", "-i", "disk.img", "/L"}, "", usage(checkNoLog), 2, std::nullopt},
      {"--check with B: and /L", nothing, {"--check", "-i", "disk.img", "B:", "/L"}, "", usage(checkNoLog), 2,
       std::nullopt},
      {"--check with an export", nothing, {"--check", "-i", "disk.img", "KICK", "out.wav"}, "", usage(checkAlone), 2,
       std::nullopt},
      {"--check with a format", nothing, {"--check", "-i", "disk.img", "/F", "NEW"}, "", usage(checkAlone), 2,
       std::nullopt},
      {"--check with a drive letter", nothing, {"--check", "-i", "disk.img", "B:"}, "Volume is consistent\n", "", 0,
       std::nullopt},
      // An image keeps its density: a format at the other one leaves it. --density goes with a
      // format alone.
      {"double-density format of a high-density image", nothing, {"--density", "dd", "-i", "disk.img", "/F1", "NEW"},
       "\nFormatting drive A: as Akai S1000 \"NEW\"\n\nMedia type not found!\n",
       "tovix: disk.img: a high-density image cannot be formatted as a double-density one\n", 1, std::nullopt},
      {"double-density format of a high-density image, logged", nothing,
       {"--density", "dd", "-i", "disk.img", "/L", "/F", "NEW"}, "",
       "tovix: disk.img: a high-density image cannot be formatted as a double-density one\n", 1,
       "** Disk Error **\r\n"},
      {"--density of no density", nothing, {"--density", "ed", "-i", "disk.img", "/F", "NEW"}, "",
       usage("option --density needs dd or hd"), 2, std::nullopt},
      {"--density with a listing", nothing, {"--density", "hd", "-i", "disk.img"}, "",
       usage("--density goes with a format (/F) or --convert only"), 2, std::nullopt},
      // An empty name finds no file to read and makes no sample.
      {"import of an empty NAME", kick, {"-i", "disk.img", "/W", "kick.wav", ""}, "",
       usage("the sample NAME after /W FILE is empty"), 2, std::nullopt},
      {"import of an empty NAME, logged", kick, {"-i", "disk.img", "/L", "/W", "kick.wav", ""}, "",
       usage("the sample NAME after /W FILE is empty"), 2, std::nullopt},
      {"import of an empty FILE", nothing, {"-i", "disk.img", "/W", "", "NEW"}, "",
       usage("the FILE after /W is empty"), 2, std::nullopt},
      {"export of an empty NAME", nothing, {"-i", "disk.img", "", "out.wav"}, "",
       usage("the NAME of the file to copy is empty"), 2, std::nullopt},
      {"raw export of an empty NAME", nothing, {"-i", "disk.img", "/RS", "", "out.raw"}, "",
       usage("the NAME of the file to copy is empty"), 2, std::nullopt},
      {"export to an empty FILE", nothing, {"-i", "disk.img", "KICK", ""}, "", usage("the FILE to copy to is empty"),
       2, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (const std::string why = c.asNobody ? testing::whyCannotRunAs(kNobody) : ""; !why.empty()) {
      std::cout << why << ": " << c.what << "\n";
      continue;
    }
    TempDir dir;
    const std::string work = dir.file("work");
    fs::create_directory(work);
    fs::permissions(work, fs::perms::all);
    writeFile(work + "/disk.img", kickImage());
    c.make(work);
    std::vector<std::string> before = namesIn(work);
    std::map<std::string, std::vector<std::uint8_t>> contents;
    for (const std::string& name : before) {
      if (fs::is_regular_file(work + "/" + name)) contents[name] = readFile(work + "/" + name);
    }

    const testing::ProcessRun run = runToolProcess(c.args, work, c.asNobody ? std::optional(kNobody) : std::nullopt);
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(run.exit, c.exit);
    const std::string log = work + "/tovixlog.log";
    EXPECT_EQ(fs::exists(log), c.log.has_value());
    if (c.log) {
      EXPECT_EQ(readText(log), *c.log);
    }

    // Nothing else is made, and nothing that was there changes.
    if (c.log) before.push_back("tovixlog.log");
    std::sort(before.begin(), before.end());
    EXPECT_EQ(namesIn(work), before);
    for (const auto& [name, bytes] : contents) EXPECT_EQ(readFile(work + "/" + name), bytes) << name;
  }
}

}  // namespace
}  // namespace tovix
