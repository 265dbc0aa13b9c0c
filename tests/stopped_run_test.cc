// A run stopped by SIGINT, SIGTERM or SIGHUP at any point leaves no temporary file beside the
// image or the PC file, and leaves the image (and the PC file) old or new, never torn.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_dir.h"
#include "support/tool_process.h"

namespace tovix {
namespace {

namespace fs = std::filesystem;
using testing::kickImage;
using testing::readFile;
using testing::runToolProcess;
using testing::startTool;
using testing::TempDir;
using testing::writeFile;

using Bytes = std::vector<std::uint8_t>;

void putLe(Bytes& out, std::uint32_t value, int width) {
  for (int i = 0; i < width; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// A mono 16-bit WAV of `samples` samples: big enough that a run spends a while on each file.
Bytes bigWav(std::uint32_t samples) {
  Bytes wav{'R', 'I', 'F', 'F'};
  putLe(wav, 36 + 2 * samples, 4);
  for (const char c : std::string("WAVEfmt ")) wav.push_back(static_cast<std::uint8_t>(c));
  for (const std::uint32_t field : {16u, 1u | 1u << 16, 32000u, 64000u, 2u | 16u << 16}) putLe(wav, field, 4);
  for (const char c : std::string("data")) wav.push_back(static_cast<std::uint8_t>(c));
  putLe(wav, 2 * samples, 4);
  for (std::uint32_t i = 0; i < samples; ++i) putLe(wav, (i * 37) & 0xFFFF, 2);
  return wav;
}

std::vector<std::string> temporaryFiles(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(".tovix-", 0) == 0) names.push_back(name);
  }
  return names;
}

TEST(StoppedRun, LeavesNoTemporaryFileAndOldOrNewFiles) {
  TempDir dir;
  const std::string work = dir.file("work");
  fs::create_directory(work);
  const std::string image = work + "/disk.img";
  const std::string pc = work + "/out.wav";
  writeFile(work + "/big.wav", bigWav(400000));

  // What whole runs leave: the image with BIG imported, and BIG exported from it.
  const Bytes oldImage = kickImage();
  writeFile(image, oldImage);
  // The import logs: the log's temporary file goes too.
  const std::vector<std::string> import{"-i", "disk.img", "/L", "/W", "big.wav", "BIG"};
  const std::vector<std::string> exportBig{"-i", "disk.img", "BIG", "out.wav"};
  auto started = std::chrono::steady_clock::now();
  ASSERT_EQ(runToolProcess(import, work).exit, 0);
  const auto importTakes = std::chrono::steady_clock::now() - started;
  const Bytes newImage = readFile(image);
  started = std::chrono::steady_clock::now();
  ASSERT_EQ(runToolProcess(exportBig, work).exit, 0);
  const auto exportTakes = std::chrono::steady_clock::now() - started;
  const Bytes wholeWav = readFile(pc);
  const Bytes oldWav(1000, 0x33);

  // Stops spread over the whole of each run, from before it starts its work to after its end.
  constexpr int kStops = 60;
  constexpr std::array<int, 3> kSignals{SIGINT, SIGTERM, SIGHUP};
  int stopped = 0;
  for (int k = 0; k < kStops; ++k) {
    const bool importing = k % 2 == 0;
    const int sig = kSignals[static_cast<std::size_t>(k / 2 % 3)];
    SCOPED_TRACE(::testing::Message() << (importing ? "import" : "export") << ", stop " << k << ", signal " << sig);
    writeFile(image, importing ? oldImage : newImage);
    if (k % 4 == 1) {
      writeFile(pc, oldWav);
    } else {
      fs::remove(pc);
    }
    const pid_t pid = startTool(importing ? import : exportBig, work, dir.file("out"), dir.file("err"));
    ASSERT_GT(pid, 0);
    const auto takes = importing ? importTakes : exportTakes;
    std::this_thread::sleep_for(takes * (k / 2 % 15) / 12);
    ::kill(pid, sig);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    if (WIFSIGNALED(status)) {
      EXPECT_EQ(WTERMSIG(status), sig) << "the run dies of the signal, as without its handler";
      ++stopped;
    } else {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }

    const std::vector<std::string> left = temporaryFiles(work);
    EXPECT_EQ(left, std::vector<std::string>{});
    for (const std::string& name : left) fs::remove(work + "/" + name);  // each stop on its own
    const Bytes nowImage = readFile(image);
    EXPECT_TRUE(nowImage == oldImage || nowImage == newImage) << "the image is old or new";
    if (!importing) {
      EXPECT_EQ(nowImage, newImage);
      const Bytes nowWav = fs::exists(pc) ? readFile(pc) : Bytes{};
      const Bytes before = k % 4 == 1 ? oldWav : Bytes{};
      EXPECT_TRUE(nowWav == before || nowWav == wholeWav) << "the PC file is old (or none) or whole";
    }
  }
  std::cout << stopped << " of " << kStops << " runs were stopped before their end\n";
}

// The files of an extract into a folder the run makes: a stop at any point leaves the whole
// folder, every file in it whole, or no folder at all and nothing beside it. A run killed
// outright leaves its temporary folder, which the next extract beside it removes.
TEST(StoppedRun, AnExtractIntoANewFolderLeavesItWholeOrNone) {
  TempDir dir;
  const std::string work = dir.file("work");
  fs::create_directory(work);
  writeFile(work + "/big.wav", bigWav(300000));
  writeFile(work + "/disk.img", kickImage());
  ASSERT_EQ(runToolProcess({"-i", "disk.img", "/W", "big.wav", "BIG"}, work).exit, 0);
  ASSERT_EQ(runToolProcess({"-i", "disk.img", "/W", "big.wav", "BIG2"}, work).exit, 0);
  const std::vector<std::string> extract{"-i", "disk.img", "--extract", "out/new"};
  const auto started = std::chrono::steady_clock::now();
  ASSERT_EQ(runToolProcess(extract, work).exit, 0);
  const auto takes = std::chrono::steady_clock::now() - started;
  std::vector<std::pair<std::string, Bytes>> whole;
  for (const auto& entry : fs::directory_iterator(work + "/out/new")) {
    whole.emplace_back(entry.path().filename().string(), readFile(entry.path().string()));
  }
  std::sort(whole.begin(), whole.end());
  ASSERT_GE(whole.size(), 3u);

  constexpr std::array<int, 3> kSignals{SIGINT, SIGTERM, SIGHUP};
  for (int k = 0; k < 30; ++k) {
    const int sig = kSignals[static_cast<std::size_t>(k % 3)];
    SCOPED_TRACE(::testing::Message() << "stop " << k << ", signal " << sig);
    fs::remove_all(work + "/out/new");
    const pid_t pid = startTool(extract, work, dir.file("o"), dir.file("e"));
    ASSERT_GT(pid, 0);
    std::this_thread::sleep_for(takes * (k % 15) / 12);
    ::kill(pid, sig);
    ASSERT_EQ(::waitpid(pid, nullptr, 0), pid);
    EXPECT_EQ(temporaryFiles(work + "/out"), std::vector<std::string>{});
    if (!fs::exists(work + "/out/new")) continue;
    std::vector<std::pair<std::string, Bytes>> now;
    for (const auto& entry : fs::directory_iterator(work + "/out/new")) {
      now.emplace_back(entry.path().filename().string(), readFile(entry.path().string()));
    }
    std::sort(now.begin(), now.end());
    EXPECT_TRUE(now == whole) << "the folder is there with only some of its files, or some not whole";
  }

  std::vector<std::string> left;
  for (int attempt = 0; attempt < 20 && left.empty(); ++attempt) {
    fs::remove_all(work + "/out/new");
    const pid_t pid = startTool(extract, work, dir.file("o"), dir.file("e"));
    ASSERT_GT(pid, 0);
    for (int polls = 0; polls < 20000 && left.empty(); ++polls) {
      left = temporaryFiles(work + "/out");
      if (left.empty()) std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    ::kill(pid, SIGKILL);
    ASSERT_EQ(::waitpid(pid, nullptr, 0), pid);
    left = temporaryFiles(work + "/out");
  }
  ASSERT_FALSE(left.empty()) << "no run was killed while it had its temporary folder";
  EXPECT_FALSE(fs::exists(work + "/out/new"));
  ASSERT_EQ(runToolProcess({"-i", "disk.img", "--extract", "out/other"}, work).exit, 0);
  EXPECT_EQ(temporaryFiles(work + "/out"), std::vector<std::string>{});
}

// A run killed outright cannot remove its temporary file; the next run that writes beside it
// does, since no run holds it.
TEST(StoppedRun, AKilledRunsTemporaryFileGoesWithTheNextRun) {
  TempDir dir;
  const std::string work = dir.file("work");
  fs::create_directory(work);
  writeFile(work + "/big.wav", bigWav(400000));
  const std::vector<std::string> import{"-i", "disk.img", "/W", "big.wav", "BIG"};
  std::vector<std::string> left;
  for (int attempt = 0; attempt < 20 && left.empty(); ++attempt) {
    writeFile(work + "/disk.img", kickImage());
    const pid_t pid = startTool(import, work, dir.file("out"), dir.file("err"));
    ASSERT_GT(pid, 0);
    for (int polls = 0; polls < 20000 && left.empty(); ++polls) {
      left = temporaryFiles(work);
      if (left.empty()) std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    ::kill(pid, SIGKILL);
    ASSERT_EQ(::waitpid(pid, nullptr, 0), pid);
    left = temporaryFiles(work);
  }
  ASSERT_FALSE(left.empty()) << "no run was killed while it had its temporary file";
  EXPECT_EQ(readFile(work + "/disk.img"), kickImage());

  EXPECT_EQ(runToolProcess({"-i", "disk.img", "/W", std::string(TOVIX_TEST_DATA) + "/ramp.wav", "RAMP"}, work).exit,
            0);
  EXPECT_EQ(temporaryFiles(work), std::vector<std::string>{});
}

}  // namespace
}  // namespace tovix
