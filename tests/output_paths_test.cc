// Where a run writes, against paths it did not make: a link where a file goes is replaced, never
// written through, so nothing outside the folder given changes; a pipe or a device is refused
// before anything waits on it; a folder that cannot be looked up is the folder's failure, not a
// crash; the log goes in place whole; a killed run's temporary files go with a later run. Whole
// runs of the program, each under a deadline, so that one that would wait forever fails.
#include <gtest/gtest.h>

#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "support/time_limit.h"
#include "support/tool_process.h"

namespace tovix {
namespace {

namespace fs = std::filesystem;
using testing::readFile;
using testing::readText;
using testing::TempDir;
using testing::writeFile;
using Bytes = std::vector<std::uint8_t>;

const Bytes kVictim = {'m', 'i', 'n', 'e'};

std::string fixture() { return std::string(TOVIX_TEST_IMAGES) + "/s1000_hd_3samples.img"; }

bool isRegular(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool isLink(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

// The temporary names under `folder`, but those the case keeps.
std::vector<std::string> temporaryFiles(const std::string& folder, const std::vector<std::string>& kept) {
  std::vector<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(".tovix-", 0) != 0) continue;
    const std::string path = fs::relative(entry.path(), folder).string();
    if (std::find(kept.begin(), kept.end(), path) == kept.end()) names.push_back(path);
  }
  return names;
}

// A file of a run that is gone (no process has such an id) or of one still going.
std::string tempOf(const char* prefix, long pid) { return std::string(prefix) + std::to_string(pid) + "-abcdef"; }
constexpr long kGonePid = 999999999;  // above any pid_max

// The largest file a run started meanwhile may write: a write past it fails (EFBIG) rather than
// stopping the run, as a full disk would.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(std::optional<rlim_t> bytes) : set_(bytes.has_value()) {
    if (!set_) return;
    ::getrlimit(RLIMIT_FSIZE, &old_);
    struct rlimit limit = old_;
    limit.rlim_cur = *bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
    oldSignal_ = ::signal(SIGXFSZ, SIG_IGN);
  }
  ~FileSizeLimit() {
    if (!set_) return;
    ::setrlimit(RLIMIT_FSIZE, &old_);
    ::signal(SIGXFSZ, oldSignal_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  bool set_;
  struct rlimit old_ {};
  sighandler_t oldSignal_ = SIG_DFL;
};

TEST(OutputPaths, NothingOutsideIsWrittenAndNothingWaits) {
  const std::string longName(300, 'd');
  const std::string wrote4 = "\n4 file(s) written, 0 failed\n";
  // Descriptors the test holds during a run (a lock of a file it planted).
  std::vector<int> held;
  struct Case {
    std::string what;
    std::function<void(const std::string&)> make;  // in the run's folder, beside disk.img and victim
    std::vector<std::string> args;
    int exit;
    std::string err;
    std::function<void(const std::string&)> check;  // beyond the victim, the deadline, no temporary file
    std::vector<std::string> kept{};                // temporary names planted that must stay
    bool asNobody = false;
    std::optional<rlim_t> fileBytes{};
  };
  const auto fifo = [](const std::string& name) {
    return [name](const std::string& w) {
      fs::create_directories(fs::path(w + "/" + name).parent_path());
      ASSERT_EQ(::mkfifo((w + "/" + name).c_str(), 0666), 0);
    };
  };
  const auto linkToVictim = [](const std::string& name, const std::string& to) {
    return [name, to](const std::string& w) {
      fs::create_directories(fs::path(w + "/" + name).parent_path());
      fs::create_symlink(to, w + "/" + name);
    };
  };
  const auto extracted = [](const std::string& folder) {
    return [folder](const std::string& w) {
      for (const char* name : {"SINE440.wav", "NOISE.wav", "RAMP.wav", "volume.txt"}) {
        EXPECT_TRUE(isRegular(w + "/" + folder + "/" + name)) << name;
      }
    };
  };
  const Case cases[] = {
      // A folder that cannot be looked up is the folder's failure, with its reason.
      {"DIR with a name of 300 bytes", nullptr, {"-i", "disk.img", "--extract", longName + "/sub"}, 1,
       "tovix: " + longName + "/sub: File name too long\n", nullptr},
      {"DIR through a loop of links",
       [](const std::string& w) {
         fs::create_symlink("l1", w + "/l2");
         fs::create_symlink("l2", w + "/l1");
       },
       {"-i", "disk.img", "--extract", "l1/sub"}, 1, "tovix: l1/sub: Too many levels of symbolic links\n", nullptr},
      {"DIR in a folder of mode 000",
       [](const std::string& w) {
         fs::create_directory(w + "/shut");
         ::chmod((w + "/shut").c_str(), 0);
       },
       {"-i", "disk.img", "--extract", "shut/out"}, 1, "tovix: shut/out: Permission denied\n", nullptr, {}, true},
      // A link in DIR is replaced by the file with --force, and kept without it; DIR itself may
      // be reached through a link.
      {"--force over a link in DIR to a file outside", linkToVictim("out/SINE440.wav", "../victim"),
       {"-i", "disk.img", "--force", "--extract", "out"}, 0, "", extracted("out")},
      {"--force over a link in DIR as the listing", linkToVictim("out/volume.txt", "../victim"),
       {"-i", "disk.img", "--force", "--extract", "out"}, 0, "", extracted("out")},
      {"a link in DIR without --force", linkToVictim("out/SINE440.wav", "../victim"),
       {"-i", "disk.img", "--extract", "out"}, 1, "tovix: out/SINE440.wav: it exists (--force replaces it)\n",
       [](const std::string& w) {
         EXPECT_TRUE(isLink(w + "/out/SINE440.wav"));
         EXPECT_TRUE(isRegular(w + "/out/RAMP.wav"));
       }},
      {"DIR given as a link to a folder",
       [](const std::string& w) {
         fs::create_directory(w + "/real");
         fs::create_directory_symlink("real", w + "/out");
       },
       {"-i", "disk.img", "--extract", "out"}, 0, "", extracted("real")},
      // A pipe is refused, never opened: the run goes on with the other files, or ends.
      {"--force over a pipe in DIR", fifo("out/SINE440.wav"), {"-i", "disk.img", "--force", "--extract", "out"}, 1,
       "tovix: out/SINE440.wav: a FIFO (named pipe), not a regular file\n",
       [](const std::string& w) {
         EXPECT_TRUE(fs::is_fifo(w + "/out/SINE440.wav"));
         EXPECT_TRUE(isRegular(w + "/out/NOISE.wav"));
       }},
      {"export onto a pipe", fifo("pipe.wav"), {"-i", "disk.img", "SINE440", "pipe.wav"}, 1,
       "tovix: pipe.wav: a FIFO (named pipe), not a regular file\n",
       [](const std::string& w) { EXPECT_TRUE(fs::is_fifo(w + "/pipe.wav")); }},
      {"--convert onto a pipe", fifo("pipe.img"), {"-i", "disk.img", "--convert", "pipe.img"}, 1,
       "tovix: pipe.img: a FIFO (named pipe), not a regular file\n",
       [](const std::string& w) { EXPECT_TRUE(fs::is_fifo(w + "/pipe.img")); }},
      // The single export: the user's folders may be links; a link it ends in is replaced.
      {"export onto a link to a file", linkToVictim("out.wav", "victim"), {"-i", "disk.img", "SINE440", "out.wav"}, 0,
       "", [](const std::string& w) { EXPECT_TRUE(isRegular(w + "/out.wav")); }},
      {"export through a linked folder",
       [](const std::string& w) {
         fs::create_directory(w + "/real");
         fs::create_directory_symlink("real", w + "/linked");
       },
       {"-i", "disk.img", "SINE440", "linked/out.wav"}, 0, "",
       [](const std::string& w) { EXPECT_TRUE(isRegular(w + "/real/out.wav")); }},
      {"export that fails while writing", nullptr, {"-i", "disk.img", "SINE440", "out.wav"}, 1,
       "tovix: out.wav: File too large\n", [](const std::string& w) { EXPECT_FALSE(fs::exists(w + "/out.wav")); },
       {}, false, 1000},
      // The log: a link of its name is replaced, a pipe refused before the drive is touched.
      {"/L with the log a link to a file", linkToVictim("tovixlog.log", "victim"), {"-i", "disk.img", "/L"}, 0, "",
       [](const std::string& w) {
         ASSERT_TRUE(isRegular(w + "/tovixlog.log"));
         EXPECT_EQ(readText(w + "/tovixlog.log").rfind("[Disk]\r\n", 0), 0u);
       }},
      {"/L with the log a pipe", fifo("tovixlog.log"), {"-i", "disk.img", "/L"}, 2,
       "tovix: cannot create tovixlog.log: a FIFO (named pipe), not a regular file\n",
       [](const std::string& w) { EXPECT_TRUE(fs::is_fifo(w + "/tovixlog.log")); }},
      // What runs that are gone left: a run that writes there removes it; a file of a run still
      // going (its process is there, or it holds the file's lock) stays.
      {"temporary files of runs that are gone beside the image",
       [&](const std::string& w) {
         writeFile(w + "/" + tempOf(".tovix-image-", kGonePid), Bytes(100, 1));
         writeFile(w + "/.tovix-new-0123456789abcdef", {});
         writeFile(w + "/" + tempOf(".tovix-export-", ::getpid()), Bytes(100, 2));
         const std::string locked = w + "/" + tempOf(".tovix-image-", kGonePid - 1);
         writeFile(locked, Bytes(100, 3));
         held.push_back(::open(locked.c_str(), O_RDWR));
         ASSERT_EQ(::flock(held.back(), LOCK_EX), 0);
       },
       {"-i", "disk.img", "/F", "NEW"}, 0, "", nullptr,
       {tempOf(".tovix-export-", ::getpid()), tempOf(".tovix-image-", kGonePid - 1)}},
      {"temporary files of a run that is gone in DIR",
       [](const std::string& w) {
         fs::create_directory(w + "/out");
         writeFile(w + "/out/" + tempOf(".tovix-export-", kGonePid), Bytes(100, 1));
       },
       {"-i", "disk.img", "--extract", "out"}, 0, "", extracted("out")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.asNobody && ::geteuid() != 0) {
      std::cout << "needs root to run as another user: " << c.what << "\n";
      continue;
    }
    TempDir dir;
    const std::string work = dir.file("work");
    fs::create_directory(work);
    fs::permissions(work, fs::perms::all);
    fs::copy_file(fixture(), work + "/disk.img");
    writeFile(work + "/victim", kVictim);
    if (c.make) c.make(work);
    const testing::LimitedRun limited = [&] {
      const FileSizeLimit limit(c.fileBytes);
      return testing::runToolWithin(20, c.args, work, c.asNobody ? std::optional(testing::kNobody) : std::nullopt);
    }();
    const testing::ProcessRun& run = limited.run;
    for (const int fd : held) ::close(fd);
    held.clear();
    EXPECT_TRUE(limited.finished) << "the run waited";
    EXPECT_EQ(run.exit, c.exit) << run.out;
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(readFile(work + "/victim"), kVictim) << "a file outside was written";
    EXPECT_EQ(temporaryFiles(work, c.kept), std::vector<std::string>{});
    for (const std::string& name : c.kept) EXPECT_TRUE(fs::exists(work + "/" + name)) << name;
    if (c.check) c.check(work);
    ::chmod((work + "/shut").c_str(), 0700);  // for the folder's removal
  }
}

}  // namespace
}  // namespace tovix
