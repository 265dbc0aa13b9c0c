#include "shell/session.h"

#include <cstring>

#include "base/replaced_file.h"
#include "base/text_format.h"
#include "floppy/floppy_drive.h"
#include "floppy/image_drive.h"
#include "shell/jobs.h"
#include "shell/texts.h"
#include "volume/check_volume.h"

namespace tovix {
namespace {

std::unique_ptr<Drive> selectedDrive(const CommandLine& cmd, FloppyDevice& system, std::FILE* err) {
  const DriveAccess access = accessOf(cmd);
  auto waiting = [err](const std::string& path) {
    if (err != nullptr) std::fprintf(err, "tovix: waiting for another run on %s\n", path.c_str());
  };
  if (!cmd.image.empty()) return std::make_unique<ImageDrive>(cmd.image, access, waiting);
  FloppyDrive::Notices notices;
  notices.refused = [err](const std::string& path, int error) {
    if (err != nullptr) std::fprintf(err, "tovix: cannot use %s (%s)\n", path.c_str(), std::strerror(error));
  };
  notices.waiting = waiting;
  return std::make_unique<FloppyDrive>(system, cmd.drv == 0 ? "/dev/fd0" : "/dev/fd1", notices);
}

Drive& chosen(Drive* given, std::unique_ptr<Drive>& own) { return given != nullptr ? *given : *own; }

VolumeKind kindToFormat(int formode) {
  if (formode == 0) return VolumeKind::S900;
  if (formode == 3) return VolumeKind::S1000;
  return VolumeKind::S3000;
}

}  // namespace

DriveAccess accessOf(const CommandLine& cmd) {
  const bool writes = !cmd.check && (cmd.mode == kFormatJob || cmd.mode == kWriteJob);
  return writes ? DriveAccess::Write : DriveAccess::Read;
}

Session::Session(const CommandLine& cmd, Drive* drive, Output& output, std::FILE* err, FloppyDevice* floppy)
    : cmd_(cmd),
      output_(output),
      own_(drive == nullptr ? selectedDrive(cmd, floppy != nullptr ? *floppy : system_, err) : nullptr),
      device_(chosen(drive, own_)),
      volume_(device_) {}

Session::~Session() = default;

void Session::setUp() {
  const Status st = device_.setUp();
  if (st != status::kOk) output_.screen(format("\nError %Xh setting up floppy!\n", static_cast<unsigned>(st)));
}

void Session::restore() {
  const Status st = device_.restore();
  if (st != status::kOk) output_.screen(format("\nError %Xh resettingfloppy!\n", static_cast<unsigned>(st)));
}

Outcome Session::load() { return loadVolume(volume_, cmd_.drv, progressOn(output_)); }

Outcome Session::job() {
  const Progress progress = progressOn(output_);
  if (cmd_.mode == kFormatJob) {
    return formatDisk(device_, cmd_.drv, kindToFormat(cmd_.formode), cmd_.arg(2), progress);
  }
  if (const Outcome loaded = load(); loaded.code != OutcomeCode::Done) return loaded;
  switch (cmd_.mode) {
    case kListJob:
      showListing(volume_, cmd_.drv, output_);
      return {};
    case kReadJob:
      // Creating the PC file would empty an image of that name.
      if (!cmd_.image.empty() && namesOneFile(cmd_.image, cmd_.arg(2))) return {OutcomeCode::CannotCreate, status::kOk, cmd_.arg(2)};
      return exportFile(volume_, {cmd_.arg(1), cmd_.arg(2), cmd_.wanted, cmd_.raw}, progress);
    case kWriteJob:
      return importSample(volume_, {cmd_.arg(2), cmd_.arg(3)}, progress);
    default:
      return {};  // no job, log form: the load alone
  }
}

Outcome Session::runJob() {
  const Outcome outcome = job();
  showOutcome(outcome, output_);
  return outcome;
}

Outcome Session::check() {
  const Outcome loaded = load();
  if (loaded.code != OutcomeCode::Done) {
    showOutcome(loaded, output_);
    return loaded;
  }
  const VolumeCheck result = checkVolume(volume_);
  showCheck(volume_, result, output_);
  return result.consistent() ? Outcome{} : Outcome{OutcomeCode::Inconsistent};
}

}  // namespace tovix
