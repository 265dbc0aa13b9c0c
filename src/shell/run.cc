#include "shell/run.h"

#include <sys/stat.h>

#include <array>
#include <memory>

#include "base/text_format.h"
#include "floppy/diskette_service.h"
#include "floppy/drive_frame.h"
#include "floppy/floppy_device.h"
#include "floppy/floppy_drive.h"
#include "floppy/image_drive.h"
#include "shell/command_line.h"
#include "shell/console.h"
#include "shell/usage.h"
#include "transfer/export_file.h"
#include "transfer/import_sample.h"
#include "volume/check_volume.h"
#include "volume/format_volume.h"
#include "volume/listing.h"
#include "volume/load.h"

namespace tovix {
namespace {

// The run's working tables, for exactly as long as the run.
struct Run {
  CommandLine cmd;
  std::array<std::uint8_t, kWorkBufferBytes> buffer{};
  Volume volume;
  DriveFrame frame;
};

// The drive the run selects: the image of -i, or the PC's own floppy drive.
struct OwnedDrive {
  LinuxFloppyDevice system;
  std::unique_ptr<Drive> drive;
};

std::unique_ptr<OwnedDrive> selectedDrive(const CommandLine& cmd, std::FILE* err) {
  auto owned = std::make_unique<OwnedDrive>();
  if (!cmd.image.empty()) {
    owned->drive = std::make_unique<ImageDrive>(cmd.image);
  } else {
    owned->drive = std::make_unique<FloppyDrive>(owned->system, cmd.drv == 0 ? "/dev/fd0" : "/dev/fd1", err);
  }
  return owned;
}

// Whether `file` names the image itself (by another name, too): creating it would empty the
// image.
bool isTheImage(const std::string& image, const std::string& file) {
  struct stat a {};
  struct stat b {};
  return !image.empty() && ::stat(image.c_str(), &a) == 0 && ::stat(file.c_str(), &b) == 0 &&
         a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool runJob(Run& run, BiosPort& port, Console& console) {
  const CommandLine& cmd = run.cmd;
  if (cmd.mode == kFormatJob) {
    return formatVolume(port, cmd.drv, cmd.formode, cmd.arg(2).c_str(), console, run.buffer);
  }
  if (!loadVolume(port, cmd.drv, console, run.volume, run.buffer)) return false;
  switch (cmd.mode) {
    case kListJob:
      listVolume(run.volume, cmd.drv, console);
      return true;
    case kReadJob:
      if (isTheImage(cmd.image, cmd.arg(2))) {
        console.always(format("\nError creating %s\n", cmd.arg(2).c_str()));
        return false;
      }
      return exportFile(port, cmd.drv, run.volume,
                        {cmd.arg(1), cmd.arg(2), cmd.wanted, cmd.raw}, console, run.buffer);
    case kWriteJob:
      return importSample(port, cmd.drv, run.volume, {cmd.arg(2), cmd.arg(3)}, console, run.buffer);
    default:
      return true;  // no job, log form: the load alone
  }
}

// Loads the volume and prints one line per problem found. Writes nothing.
bool checkJob(Run& run, BiosPort& port, Console& console) {
  if (!loadVolume(port, run.cmd.drv, console, run.volume, run.buffer)) return false;
  const VolumeCheck check = checkVolume(run.volume);
  for (const std::string& problem : check.problems) console.always(problem + "\n");
  if (check.leakedBlocks > 0) {
    console.always(format("%d blocks are marked used but belong to no file\n", check.leakedBlocks));
  }
  if (check.consistent()) console.always("Volume is consistent\n");
  return check.consistent();
}

}  // namespace

int runTovix(const std::vector<std::string>& args, const RunContext& context) {
  auto run = std::make_unique<Run>();
  run->cmd = parseCommandLine(args);
  const CommandLine& cmd = run->cmd;

  if (!cmd.usageError.empty()) {
    std::fprintf(context.err, "tovix: %s (tovix /? shows the usage)\n", cmd.usageError.c_str());
    return kExitUsage;
  }
  if (cmd.showVersion) {
    std::fputs("TOVIX 2.0\n", context.out);
    return kExitOk;
  }
  Console console(context.out, cmd.log);
  if (cmd.showHelp) {
    console.always(usageScreen());
    return kExitOk;
  }
  if (cmd.log) {
    std::string reason = "it is the image";  // emptying the log would empty the image
    if (isTheImage(cmd.image, context.logPath) || !console.openLog(context.logPath, reason)) {
      std::fprintf(context.err, "tovix: cannot create %s: %s\n", context.logPath.c_str(), reason.c_str());
      return kExitUsage;
    }
  }

  std::unique_ptr<OwnedDrive> own = context.drive == nullptr ? selectedDrive(cmd, context.err) : nullptr;
  Drive* selected = context.drive != nullptr ? context.drive : own->drive.get();
  DisketteService service(cmd.drv == 0 ? selected : nullptr, cmd.drv == 1 ? selected : nullptr);
  BiosPort port{service};

  setupDrive(port, run->frame, cmd.drv, kHighDensity, console);
  if (cmd.check) {
    const bool consistent = checkJob(*run, port, console);
    restoreDrive(port, run->frame, cmd.drv, console);
    return consistent ? kExitOk : kExitFailed;
  }
  if (cmd.mode == kNoJob && !cmd.log) {
    restoreDrive(port, run->frame, cmd.drv, console);
    console.always(usageScreen());
    return kExitOk;
  }
  const bool ok = runJob(*run, port, console);
  restoreDrive(port, run->frame, cmd.drv, console);
  console.closeLog();
  return ok ? kExitOk : kExitFailed;
}

}  // namespace tovix
