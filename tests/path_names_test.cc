// Paths worked out without std::filesystem: the normal form of a path, and what a path names
// once its links are resolved, for the parts of it that exist and those that do not yet. The
// files of an instrument are kept within its folder by these.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "base/path_names.h"
#include "support/temp_dir.h"

namespace tovix {
namespace {

using testing::TempDir;

TEST(PathNames, LexicallyNormal) {
  struct Case {
    std::string path, normal;
  };
  const Case cases[] = {
      {"", ""},
      {"a", "a"},
      {"a//b/./c", "a/b/c"},
      {"a/b/../c", "a/c"},
      {"a/..", "."},
      {"../a/../../b", "../../b"},
      {"/../a", "/a"},
      {"/a/b/../../..", "/"},
      {"./", "."},
      {"/a/b/", "/a/b"},
  };
  for (const Case& c : cases) EXPECT_EQ(lexicallyNormal(c.path), c.normal) << c.path;
}

TEST(PathNames, WeaklyCanonicalResolvesTheLinksOfWhatExists) {
  TempDir dir;
  int error = 0;
  const std::string root = *canonicalPath(dir.path().string(), error);
  ASSERT_EQ(::mkdir((root + "/in").c_str(), 0777), 0);
  ASSERT_EQ(::mkdir((root + "/out").c_str(), 0777), 0);
  ASSERT_EQ(::symlink("../out", (root + "/in/away").c_str()), 0);
  ASSERT_EQ(::symlink("nowhere", (root + "/in/dangling").c_str()), 0);
  ASSERT_EQ(::symlink("loop", (root + "/in/loop").c_str()), 0);
  struct Case {
    std::string path, resolved;
  };
  const Case cases[] = {
      {root + "/in", root + "/in"},
      {root + "/in/new/file.wav", root + "/in/new/file.wav"},
      {root + "/in/away/x.wav", root + "/out/x.wav"},  // a link on the way is followed
      {root + "/in/./away/../in/y", root + "/in/y"},
      {root + "/in/dangling", root + "/in/dangling"},  // where nothing is yet, lexically
  };
  for (const Case& c : cases) {
    const std::optional<std::string> resolved = weaklyCanonicalPath(c.path, error);
    ASSERT_TRUE(resolved) << c.path;
    EXPECT_EQ(*resolved, c.resolved) << c.path;
  }
  EXPECT_FALSE(weaklyCanonicalPath(root + "/in/loop/x", error));
  EXPECT_EQ(error, ELOOP);
  EXPECT_FALSE(canonicalPath(root + "/in/none", error));
  EXPECT_EQ(error, ENOENT);
}

TEST(PathNames, MakeFoldersMakesTheMissingOnesAndNothingOverAFile) {
  TempDir dir;
  int error = 0;
  EXPECT_TRUE(makeFolders(dir.file("a/b/c"), error));
  EXPECT_TRUE(isFolder(dir.file("a/b/c")));
  EXPECT_TRUE(makeFolders(dir.file("a/b"), error));  // there already
  testing::writeFile(dir.file("a/file"), {1});
  EXPECT_FALSE(makeFolders(dir.file("a/file/d"), error));
  EXPECT_EQ(error, ENOTDIR);
  EXPECT_FALSE(isFolder(dir.file("a/file")));
}

}  // namespace
}  // namespace tovix
