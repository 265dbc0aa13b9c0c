// A file replaced by its name in a folder held open: a link or a file there is replaced, a link
// never written through, also one that appears while the file is written; without leave to replace, a file
// that appears by the commit is kept; a pipe is refused without being opened.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/replaced_file.h"
#include "support/temp_dir.h"
#include "support/time_limit.h"

namespace tovix {
namespace {

namespace fs = std::filesystem;
using testing::readFile;
using testing::TempDir;
using testing::writeFile;
using Bytes = std::vector<std::uint8_t>;

const Bytes kVictim = {'m', 'i', 'n', 'e'};
const Bytes kNew = {'n', 'e', 'w'};

bool isLink(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

// Replacing swaps the new file's name with what is there and removes that: a link goes as the
// link itself, a file whole, and a folder that came meanwhile is swapped back and kept.
TEST(ReplacedFileInFolder, LinksAreReplacedOrKeptNeverFollowed) {
  enum class There { Link, File, Folder };
  struct Case {
    std::string what;
    bool replace;
    bool first;  // what is there is there when the file is begun, or comes before the commit
    There there;
    int error;   // of a commit that fails
  };
  const Case cases[] = {
      {"a link there, replaced", true, true, There::Link, 0},
      {"a link that comes meanwhile, replaced", true, false, There::Link, 0},
      {"a link there, kept", false, true, There::Link, EEXIST},
      {"a link that comes meanwhile, kept", false, false, There::Link, EEXIST},
      {"a file there, replaced", true, true, There::File, 0},
      {"a file that comes meanwhile, replaced", true, false, There::File, 0},
      {"a folder that comes meanwhile, kept", true, false, There::Folder, EISDIR},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    fs::create_directory(dir.file("out"));
    writeFile(dir.file("victim"), kVictim);
    const std::string name = dir.file("out/SINE440.wav");
    const auto put = [&] {
      if (c.there == There::Link) fs::create_symlink("../victim", name);
      if (c.there == There::File) writeFile(name, kVictim);
      if (c.there == There::Folder) {
        fs::create_directory(name);
        writeFile(name + "/inside", kVictim);
      }
    };
    if (c.first) put();
    const int folder = openFolder(dir.file("out"));
    ASSERT_GE(folder, 0);
    {
      ReplacedFile out(folder, "SINE440.wav", ".tovix-export-", c.replace);
      ASSERT_TRUE(out.created()) << out.reason();
      out.put(kNew);
      if (!c.first) put();
      EXPECT_EQ(out.commit(false), c.error == 0);
      EXPECT_EQ(out.error(), c.error);
    }
    ::close(folder);
    EXPECT_EQ(readFile(dir.file("victim")), kVictim) << "written through the link";
    EXPECT_EQ(isLink(name), c.error != 0 && c.there == There::Link);
    if (c.error == 0) {
      EXPECT_EQ(readFile(name), kNew);
    }
    if (c.there == There::Folder) {
      EXPECT_EQ(readFile(name + "/inside"), kVictim);
    }
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir.file("out"))) names.push_back(entry.path().filename());
    EXPECT_EQ(names, std::vector<std::string>{"SINE440.wav"});
  }
}

TEST(ReplacedFileInFolder, APipeIsRefusedWithoutBeingOpened) {
  TempDir dir;
  const std::string pipe = dir.file("pipe.wav");
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  // In a child: an open of the pipe would wait for a reader for ever.
  const std::optional<int> refused = testing::finishesWithin(10, [&] {
    const ReplacedFile byPath(pipe, ".tovix-export-", ReplacedFile::Fallback::InPlace, ReplacedFile::Links::Replaced);
    const int folder = openFolder(dir.path().string());
    const ReplacedFile byName(folder, "pipe.wav", ".tovix-export-", true);
    const bool both = !byPath.created() && !byName.created() && byPath.error() == kNotRegularFile &&
                      byName.reason() == "a FIFO (named pipe), not a regular file";
    return both ? 0 : 1;
  });
  EXPECT_EQ(refused, 0);
  EXPECT_TRUE(fs::is_fifo(pipe));
}

}  // namespace
}  // namespace tovix
