// The disks of numbered blocks that the hard-disk structures read: bytes in memory and a file
// read in place, each with a partial block at its end read with zeros behind it and nothing
// read past it; a path that is no regular file refused without waiting on it.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <thread>
#include <vector>

#include "floppy/numbered_blocks.h"
#include "support/temp_dir.h"

namespace tovix {
namespace {

using testing::TempDir;

// 2.5 blocks of 8 bytes: 0, 1, 2, ... 19.
std::vector<std::uint8_t> counted() {
  std::vector<std::uint8_t> bytes(20);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i);
  return bytes;
}

void expectCounted(NumberedBlocks& disk, std::uint32_t blocks) {
  EXPECT_EQ(disk.blockBytes(), 8);
  ASSERT_EQ(disk.blockCount(), blocks);
  std::vector<std::uint8_t> block(8, 0xEE);
  ASSERT_EQ(disk.read(1, block), status::kOk);
  EXPECT_EQ(block, (std::vector<std::uint8_t>{8, 9, 10, 11, 12, 13, 14, 15}));
  ASSERT_EQ(disk.read(2, block), status::kOk);
  EXPECT_EQ(block, (std::vector<std::uint8_t>{16, 17, 18, 19, 0, 0, 0, 0}));
  for (std::uint32_t b = 3; b < blocks; ++b) {
    std::fill(block.begin(), block.end(), 0xEE);
    ASSERT_EQ(disk.read(b, block), status::kOk);
    EXPECT_EQ(block, std::vector<std::uint8_t>(8, 0));
  }
  EXPECT_EQ(disk.read(blocks, block), status::kSectorNotFound);
  EXPECT_EQ(disk.read(0xFFFFFFFF, block), status::kSectorNotFound);
  std::vector<std::uint8_t> small(7);
  EXPECT_EQ(disk.read(0, small), status::kSectorNotFound);
}

TEST(NumberedBlocks, MemoryAndFileReadTheSameBlocks) {
  const std::vector<std::uint8_t> bytes = counted();
  MemoryBlocks memory(bytes, 8);
  expectCounted(memory, 3);
  MemoryBlocks longer(bytes, 8, 6);  // a blank end that is not stored
  expectCounted(longer, 6);

  TempDir dir;
  testing::writeFile(dir.file("disk.img"), bytes);
  FileBlocks file(dir.file("disk.img"), 8);
  ASSERT_TRUE(file.isOpen()) << file.why();
  expectCounted(file, 3);
}

TEST(NumberedBlocks, FileThatIsNoRegularFileIsRefusedAtOnce) {
  TempDir dir;
  ASSERT_EQ(::mkfifo(dir.file("pipe").c_str(), 0600), 0);
  ASSERT_EQ(::mkdir(dir.file("folder").c_str(), 0700), 0);
  struct Case {
    std::string path;
    const char* why;
  };
  const Case cases[] = {
      {dir.file("pipe"), ": not a regular file"},
      {dir.file("folder"), ": not a regular file"},
      {dir.file("missing"), ": No such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // In a child under a time limit: an open that waits on the FIFO fails the test, not CI.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      FileBlocks disk(c.path, 8192);
      const bool refused = !disk.isOpen() && disk.why() == c.path + c.why && disk.blockCount() == 0;
      ::_exit(refused ? 0 : 1);
    }
    int status = 0;
    pid_t done = 0;
    for (int waited = 0; waited < 500 && done == 0; ++waited) {
      done = ::waitpid(child, &status, WNOHANG);
      if (done == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (done == 0) {
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
      FAIL() << "the open waited";
    }
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
}

}  // namespace
}  // namespace tovix
