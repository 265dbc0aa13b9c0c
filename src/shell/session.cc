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

Session::Session(const CommandLine& cmd, Drive* drive, Output& output, std::FILE* err, FloppyDevice* floppy,
                 std::string logPath)
    : cmd_(cmd),
      output_(output),
      logPath_(std::move(logPath)),
      own_(drive == nullptr ? selectedDrive(cmd, floppy != nullptr ? *floppy : system_, err) : nullptr),
      image_(dynamic_cast<ImageDrive*>(own_.get())),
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

Outcome Session::withReason(Outcome outcome) const {
  if (!succeeded(outcome) && outcome.reason.empty() && image_ != nullptr) outcome.reason = image_->problem();
  return outcome;
}

long Session::partedLinks() const { return image_ != nullptr ? image_->partedLinks() : 0; }

Outcome Session::load() { return withReason(loadVolume(volume_, cmd_.drv, progressOn(output_))); }

// Creating the PC file would empty the image, or the log, of that name.
Outcome Session::exportRefused(const std::string& file) const {
  if (!cmd_.image.empty() && namesOneFile(cmd_.image, file)) {
    return {OutcomeCode::CannotCreate, status::kOk, file, 0, file + ": it is the image the file comes from"};
  }
  if (cmd_.log && !logPath_.empty() && namesOneFile(logPath_, file)) {
    return {OutcomeCode::CannotCreate, status::kOk, file, 0, file + ": it is the log file of this run"};
  }
  return {};
}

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
      if (const Outcome refused = exportRefused(cmd_.arg(2)); refused.code != OutcomeCode::Done) return refused;
      return exportFile(volume_, {cmd_.arg(1), cmd_.arg(2), cmd_.wanted, cmd_.raw}, progress);
    case kWriteJob:
      return importSample(volume_, {cmd_.arg(2), cmd_.arg(3)}, progress);
    default:
      return {};  // no job, log form: the load alone
  }
}

Outcome Session::runJob() {
  const Outcome outcome = withReason(job());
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
  const std::vector<SampleProblem> samples = checkSamples(volume_, result);
  showCheck(volume_, result, output_, samples);
  return result.consistent() && samples.empty() ? Outcome{} : Outcome{OutcomeCode::Inconsistent};
}

}  // namespace tovix
