// Any command line, run as the tool runs it, against a disk in memory. The input's first byte
// chooses the volume in the drive (its value modulo 3: an S900, S1000 or S3000 volume, each
// with the sample "SINE" on it); the bytes after it are the arguments, each ended by a NUL or
// a line end. The run works in a folder of its own that holds "in.wav" (a short mono tone) and
// is emptied after every run; its log file is created there too. Each volume's disk is one
// buffer for every run, of which what the run before wrote is put back.
//
// Whatever the command, the run must end, and the disk in the drive must still load and pass
// the volume check: every job either leaves the volume alone or writes a sound one. A run that
// only reads (a listing, an export, --check) leaves every byte of the disk as it was: no write
// and no format reaches its drive.
//
// Runs whose PC file, extract folder or --convert image is not a plain name in that folder (a
// path with a slash) are skipped, so that no run writes outside it.

#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "shell/command_line.h"
#include "shell/run.h"
#include "shell/session.h"

namespace {

using namespace tovix;
using namespace tovix::fuzz;

struct Setting {
  TempFolder folder{"tovix-fuzz-command-line"};
  std::vector<std::uint8_t> wav = toneWav(11025, 700, 25);
  std::deque<ReusedDisk> disks;  // S900, S1000, S3000, put back as they were before each run
  std::FILE* sink = std::fopen("/dev/null", "w");
  int home = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);

  Setting() {
    if (sink == nullptr || home < 0) fail("cannot open /dev/null or the current folder");
    writeBytes(folder.file("in.wav"), wav);
    for (const VolumeKind kind : {VolumeKind::S900, VolumeKind::S1000, VolumeKind::S3000}) {
      MemoryDrive drive = memoryDisk(emptyVolume(kind, Density::High, "FUZZ DISK"), Density::High);
      QuietOutput output;
      Job import(drive, {"/W", folder.file("in.wav"), "SINE"}, output);
      if (import.run().code != OutcomeCode::SampleCopied) {
        fail("cannot put the sample on the volume of the command line runs");
      }
      disks.emplace_back(drive.bytes(), Density::High);
    }
  }
};

Setting& setting() {
  static Setting s;
  return s;
}

std::vector<std::string> argumentsOf(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> args{"tovix"};
  std::string current;
  bool open = false;
  for (std::size_t i = 0; i < size; ++i) {
    const char c = static_cast<char>(data[i]);
    if (c == '\0' || c == '\n') {
      args.push_back(current);
      current.clear();
      open = false;
    } else {
      current += c;
      open = true;
    }
  }
  if (open) args.push_back(current);
  return args;
}

bool plainName(const std::string& name) { return name.find('/') == std::string::npos; }

// The PC file a job reads or writes stays in the run's folder.
bool staysInFolder(const std::vector<std::string>& args) {
  const CommandLine cmd = parseCommandLine(args);
  if (!plainName(cmd.convert)) return false;  // the image --convert writes, too
  if (cmd.mode == kReadJob || cmd.mode == kWriteJob) return plainName(cmd.arg(2));
  // The folder of an extract is the run's folder or one in it.
  if (cmd.mode == kExtractJob) return plainName(cmd.extractDir) && cmd.extractDir != "..";
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setting();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  Setting& s = setting();
  const std::vector<std::string> args = argumentsOf(data + 1, size - 1);
  if (!staysInFolder(args)) return 0;

  ReusedDisk& drive = s.disks[data[0] % 3];
  drive.putBack();
  RunContext context;
  context.out = s.sink;
  context.err = s.sink;
  context.logPath = s.folder.file("tovixlog.log");
  context.drive = &drive;

  writeBytes(s.folder.file("in.wav"), s.wav);
  if (::chdir(s.folder.path().c_str()) != 0) fail("cannot enter the run's folder");
  const int exit = runTovix(args, context);
  if (::fchdir(s.home) != 0) fail("cannot go back to the first folder");
  std::fflush(s.sink);
  s.folder.empty();

  if (exit != kExitOk && exit != kExitFailed && exit != kExitUsage) fail("exit status " + std::to_string(exit));
  // A run that only reads shares the drive with other readers: it must write nothing.
  if (accessOf(parseCommandLine(args)) == DriveAccess::Read && (drive.changed() || drive.wroteAny())) {
    fail("a run that only reads wrote to the disk");
  }
  QuietOutput output;
  Job load(drive, {"/L"}, output);
  if (load.run().code != OutcomeCode::Done) fail("the disk does not load after the run");
  const VolumeCheck check = checkVolume(load.volume());
  if (!check.consistent()) fail("the volume is damaged after the run:\n" + problemsOf(load.volume(), check));
  return 0;
}
