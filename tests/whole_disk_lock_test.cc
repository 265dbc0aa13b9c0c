// A run on a partition's device takes the lock of its whole disk's device too: the disk is found
// through sysfs (here a tree of files laid out as the kernel lays it), and a run on the disk,
// which locks the disk's device alone, and one on its partition hold each other off.
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/sysmacros.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "floppy/disk_file.h"
#include "floppy/whole_disk.h"
#include "support/loop_device.h"
#include "support/temp_dir.h"

namespace tovix {
namespace {

using testing::TempDir;

void put(const std::filesystem::path& path, const std::string& text) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path) << text;
}

// sys/dev/block/8:16 and 8:17 as the kernel links them: the disk sdb and its partition sdb1,
// whose disk's uevent names it as `devname` says.
void layOut(const std::filesystem::path& sys, const std::string& diskDev, const std::string& devname) {
  const std::filesystem::path disk = sys / "devices/virtual/block/sdb";
  put(disk / "dev", diskDev + "\n");
  put(disk / "uevent", "MAJOR=8\nMINOR=16\n" + (devname.empty() ? std::string() : "DEVNAME=" + devname + "\n") + "DEVTYPE=disk\n");
  put(disk / "sdb1/dev", "8:17\n");
  put(disk / "sdb1/partition", "1\n");
  std::filesystem::create_directories(sys / "dev/block");
  std::filesystem::create_directory_symlink("../../devices/virtual/block/sdb", sys / "dev/block/8:16");
  std::filesystem::create_directory_symlink("../../devices/virtual/block/sdb/sdb1", sys / "dev/block/8:17");
}

TEST(WholeDisk, APartitionNamesItsDisksNodeAndNothingElseDoes) {
  struct Case {
    const char* what;
    unsigned minor;            // of the device asked about, major 8
    const char* diskDev;       // the disk's dev file
    std::string devname;       // its uevent's DEVNAME
    const char* node;          // what is found, under dev/; empty: none
  };
  const Case cases[] = {
      {"a partition", 17, "8:16", "sdb", "sdb"},
      {"the whole disk", 16, "8:16", "sdb", ""},
      {"a number sysfs does not know", 33, "8:16", "sdb", ""},
      {"a disk without a name", 17, "8:16", "", ""},
      {"a name that climbs out of the nodes", 17, "8:16", "../etc/passwd", ""},
      {"a dev file that is no number", 17, "eight", "sdb", ""},
      {"a name in a folder of nodes", 17, "8:16", "disks/sdb", "disks/sdb"},
      {"a name with a NUL in it", 17, "8:16", std::string("sdb\0x", 5), ""},
      {"a name with a blank in it", 17, "8:16", "sd b", ""},
      {"a name with a control character", 17, "8:16", "sd\tb", ""},
      {"a name of the folder itself", 17, "8:16", ".", ""},
      {"a name that ends in a folder", 17, "8:16", "sdb/", ""},
      {"a name with an empty step", 17, "8:16", "disks//sdb", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    layOut(dir.path() / "sys", c.diskDev, c.devname);
    const WholeDisk disk = wholeDiskOf(makedev(8, c.minor), dir.file("sys"), "/nodes");
    if (std::string(c.node).empty()) {
      EXPECT_EQ(disk.node, "");
      continue;
    }
    EXPECT_EQ(disk.node, std::string("/nodes/") + c.node);
    EXPECT_EQ(disk.device, makedev(8, 16));
  }
}

// Only regular files of sysfs are read: where the disk's dev or uevent file, or the partition's
// mark, is a FIFO, a writer waiting on it stays waiting, and no disk is found.
TEST(WholeDisk, NoFileOfSysfsButARegularOneIsOpened) {
  for (const char* file : {"devices/virtual/block/sdb/dev", "devices/virtual/block/sdb/uevent",
                           "devices/virtual/block/sdb/sdb1/partition"}) {
    SCOPED_TRACE(file);
    TempDir dir;
    layOut(dir.path() / "sys", "8:16", "sdb");
    const std::string fifo = dir.file("sys/" + std::string(file));
    std::filesystem::remove(fifo);
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::atomic<bool> writerIn{false};
    std::thread writer([&] {
      const int w = ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
      writerIn = true;
      if (w >= 0) ::close(w);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(wholeDiskOf(makedev(8, 17), dir.file("sys"), "/nodes").node, "");
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(writerIn.load()) << "the FIFO was opened";
    const int release = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    writer.join();
    if (release >= 0) ::close(release);
  }
}

// The node sysfs names is opened only when it is the block device of the disk's number: a FIFO
// there is not opened at all (a writer waiting on it stays waiting), nor a character device, a
// file, a link to the disk, or a block device of another number.
TEST(WholeDisk, OnlyTheDisksOwnBlockDeviceIsOpened) {
  TempDir dir;
  struct stat loop {};
  const bool haveBlock = ::stat("/dev/loop0", &loop) == 0 && S_ISBLK(loop.st_mode);
  ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);
  testing::writeFile(dir.file("file"), std::vector<std::uint8_t>(512));
  std::filesystem::create_symlink("/dev/loop0", dir.path() / "link");
  struct Case {
    const char* what;
    std::string node;
    dev_t device;
    bool opened;
  };
  std::vector<Case> cases = {
      {"a FIFO", dir.file("fifo"), makedev(7, 0), false},
      {"a character device", "/dev/null", makedev(1, 3), false},
      {"a regular file", dir.file("file"), makedev(7, 0), false},
      {"nothing", dir.file("none"), makedev(7, 0), false},
  };
  if (haveBlock) {
    cases.push_back({"a link to the disk", dir.file("link"), loop.st_rdev, false});
    cases.push_back({"a block device of another number", "/dev/loop0", loop.st_rdev + 1, false});
    cases.push_back({"the disk", "/dev/loop0", loop.st_rdev, true});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A writer of the FIFO waits until a reader opens it.
    std::atomic<bool> writerIn{false};
    std::thread writer;
    if (c.node == dir.file("fifo")) {
      writer = std::thread([&] {
        const int w = ::open(c.node.c_str(), O_WRONLY | O_CLOEXEC);
        writerIn = true;
        if (w >= 0) ::close(w);
      });
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    const int fd = openWholeDisk({c.node, c.device});
    EXPECT_EQ(fd >= 0, c.opened);
    if (fd >= 0) ::close(fd);
    if (writer.joinable()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      EXPECT_FALSE(writerIn.load()) << "the FIFO was opened";
      const int release = ::open(c.node.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
      writer.join();
      if (release >= 0) ::close(release);
    }
  }
}

// An image of 8 MB whose partition table holds one partition from sector 2048 on.
void writePartitionedImage(const std::string& path) {
  std::vector<std::uint8_t> image(8 << 20);
  const std::uint8_t entry[16] = {0, 0, 0, 0, 0x83, 0, 0, 0, 0x00, 0x08, 0, 0, 0x00, 0x20, 0, 0};
  std::copy(std::begin(entry), std::end(entry), image.begin() + 0x1BE);
  image[510] = 0x55;
  image[511] = 0xAA;
  testing::writeFile(path, image);
}

TEST(WholeDisk, ARunOnAPartitionAndARunOnItsDiskHoldEachOtherOff) {
  TempDir dir;
  writePartitionedImage(dir.file("card.img"));
  const testing::LoopDevice loop(dir.file("card.img"), testing::LoopDevice::Access::ReadOnly, true);
  if (loop.path().empty()) GTEST_SKIP() << loop.why();
  const std::string partition = loop.path() + "p1";
  for (int tries = 0; tries < 5 && !std::filesystem::exists(partition); ++tries) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (!std::filesystem::exists(partition)) GTEST_SKIP() << "the kernel shows no partitions of loop devices here";

  // A run on the whole disk holds its device's lock: a reader of the partition waits for it,
  // and says whom it waits for.
  const int disk = ::open(loop.path().c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(disk, 0);
  ASSERT_EQ(::flock(disk, LOCK_EX), 0);
  DiskFile reader = DiskFile::open(partition, true);
  ASSERT_TRUE(reader.isOpen()) << reader.why();
  std::atomic<bool> told{false};
  std::atomic<bool> held{false};
  std::string waitedFor;
  std::thread run([&] {
    const std::string why = reader.lock(false, [&](const std::string& name) {
      waitedFor = name;
      told = true;
    });
    EXPECT_EQ(why, "");
    held = true;
  });
  for (int tries = 0; tries < 100 && !told; ++tries) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(told.load());
  EXPECT_FALSE(held.load());
  ::flock(disk, LOCK_UN);
  run.join();
  EXPECT_TRUE(held.load());
  EXPECT_EQ(waitedFor, loop.path());

  // And while the reader holds the partition, a writer of the disk waits for it; another
  // reader does not.
  EXPECT_EQ(::flock(disk, LOCK_EX | LOCK_NB), -1);
  EXPECT_EQ(errno, EWOULDBLOCK);
  EXPECT_EQ(::flock(disk, LOCK_SH | LOCK_NB), 0);
  ::close(disk);
}

}  // namespace
}  // namespace tovix
