// PC files that once kept a run waiting for ever, with the image's lock held: a WAV whose LIST
// sub-chunk libsndfile walks in circles, a FIFO, a device. Each is refused with its reason
// within a few seconds (the tool runs under a time limit), and the image stays as it was; a
// FIFO in a folder given to --add is left out.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "support/time_limit.h"
#include "support/tool_process.h"
#include "transfer/sound_file.h"

namespace tovix {
namespace {

namespace fs = std::filesystem;
using testing::readFile;
using testing::TempDir;
using testing::writeFile;

constexpr int kSeconds = 10;

const std::string kHangs = std::string(TOVIX_TEST_DATA) + "/sound_that_hangs_libsndfile.wav";
const std::string kHangsWhy =
    "the 'IC\\xFF\\xFF' chunk at byte 80 claims 4294967287 bytes, more than the 58 of the 'LIST' chunk at byte 36";
const std::string kFifoWhy = "a FIFO (named pipe), not a regular file";

void makeFifo(const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0); }

TEST(HangingInputs, AreRefusedWithTheirReason) {
  struct Case {
    std::string what;
    std::function<void(const std::string& work)> make;
    std::vector<std::string> job;  // after -i disk.img
    std::string file;              // the file the reason names
    std::string why;
  };
  const auto hangs = [](const std::string& work) { fs::copy_file(kHangs, work + "/in.wav"); };
  const auto fifo = [](const std::string& work) { makeFifo(work + "/in.wav"); };
  const Case cases[] = {
      {"/W of the WAV libsndfile never finishes", hangs, {"/W", "in.wav", "NEW"}, "in.wav", kHangsWhy},
      {"--add of it", hangs, {"--add", "in.wav"}, "in.wav", kHangsWhy},
      {"--add of it beside a good file", hangs, {"--add", std::string(TOVIX_TEST_DATA) + "/ramp.wav", "in.wav"},
       "in.wav", kHangsWhy},
      {"/L /W of it", hangs, {"/L", "/W", "in.wav", "NEW"}, "in.wav", kHangsWhy},
      {"/W of a FIFO", fifo, {"/W", "in.wav", "NEW"}, "in.wav", kFifoWhy},
      {"--add of a FIFO", fifo, {"--add", "in.wav"}, "in.wav", kFifoWhy},
      {"--format and --add of a FIFO", fifo, {"--format", "s1000", "NEW", "--add", "in.wav"}, "in.wav", kFifoWhy},
      {"/W of a device", [](const std::string&) {}, {"/W", "/dev/zero", "NEW"}, "/dev/zero",
       "a device, not a regular file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string work = dir.file("work");
    fs::create_directory(work);
    writeFile(work + "/disk.img", testing::kickImage());
    c.make(work);
    std::vector<std::string> args{"-i", "disk.img"};
    args.insert(args.end(), c.job.begin(), c.job.end());
    const testing::LimitedRun limited = testing::runToolWithin(kSeconds, args, work);
    if (!limited.finished) {
      ADD_FAILURE() << "still running after " << kSeconds << " s";
      continue;
    }
    EXPECT_EQ(limited.run.exit, 1);
    EXPECT_EQ(limited.run.err, "tovix: " + c.file + ": " + c.why + "\n");
    if (c.job.front() == "/L") {
      EXPECT_EQ(testing::readText(work + "/tovixlog.log"), "** Error Reading File **\r\n");
    } else {
      EXPECT_TRUE(limited.run.out.ends_with("\nError reading " + c.file + "!\n")) << limited.run.out;
    }
    EXPECT_EQ(readFile(work + "/disk.img"), testing::kickImage());
  }
}

TEST(HangingInputs, AFifoInAFolderIsLeftOut) {
  TempDir dir;
  const std::string work = dir.file("work");
  fs::create_directories(work + "/in");
  writeFile(work + "/disk.img", testing::kickImage());
  fs::copy_file(std::string(TOVIX_TEST_DATA) + "/ramp.wav", work + "/in/a.wav");
  makeFifo(work + "/in/b.wav");
  const testing::LimitedRun limited = testing::runToolWithin(kSeconds, {"-i", "disk.img", "--add", "in"}, work);
  ASSERT_TRUE(limited.finished) << "still running after " << kSeconds << " s";
  EXPECT_EQ(limited.run.exit, 0) << limited.run.err;
  EXPECT_EQ(limited.run.out, "\n1 sample(s) written\n");
  EXPECT_EQ(limited.run.err, "");
}

// The same refusals from the reading of the sound file alone, in a child of the test.
TEST(HangingInputs, SoundFileReadRefusesThem) {
  TempDir dir;
  makeFifo(dir.file("fifo.wav"));
  struct Case {
    std::string path;
    SoundRead::Outcome outcome;
    std::string why;
  };
  const Case cases[] = {
      {kHangs, SoundRead::Outcome::NotSound, kHangsWhy},
      {dir.file("fifo.wav"), SoundRead::Outcome::OpenFailed, kFifoWhy},
      {"/dev/null", SoundRead::Outcome::OpenFailed, "a device, not a regular file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const std::optional<int> exit = testing::finishesWithin(kSeconds, [&c] {
      SoundFile sound;
      const SoundRead read = readSoundFile(c.path, sound);
      return read.outcome == c.outcome && read.reason == c.why ? 0 : 1;
    });
    ASSERT_TRUE(exit.has_value()) << "still reading after " << kSeconds << " s";
    EXPECT_EQ(*exit, 0) << "another outcome or reason";
  }
}

}  // namespace
}  // namespace tovix
