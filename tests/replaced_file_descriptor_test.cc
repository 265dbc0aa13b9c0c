// A copy into a file the caller holds open: written from its start over whatever it held, cut
// to the copy's length, and left open for the caller to read.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/replaced_file.h"
#include "support/temp_dir.h"

namespace tovix {
namespace {

using testing::readFile;
using testing::TempDir;
using testing::writeFile;

TEST(ReplacedFileDescriptor, WritesFromTheStartOverTheOldBytesAndLeavesItOpen) {
  TempDir dir;
  const std::string path = dir.file("held");
  writeFile(path, std::vector<std::uint8_t>(100000, 0xEE));
  const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::lseek(fd, 5000, SEEK_SET), 5000);  // where a read before left it
  const std::vector<std::uint8_t> copy(70000, 0x42);  // beyond what is held back before a write
  {
    ReplacedFile out(fd);
    ASSERT_TRUE(out.created());
    out.put(std::uint8_t{7});
    out.put(copy);
    ASSERT_TRUE(out.commit(true));
  }
  std::vector<std::uint8_t> want(1 + copy.size(), 0x42);
  want[0] = 7;
  EXPECT_EQ(readFile(path), want);
  struct stat info {};
  EXPECT_EQ(::fstat(fd, &info), 0) << "the caller's descriptor was closed";
  {
    ReplacedFile again(fd);  // a second copy, shorter, into the same file
    again.put(std::vector<std::uint8_t>{1, 2, 3});
    ASSERT_TRUE(again.commit(false));
  }
  EXPECT_EQ(readFile(path), (std::vector<std::uint8_t>{1, 2, 3}));
  ::close(fd);
}

TEST(ReplacedFileDescriptor, OneThatCannotBeWrittenIsNotCreated) {
  TempDir dir;
  const std::string path = dir.file("read-only");
  writeFile(path, {1, 2, 3});
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  {
    ReplacedFile out(fd);
    EXPECT_FALSE(out.created());
    EXPECT_NE(out.error(), 0);
  }
  EXPECT_EQ(readFile(path), (std::vector<std::uint8_t>{1, 2, 3}));
  ::close(fd);
}

}  // namespace
}  // namespace tovix
