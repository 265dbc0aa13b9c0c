// One run at a time changes an image: runs started together on one image each load the image
// the run before them left, so no import is lost, and a run that has to wait says so once. A run
// reads its sound files before it takes the lock.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <functional>
#include <utility>
#include <memory>
#include <string>
#include <vector>

#include "floppy/image_drive.h"
#include "floppy/open_disk.h"
#include "support/captured_run.h"
#include "support/temp_dir.h"
#include "support/time_limit.h"
#include "support/tool_process.h"

extern char** environ;

namespace tovix {
namespace {

using testing::readFile;
using testing::readText;
using testing::TempDir;

struct Started {
  pid_t pid;
  std::string err;  // where its standard error goes
};

Started start(const std::vector<std::string>& args, const std::string& out, const std::string& err) {
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&files, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<std::string> all{TOVIX_BINARY};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int started = posix_spawn(&pid, TOVIX_BINARY, &files, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&files);
  EXPECT_EQ(started, 0);
  return {pid, err};
}

int exitOf(pid_t pid) {
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

int countOf(const std::string& text, const std::string& part) {
  int n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

TEST(ImageLock, ImportsStartedTogetherAllLand) {
  TempDir dir;
  const std::string image = dir.file("disk.img");
  const std::string wav = std::string(TOVIX_TEST_DATA) + "/ramp.wav";
  ASSERT_EQ(exitOf(start({"-i", image, "/F", "LOCKS"}, dir.file("f.out"), dir.file("f.err")).pid), 0);

  constexpr int kRuns = 20;
  std::vector<Started> runs;
  for (int k = 0; k < kRuns; ++k) {
    const std::string n = std::to_string(k);
    runs.push_back(start({"-i", image, "/W", wav, "RAMP" + n}, dir.file(n + ".out"), dir.file(n + ".err")));
  }
  for (int k = 0; k < kRuns; ++k) {
    EXPECT_EQ(exitOf(runs[k].pid), 0) << "run " << k << ": " << readText(dir.file(std::to_string(k) + ".out"));
    const std::string err = readText(runs[k].err);
    EXPECT_LE(countOf(err, "tovix: waiting for another run on " + image + "\n"), 1) << err;
    EXPECT_EQ(countOf(err, "\n"), countOf(err, "tovix: waiting for another run on ")) << err;
  }

  ASSERT_EQ(exitOf(start({"-i", image}, dir.file("l.out"), dir.file("l.err")).pid), 0);
  const std::string listing = readText(dir.file("l.out"));
  for (int k = 0; k < kRuns; ++k) {
    std::string name = "RAMP" + std::to_string(k);
    name.resize(12, ' ');
    EXPECT_NE(listing.find(name + "  S"), std::string::npos) << name << " is lost:\n" << listing;
  }
  EXPECT_EQ(exitOf(start({"--check", "-i", image}, dir.file("c.out"), dir.file("c.err")).pid), 0);
}

// The same on a hard disk, whose new image is put in place by rename as a floppy's is, and on
// one further into its file, which is written in place under the same lock.
TEST(ImageLock, ImportsIntoAHardDiskStartedTogetherAllLand) {
  for (const int ahead : {0, 2}) {
    SCOPED_TRACE(ahead);
    TempDir dir;
    const std::string image = dir.file("disk.img");
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(ahead) * 512, 0);
    const std::vector<std::uint8_t> disk = readFile(std::string(TOVIX_TEST_HARD_DISKS) + "/s1000_hd_2parts.img");
    bytes.insert(bytes.end(), disk.begin(), disk.end());
    testing::writeFile(image, bytes);
    const std::vector<std::string> where{"-i", image, "--offset", std::to_string(ahead), "--volume", "A/S1 VOL ONE"};
    const std::string wav = std::string(TOVIX_TEST_DATA) + "/ramp.wav";
    constexpr int kRuns = 8;
    std::vector<Started> runs;
    for (int k = 0; k < kRuns; ++k) {
      const std::string n = std::to_string(k);
      std::vector<std::string> args = where;
      args.insert(args.end(), {"/W", wav, "RAMP" + n});
      runs.push_back(start(args, dir.file(n + ".out"), dir.file(n + ".err")));
    }
    for (int k = 0; k < kRuns; ++k) {
      EXPECT_EQ(exitOf(runs[k].pid), 0) << "run " << k << ": " << readText(dir.file(std::to_string(k) + ".out"));
      const std::string err = readText(runs[k].err);
      EXPECT_EQ(countOf(err, "\n"), countOf(err, "tovix: waiting for another run on " + image + "\n")) << err;
    }
    ASSERT_EQ(exitOf(start(where, dir.file("l.out"), dir.file("l.err")).pid), 0);
    const std::string listing = readText(dir.file("l.out"));
    for (int k = 0; k < kRuns; ++k) {
      const std::string name = "RAMP" + std::to_string(k);
      EXPECT_NE(listing.find(name), std::string::npos) << name << " is lost:\n" << listing;
    }
  }
}

TEST(ImageLock, AWriterWaitsForAReaderAndSaysSoOnce) {
  TempDir dir;
  const std::string image = dir.file("disk.img");
  ASSERT_EQ(exitOf(start({"-i", image, "/F", "LOCKS"}, dir.file("f.out"), dir.file("f.err")).pid), 0);

  // A reader holds the image; the writer must not go ahead until it lets go.
  int waited = 0;
  auto reader = std::make_unique<ImageDrive>(image, DriveAccess::Read);
  std::array<std::uint8_t, 1024> block{};
  ASSERT_EQ(reader->read({0, 0, 1}, 1, DiskParams::akai(), block), status::kOk);
  auto second = std::make_unique<ImageDrive>(image, DriveAccess::Read, [&](const std::string&) { ++waited; });
  EXPECT_EQ(second->read({0, 0, 1}, 1, DiskParams::akai(), block), status::kOk);
  EXPECT_EQ(waited, 0);  // readers share the image

  const Started writer = start({"-i", image, "/F", "NEW"}, dir.file("w.out"), dir.file("w.err"));
  // The writer says that it waits, and then waits.
  std::string err;
  for (int tries = 0; tries < 500 && err.empty(); ++tries) {
    usleep(10000);
    err = readText(writer.err);
  }
  EXPECT_EQ(err, "tovix: waiting for another run on " + image + "\n");
  int status = 0;
  EXPECT_EQ(waitpid(writer.pid, &status, WNOHANG), 0);  // still waiting
  reader.reset();
  second.reset();
  EXPECT_EQ(exitOf(writer.pid), 0);
  EXPECT_EQ(readText(writer.err), "tovix: waiting for another run on " + image + "\n");
}

// A disk written in place is never seen half-written: while a writer holds it, every reading
// run (the listing, the check of the whole disk, an export) waits, says so once, and reads it
// when the writer lets go; a writer waits for a reader the same way.
TEST(ImageLock, ADiskWrittenInPlaceIsReadOnlyOnceTheWriterLetsGo) {
  TempDir dir;
  const std::string card = dir.file("card.img");
  std::vector<std::uint8_t> bytes(3 * 512, 0xA5);
  const std::vector<std::uint8_t> disk = readFile(std::string(TOVIX_TEST_HARD_DISKS) + "/s1000_hd_2parts.img");
  bytes.insert(bytes.end(), disk.begin(), disk.end());
  testing::writeFile(card, bytes);
  const std::vector<std::string> where{"-i", card, "--offset", "3"};
  const std::string wav = std::string(TOVIX_TEST_DATA) + "/ramp.wav";
  const std::string waiting = "tovix: waiting for another run on " + card + "\n";
  struct Case {
    DiskUse::For held;
    std::vector<std::string> job;  // after -i card.img --offset 3
  };
  const Case cases[] = {
      {DiskUse::For::Write, {}},
      {DiskUse::For::Write, {"--check"}},
      {DiskUse::For::Write, {"--volume", "A/S1 VOL ONE", "SINE", dir.file("sine.wav")}},
      {DiskUse::For::Read, {"--volume", "A/S1 VOL ONE", "/W", wav, "RAMP2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.job.empty() ? "the listing" : c.job.size() == 1 ? c.job.front() : c.job[2] + " " + c.job.back());
    OpenedDisk holder = openDiskBlocks(card, 3, 8192, {c.held, {}});
    ASSERT_TRUE(holder.blocks) << holder.why;
    std::vector<std::string> args = where;
    args.insert(args.end(), c.job.begin(), c.job.end());
    const Started run = start(args, dir.file("r.out"), dir.file("r.err"));
    std::string err;
    for (int tries = 0; tries < 500 && err.empty(); ++tries) {
      usleep(10000);
      err = readText(run.err);
    }
    EXPECT_EQ(err, waiting);
    int status = 0;
    EXPECT_EQ(waitpid(run.pid, &status, WNOHANG), 0);  // still waiting
    holder = {};
    EXPECT_EQ(exitOf(run.pid), 0) << readText(dir.file("r.out"));
    EXPECT_EQ(readText(run.err), waiting);
  }
}

// A card file with a disk at its start and another further in: a run that writes the first
// publishes a new card file by rename, and a run waiting meanwhile to write the second in place
// writes it into that new file, not into the old one the rename took away (where its sample was
// lost, the run saying it was written).
TEST(ImageLock, ARunWritingInPlaceAfterANewImageWasPutInPlaceWritesTheNewOne) {
  TempDir dir;
  const std::string card = dir.file("card.img");
  const std::vector<std::uint8_t> disk = readFile(std::string(TOVIX_TEST_HARD_DISKS) + "/s1000_hd_2parts.img");
  std::vector<std::uint8_t> bytes = disk;
  bytes.insert(bytes.end(), disk.begin(), disk.end());
  testing::writeFile(card, bytes);
  const std::string ahead = std::to_string(disk.size() / 512);
  // The lock a publishing run holds on the card until its new one is in place.
  const int held = ::open(card.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  const std::string wav = std::string(TOVIX_TEST_DATA) + "/ramp.wav";
  const Started writer = start({"-i", card, "--offset", ahead, "--volume", "B/S1 PART B", "/W", wav, "RAMP"},
                               dir.file("w.out"), dir.file("w.err"));
  std::string err;
  for (int tries = 0; tries < 500 && err.empty(); ++tries) {
    usleep(10000);
    err = readText(writer.err);
  }
  EXPECT_EQ(err, "tovix: waiting for another run on " + card + "\n");
  testing::writeFile(dir.file("card.new"), bytes);
  ASSERT_EQ(::rename(dir.file("card.new").c_str(), card.c_str()), 0);
  ::close(held);
  EXPECT_EQ(exitOf(writer.pid), 0) << readText(dir.file("w.out"));
  EXPECT_EQ(readText(writer.err), "tovix: waiting for another run on " + card + "\n");
  const Started listing = start({"-i", card, "--offset", ahead, "--volume", "B/S1 PART B"}, dir.file("l.out"), dir.file("l.err"));
  ASSERT_EQ(exitOf(listing.pid), 0);
  EXPECT_NE(readText(dir.file("l.out")).find("RAMP"), std::string::npos) << readText(dir.file("l.out"));
}

// A run that makes a new image holds its name until the image is in place: a second run that
// would make it too waits, and then finds the image the first one made; a run that makes another
// image in the folder meanwhile goes ahead, and says nothing of waiting.
TEST(ImageLock, ARunMakingANewImageHoldsItsName) {
  TempDir dir;
  const std::string image = dir.file("new.img");
  auto first = std::make_unique<ImageDrive>(image, DriveAccess::Write);
  ASSERT_EQ(first->formatTrack(0, 0, DiskParams::akai()), status::kOk);

  const Started other = start({"-i", dir.file("other.img"), "/F9", "OTHER"}, dir.file("o.out"), dir.file("o.err"));
  EXPECT_EQ(testing::exitWithin(20, other.pid), 0) << "waited for a run on another image";
  EXPECT_EQ(readText(other.err), "");
  EXPECT_EQ(readFile(dir.file("other.img")).size(), 1638400u);

  const Started second = start({"-i", image, "/F9", "SECOND"}, dir.file("s.out"), dir.file("s.err"));
  std::string err;
  for (int tries = 0; tries < 500 && err.empty(); ++tries) {
    usleep(10000);
    err = readText(second.err);
  }
  EXPECT_EQ(err, "tovix: waiting for another run on " + image + "\n");
  ASSERT_EQ(first->flush(), status::kOk);
  first.reset();
  EXPECT_EQ(testing::exitWithin(20, second.pid), 0);
  EXPECT_EQ(readText(second.err), "tovix: waiting for another run on " + image + "\n");
  EXPECT_EQ(readFile(image).size(), 1638400u);
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    EXPECT_NE(entry.path().filename().string().rfind(".tovix-", 0), 0u) << entry.path() << " is left";
  }
}

// A --convert that waits for its OUT has let its source go: two runs converting a.img to b.img
// and b.img to a.img would otherwise wait for each other for ever.
TEST(ImageLock, AConvertWaitingForItsOutHoldsNoSource) {
  const std::string wav = std::string(TOVIX_TEST_DATA) + "/ramp.wav";
  const std::vector<std::vector<std::string>> jobs = {{}, {"/W", wav, "RAMP"}};
  for (const std::vector<std::string>& job : jobs) {
    SCOPED_TRACE(job.empty() ? "a listing" : "an import");
    TempDir dir;
    const std::string source = dir.file("a.img");
    const std::string out = dir.file("b.img");
    ASSERT_EQ(exitOf(start({"-i", source, "/F", "A"}, dir.file("f.out"), dir.file("f.err")).pid), 0);
    ASSERT_EQ(exitOf(start({"-i", out, "/F", "B"}, dir.file("f.out"), dir.file("f.err")).pid), 0);

    // A run reading OUT, as one converting it to the source would.
    auto reader = std::make_unique<ImageDrive>(out, DriveAccess::Read);
    std::array<std::uint8_t, 1024> block{};
    ASSERT_EQ(reader->read({0, 0, 1}, 1, DiskParams::akai(), block), status::kOk);

    std::vector<std::string> args{"-i", source, "--convert", out};
    args.insert(args.end(), job.begin(), job.end());
    const Started convert = start(args, dir.file("c.out"), dir.file("c.err"));
    std::string err;
    for (int tries = 0; tries < 500 && err.empty(); ++tries) {
      usleep(10000);
      err = readText(convert.err);
    }
    EXPECT_EQ(err, "tovix: waiting for another run on " + out + "\n");
    const int fd = ::open(source.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0) << "the source is still held";
    ::close(fd);
    reader.reset();
    EXPECT_EQ(testing::exitWithin(20, convert.pid), 0) << readText(dir.file("c.out"));
    EXPECT_EQ(readFile(out), readFile(source));
  }
}

// The image drive of a run that, the first time the run touches the disk, calls `touched`.
class FirstTouch : public Drive {
 public:
  FirstTouch(const std::string& image, std::function<void()> touched)
      : inner_(image, DriveAccess::Write), touched_(std::move(touched)) {}
  Status reset(const DiskParams& params) override { return inner_.reset(params); }
  Status read(SectorAddress at, int count, const DiskParams& params, std::span<std::uint8_t> data) override {
    touch();
    return inner_.read(at, count, params, data);
  }
  Status write(SectorAddress at, int count, const DiskParams& params, std::span<const std::uint8_t> data) override {
    touch();
    return inner_.write(at, count, params, data);
  }
  Status formatTrack(int cylinder, int head, const DiskParams& params) override {
    touch();
    return inner_.formatTrack(cylinder, head, params);
  }
  Status flush() override { return inner_.flush(); }

 private:
  void touch() {
    if (touched_) std::exchange(touched_, nullptr)();
  }
  ImageDrive inner_;
  std::function<void()> touched_;
};

// The sound files of a run are read before it touches the disk, where it takes the image's lock:
// removed as the disk is first touched, they are in the volume all the same.
TEST(ImageLock, SoundFilesAreReadBeforeTheImageIsLocked) {
  struct Case {
    std::vector<std::string> job;  // after -i disk.img
    std::string ends;              // the end of the screen text
  };
  const Case cases[] = {
      {{"/W", "in/a.wav", "NEW"}, "\nFinished!\n"},
      {{"--add", "in"}, "\n2 sample(s) written\n"},
      {{"--add", "in/a.wav", "in/b.wav"}, "\n2 sample(s) written\n"},
      {{"--format", "s3000", "NEW", "--add", "in"}, "\n2 sample(s) written\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.job.front() + " " + c.job.back());
    TempDir dir;
    const std::string in = dir.file("in");
    std::filesystem::create_directory(in);
    for (const char* name : {"a.wav", "b.wav"}) {
      std::filesystem::copy_file(std::string(TOVIX_TEST_DATA) + "/ramp.wav", in + "/" + name);
    }
    testing::writeFile(dir.file("disk.img"), testing::kickImage());
    FirstTouch drive(dir.file("disk.img"), [&in] {
      std::error_code error;
      std::filesystem::remove_all(in, error);
    });
    testing::RunSetting setting;
    setting.folder = dir.path().string();
    setting.drive = &drive;
    std::vector<std::string> args{"-i", dir.file("disk.img")};
    for (const std::string& arg : c.job) args.push_back(arg.starts_with("in") ? dir.file(arg) : arg);
    const testing::CapturedRun run = testing::runTool(args, setting);
    EXPECT_EQ(run.exit, 0) << run.out << run.err;
    EXPECT_TRUE(run.out.ends_with(c.ends)) << run.out;
    EXPECT_FALSE(std::filesystem::exists(in));
  }
}

}  // namespace
}  // namespace tovix
