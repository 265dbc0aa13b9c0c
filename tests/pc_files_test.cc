// The files of the PC that a run replaces or refuses: an export never replaces a file its user
// could not write, a replaced file keeps its mode, owner and group, an image that loses its
// hard links says so, an export never replaces the run's log or image, and /F destroys no file
// that is not an Akai image. Whole runs of the program in a folder of their own.
#include <gtest/gtest.h>

#include <sys/stat.h>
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

using Bytes = std::vector<std::uint8_t>;

constexpr uid_t kOther = 1234;  // a user of no account, whose files root keeps as they are

std::vector<std::string> namesIn(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

struct stat statOf(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
  return info;
}

void own(const std::string& path, uid_t user, mode_t mode) {
  ASSERT_EQ(::chown(path.c_str(), user, user), 0) << path;
  ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path;
}

std::string formatted(const std::string& label) {
  std::string marks;
  for (int i = 0; i < 80; ++i) marks += "■";
  return "\nFormatting drive A: as Akai S3000 \"" + label + "\"\n" + std::string(79, '_') + "\r" + marks +
         "\nFinished!\n";
}

// What the folder holds after a run, beside what the case made.
struct Left {
  std::string name;
  enum { Same, Changed } state;
  std::optional<uid_t> owner{};  // and group of the same number
  std::optional<mode_t> mode{};
};

TEST(PcFiles, WhatARunReplacesAndWhatItLeavesAlone) {
  const std::string exported = "\n Copying \"KICK        \" to out.wav\nFs=32000\nFinished!\n";
  const std::string notAkai = " bytes is not the size of an Akai disk image (819200 or 1638400)";
  struct Case {
    std::string what;
    std::function<void(const std::string&)> make;  // in the folder, beside disk.img (holding KICK)
    std::vector<std::string> args;
    std::string out;
    std::string err;
    int exit;
    std::vector<Left> left;  // every file the folder holds afterwards
    bool asNobody = false;
    std::optional<std::string> log{};
  };
  const auto file = [](const std::string& name, std::size_t size, uid_t user, mode_t mode) {
    return [=](const std::string& work) {
      writeFile(work + "/" + name, Bytes(size, 0x5A));
      own(work + "/" + name, user, mode);
    };
  };
  const auto kick = [](const std::string& work) {
    fs::copy_file(std::string(TOVIX_TEST_DATA) + "/ramp.wav", work + "/kick.wav");
  };
  const auto nothing = [](const std::string&) {};
  const Left image{"disk.img", Left::Same};

  const Case cases[] = {
      // The export replaces only a file its user may write, as an open in place would.
      {"export over a file of another user", file("out.wav", 10, 0, 0644), {"-i", "disk.img", "KICK", "out.wav"},
       "\nError creating out.wav\n", "tovix: out.wav: Permission denied\n", 1,
       {image, {"out.wav", Left::Same, 0, 0644}}, true},
      {"export over a file of one's own without write permission", file("out.wav", 10, kNobody, 0444),
       {"-i", "disk.img", "KICK", "out.wav"}, "\nError creating out.wav\n", "tovix: out.wav: Permission denied\n", 1,
       {image, {"out.wav", Left::Same, kNobody, 0444}}, true},
      {"export over a file of one's own", file("out.wav", 10, kNobody, 0604), {"-i", "disk.img", "KICK", "out.wav"},
       exported, "", 0, {image, {"out.wav", Left::Changed, kNobody, 0604}}, true},
      // In a folder where no file can be made beside it, a file of one's own is written in
      // place, and keeps every old byte until the copy is whole.
      {"export in place in a folder one cannot write",
       [&](const std::string& work) {
         file("out.wav", 10, kNobody, 0604)(work);
         ::chmod(work.c_str(), 0555);
       },
       {"-i", "disk.img", "KICK", "out.wav"}, exported, "", 0, {image, {"out.wav", Left::Changed, kNobody, 0604}}, true},
      {"damaged export in place in a folder one cannot write",
       [&](const std::string& work) {
         Bytes damaged = kickImage();
         for (int i = 0; i < 4; ++i) damaged[17 * 1024 + 26 + static_cast<std::size_t>(i)] = 0x7F;  // words counted
         writeFile(work + "/disk.img", damaged);
         file("out.wav", 10, kNobody, 0604)(work);
         ::chmod(work.c_str(), 0555);
       },
       {"-i", "disk.img", "KICK", "out.wav"}, "\n Copying \"KICK        \" to out.wav\nFile is damaged!\n", "", 1,
       {image, {"out.wav", Left::Same, kNobody, 0604}}, true},
      {"export by root over a file of another user", file("out.wav", 10, kOther, 0640),
       {"-i", "disk.img", "KICK", "out.wav"}, exported, "", 0, {image, {"out.wav", Left::Changed, kOther, 0640}}},
      // The image keeps its owner and group; its other names keep the old image, which is said.
      {"import by root onto an image of another user",
       [&](const std::string& work) {
         kick(work);
         own(work + "/disk.img", kOther, 0660);
       },
       {"-i", "disk.img", "/L", "/W", "kick.wav", "NEW"},
       "\nSample number=1\n\nFs=32000, \nbits=16, 2000 bytes\n", "", 0,
       {{"disk.img", Left::Changed, kOther, 0660}, {"kick.wav", Left::Same}}, false, "** Sample Copied **\r\n"},
      {"import onto an image with another hard link",
       [&](const std::string& work) {
         kick(work);
         fs::create_hard_link(work + "/disk.img", work + "/other.img");
       },
       {"-i", "disk.img", "/L", "/W", "kick.wav", "NEW"}, "\nSample number=1\n\nFs=32000, \nbits=16, 2000 bytes\n",
       "tovix: disk.img is a new file now: its 1 other hard link still names the old image\n", 0,
       {{"disk.img", Left::Changed}, {"kick.wav", Left::Same}, {"other.img", Left::Same}}, false,
       "** Sample Copied **\r\n"},
      // An export refuses the log of the run and the image, by any name.
      {"export onto the log", nothing, {"-i", "disk.img", "/L", "KICK", "tovixlog.log"},
       "\nError creating tovixlog.log\n", "tovix: tovixlog.log: it is the log file of this run\n", 1, {image}, false,
       "** Error Creating File **\r\n"},
      {"export onto a link to the log",
       [](const std::string& work) { fs::create_symlink("tovixlog.log", work + "/log.lnk"); },
       {"-i", "disk.img", "/L", "KICK", "log.lnk"}, "\nError creating log.lnk\n",
       "tovix: log.lnk: it is the log file of this run\n", 1, {image, {"log.lnk", Left::Same}}, false,
       "** Error Creating File **\r\n"},
      {"export to a file of the log's name without /L", nothing, {"-i", "disk.img", "KICK", "tovixlog.log"},
       "\n Copying \"KICK        \" to tovixlog.log\nFs=32000\nFinished!\n", "", 0,
       {image, {"tovixlog.log", Left::Changed}}},
      {"export onto a link to the image",
       [](const std::string& work) { fs::create_hard_link(work + "/disk.img", work + "/same.img"); },
       {"-i", "disk.img", "KICK", "same.img"}, "\nError creating same.img\n",
       "tovix: same.img: it is the image the file comes from\n", 1, {image, {"same.img", Left::Same}}},
      // /F makes a new image or formats an Akai image again at its own density; every other file
      // stays.
      {"format of a file of another size", file("notes.txt", 1234, 0, 0644), {"-i", "notes.txt", "/F", "X"},
       "\nFormatting drive A: as Akai S3000 \"X\"\n\nMedia type not found!\n",
       "tovix: notes.txt: 1234" + notAkai + "\n", 1, {image, {"notes.txt", Left::Same}}},
      {"format of an empty file", file("empty.img", 0, 0, 0644), {"-i", "empty.img", "/L", "/F", "X"}, "",
       "tovix: empty.img: 0" + notAkai + "\n", 1, {image, {"empty.img", Left::Same}}, false, "** Disk Error **\r\n"},
      {"format of a PC disk image", file("pc.img", 1474560, 0, 0644), {"-i", "pc.img", "/L", "/F", "X"}, "",
       "tovix: pc.img: 1474560" + notAkai + "\n", 1, {image, {"pc.img", Left::Same}}, false, "** Disk Error **\r\n"},
      {"format of a double-density image", file("dd.img", 819200, 0, 0644), {"-i", "dd.img", "/F", "X"},
       formatted("X"), "", 0, {image, {"dd.img", Left::Changed}}},
      {"high-density format of a double-density image", file("dd.img", 819200, 0, 0644),
       {"--density", "hd", "-i", "dd.img", "/F", "X"}, "\nFormatting drive A: as Akai S3000 \"X\"\n\nMedia type not found!\n",
       "tovix: dd.img: a double-density image cannot be formatted as a high-density one\n", 1,
       {image, {"dd.img", Left::Same}}},
      {"format of a high-density image", nothing, {"-i", "disk.img", "/F", "X"}, formatted("X"), "", 0,
       {{"disk.img", Left::Changed}}},
      {"format of a missing image", nothing, {"-i", "new.img", "/F", "X"}, formatted("X"), "", 0,
       {image, {"new.img", Left::Changed}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (::geteuid() != 0) {
      std::cout << "needs root to own files as other users: " << c.what << "\n";
      continue;
    }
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
    std::map<std::string, Bytes> before;
    for (const std::string& name : namesIn(work)) {
      if (fs::is_regular_file(fs::symlink_status(work + "/" + name))) before[name] = readFile(work + "/" + name);
    }

    const testing::ProcessRun run = runToolProcess(c.args, work, c.asNobody ? std::optional(kNobody) : std::nullopt);
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(run.exit, c.exit);
    const std::string log = work + "/tovixlog.log";
    if (c.log) {
      EXPECT_EQ(readText(log), *c.log);
      fs::remove(log);
    }

    std::vector<std::string> names;
    for (const Left& left : c.left) {
      SCOPED_TRACE(left.name);
      const std::string path = work + "/" + left.name;
      names.push_back(left.name);
      if (left.state == Left::Same) {
        EXPECT_EQ(readFile(path), before[left.name]);
      } else {
        EXPECT_NE(readFile(path), before[left.name]);
      }
      const struct stat info = statOf(path);
      if (left.owner) {
        EXPECT_EQ(info.st_uid, *left.owner);
        EXPECT_EQ(info.st_gid, *left.owner);
      }
      if (left.mode) {
        EXPECT_EQ(info.st_mode & 07777, *left.mode);
      }
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(namesIn(work), names) << "no temporary file, nothing else";
  }
}

}  // namespace
}  // namespace tovix
