#include "shell/session.h"

#include <algorithm>

#include "base/replaced_file.h"
#include "base/text_format.h"
#include "floppy/image_drive.h"
#include "shell/batch_jobs.h"
#include "shell/convert_job.h"
#include "shell/jobs.h"
#include "shell/pc_floppy.h"
#include "shell/show_program.h"
#include "shell/texts.h"
#include "volume/akai_chars.h"
#include "volume/check_volume.h"

namespace tovix {
namespace {

std::function<void(const std::string&)> waitingNotice(std::FILE* err, Output& output) {
  return [err, &output](const std::string& path) {
    output.flush();  // what the run has said so far is not held back while it waits
    if (err != nullptr) std::fprintf(err, "tovix: waiting for another run on %s\n", path.c_str());
  };
}

std::unique_ptr<Drive> selectedDrive(const CommandLine& cmd, FloppyDevice* floppy, std::FILE* err, Output& output) {
  const DriveAccess access = accessOf(cmd);
  const auto waiting = waitingNotice(err, output);
  if (!cmd.image.empty()) return std::make_unique<ImageDrive>(cmd.image, access, waiting);
  return pcFloppyDrive(cmd.drv, floppy, err, waiting);
}

// With a null `given`, `own` must hold a drive; the constructor calls selectedDrive() in just that
// case.
Drive& chosen(Drive* given, std::unique_ptr<Drive>& own) { return given != nullptr ? *given : *own; }

// Only 0 and 3 are told apart; another value, such as 1, formats as S3000.
VolumeKind kindToFormat(int formode) {
  if (formode == 0) return VolumeKind::S900;
  if (formode == 3) return VolumeKind::S1000;
  return VolumeKind::S3000;
}

}  // namespace

DriveAccess accessOf(const CommandLine& cmd) {
  const bool writes = !cmd.check && (cmd.mode == kFormatJob || cmd.mode == kWriteJob || cmd.mode == kAddJob ||
                                     cmd.mode == kDeleteJob || cmd.mode == kRenameJob || cmd.mode == kLabelJob);
  return writes ? DriveAccess::Write : DriveAccess::Read;
}

Session::Session(const CommandLine& cmd, Drive* drive, Output& output, std::FILE* err, FloppyDevice* floppy,
                 std::string logPath)
    : cmd_(cmd),
      output_(output),
      err_(err),
      logPath_(std::move(logPath)),
      own_(drive == nullptr ? selectedDrive(cmd, floppy, err, output) : nullptr),
      image_(dynamic_cast<ImageDrive*>(own_.get())),
      watched_(chosen(drive, own_)),
      device_(watched_),
      volume_(device_),
      onFloppy_(own_ != nullptr && image_ == nullptr) {}

Session::~Session() = default;

std::function<void(const std::string&)> Session::waitingNotice() const { return tovix::waitingNotice(err_, output_); }

void Session::setUp() {
  const Status st = device_.setUp();
  if (st != status::kOk) output_.screen(format("\nError %Xh setting up floppy!\n", static_cast<unsigned>(st)));
}

void Session::restore() {
  const Status st = device_.restore();
  if (st != status::kOk) output_.screen(format("\nError %Xh resettingfloppy!\n", static_cast<unsigned>(st)));
}

Outcome Session::withReason(Outcome outcome) const {
  if (succeeded(outcome) || !outcome.reason.empty() || image_ == nullptr) return outcome;
  outcome.reason = image_->problem();
  // A sector of the image that does not read, as the job's failure says.
  const auto& unread = image_->lastUnread();
  if (outcome.reason.empty() && unread && unread->status == outcome.status) {
    outcome.reason = unreadBlockReason(cmd_.image, unread->block, unread->status);
  }
  return outcome;
}

long Session::partedLinks() const { return image_ != nullptr ? image_->partedLinks() : 0; }

// A floppy holds one volume and no partitions: the volume --volume names is not on it, and the
// job is not done in the one it holds instead.
Outcome Session::volumeOfAFloppy() const {
  const std::string why = cmd_.image.empty()
                              ? std::string("the floppy in drive ") + static_cast<char>('A' + cmd_.drv) + ": holds one volume, which takes no --volume"
                              : cmd_.image + " is a floppy image, whose one volume takes no --volume";
  return {OutcomeCode::VolumeNotFound, status::kOk, cmd_.volume, 0, why};
}

// The notes of a load go through progressOn(), without the filter of progress(). runJob() calls
// withReason() on the outcome again, which leaves a reason set here alone.
Outcome Session::load() { return withReason(loadVolume(volume_, cmd_.drv, progressOn(output_))); }

// Creating the PC file would empty the image, or the log, of that name.
Outcome Session::exportRefused(const std::string& file, const char* source) const {
  if (!cmd_.image.empty() && namesOneFile(cmd_.image, file)) {
    return {OutcomeCode::CannotCreate, status::kOk, file, 0, file + ": it is the image " + source + " comes from"};
  }
  if (cmd_.log && !logPath_.empty() && namesOneFile(logPath_, file)) {
    return {OutcomeCode::CannotCreate, status::kOk, file, 0, file + ": it is the log file of this run"};
  }
  // An empty Outcome has the code Done, which the callers test for before they go on.
  return {};
}

namespace {

// A single export names the one PC file it wrote.
Outcome withWritten(Outcome outcome, const std::string& file) {
  if (outcome.code == OutcomeCode::FileCopied && outcome.written.empty()) outcome.written.push_back(file);
  return outcome;
}

}  // namespace

// A job of one file tells only the blocks it is about to move. On a floppy, where they take a
// while, the drive counts them as they go; on an image they are moved before a line could be
// read.
Progress Session::progress() {
  return [this](const ProgressNote& note) {
    // A long job's notes reach a pipe or a file as they come, not at the end.
    if (note.step != Step::BlocksDone) {
      showProgress(note, output_);
      output_.flush();
      return;
    }
    if (!progressLine_) return;
    if (cmd_.mode == kReadJob || cmd_.mode == kWriteJob) {
      if (!onFloppy_) return;
      const long total = note.other;
      watched_.countBlocks([this, total](long moved) {
        showProgress({Step::BlocksDone, std::min(moved, total), total}, output_);
        output_.flush();
      });
    }
    showProgress(note, output_);
    output_.flush();
  };
}

Outcome Session::formatJob(const Progress& progress) {
  // A label is typed as a name is: its letters with accents folded.
  const std::string label = foldedLetters(cmd_.formatKind ? cmd_.formatLabel : cmd_.arg(2));
  return formatDisk(device_, cmd_.drv, kindToFormat(cmd_.formode), label, cmd_.density, progress);
}

Outcome Session::formatAndAdd(const AddInputs& inputs, const Progress& progress) {
  watched_.holdFlush(true);
  const Outcome formatted = formatJob(progress);
  watched_.holdFlush(false);
  if (formatted.code != OutcomeCode::Formatted) return formatted;
  if (const Outcome loaded = load(); loaded.code != OutcomeCode::Done) return loaded;
  return addSamples(volume_, {cmd_.addFiles, &inputs, cmd_.programName}, progress);
}

Outcome Session::job() {
  const Progress progress = this->progress();
  // Refused before the job, which would change the image first.
  if (!cmd_.convert.empty()) {
    if (const Outcome refused = exportRefused(cmd_.convert, "the volume"); refused.code != OutcomeCode::Done) {
      return refused;
    }
  }
  if (cmd_.mode == kCopyJob && !cmd_.image.empty() && namesOneFile(cmd_.image, cmd_.copyTo)) {
    return {OutcomeCode::CopyRefused, status::kOk, cmd_.copyTo + " is the image the files come from"};
  }
  // A new hard disk is made in the image file only, never in a drive that stands in for it.
  if (cmd_.diskBlocks) {
    if (own_ == nullptr) return {OutcomeCode::FormatFailed, status::kInvalidCommand, {}, 0, "a hard disk is made in an image file only"};
    return newHardDisk();
  }
  if (onHardDisk()) return hardDiskJob(progress);
  if (!cmd_.volume.empty()) return volumeOfAFloppy();
  if (cmd_.mode == kFormatJob) return formatJob(progress);
  // The sound files are read before the disk is touched: the image's lock, which the load takes,
  // is never held while the run reads, or waits on, a PC file.
  const ChannelChoice channel = cmd_.sample.channel.value_or(ChannelChoice::Both);
  const std::optional<SoundInput> sound =
      cmd_.mode == kWriteJob ? std::optional(readSoundInput(cmd_.arg(2), channel, SampleKeeping::Spooled)) : std::nullopt;
  const std::optional<AddInputs> adding = cmd_.mode == kAddJob ? std::optional(readAddInputs(cmd_.addFiles, cmd_.programName)) : std::nullopt;
  if (cmd_.mode == kAddJob && cmd_.formatKind) return formatAndAdd(*adding, progress);
  if (const Outcome loaded = load(); loaded.code != OutcomeCode::Done) return loaded;
  switch (cmd_.mode) {
    case kListJob:
      if (!cmd_.showName.empty()) return showProgram(volume_, cmd_.showName, output_);
      showListing(volume_, cmd_.drv, output_);
      return {};
    case kReadJob:
      if (const Outcome refused = exportRefused(cmd_.arg(2)); refused.code != OutcomeCode::Done) return refused;
      return withWritten(
          exportFile(volume_, {cmd_.arg(1), cmd_.arg(2), cmd_.wanted, cmd_.raw, cmd_.sample.stereo}, progress),
          cmd_.arg(2));
    case kWriteJob: {
      ImportRequest request{cmd_.arg(2), cmd_.arg(3)};
      request.root = cmd_.sample.root;
      request.loop = cmd_.sample.loop;
      request.channel = channel;
      request.input = &*sound;
      return importSample(volume_, request, progress);
    }
    case kExtractJob: {
      ExtractRequest request{cmd_.extractDir, cmd_.force, cmd_.drv, {cmd_.image, cmd_.log ? logPath_ : ""}};
      request.unreadBlock = [this](Status st) -> std::optional<long> {
        const auto& unread = image_ != nullptr ? image_->lastUnread() : std::nullopt;
        if (unread && unread->status == st) return unread->block;
        return std::nullopt;
      };
      return extractVolume(volume_, request, progress);
    }
    case kAddJob:
      return addSamples(volume_, {cmd_.addFiles, &*adding, cmd_.programName}, progress);
    case kDeleteJob:
      return deleteFiles(volume_, cmd_.deleteNames, cmd_.sample.stereo);
    case kRenameJob:
      return renameFiles(volume_, cmd_.rename[0], cmd_.rename[1], cmd_.sample.stereo);
    case kLabelJob:
      // A label is typed as a name is: its letters with accents folded.
      return relabelVolume(volume_, foldedLetters(*cmd_.label));
    case kCopyJob: {
      std::vector<FileToCopy> files;
      if (const Outcome read = readFilesToCopy(volume_, cmd_.copyNames, cmd_.sample.stereo, files); read.code != OutcomeCode::Done) {
        return read;
      }
      // The target may be held by a run that waits for this image (one copying the other way):
      // the image is let go before the target is waited for.
      if (image_ != nullptr) image_->letGo();
      return copyOnto(files);
    }
    default:
      return {};  // no job, log form: the load alone
  }
}

Outcome Session::runJob() {
  const Outcome outcome = withReason(job());
  output_.progressLine({});
  showOutcome(outcome, output_);
  if (cmd_.convert.empty() || !succeeded(outcome)) return outcome;
  Outcome converted = withReason(convert());
  output_.progressLine({});
  showOutcome(converted, output_, "convert");
  converted.notes.insert(converted.notes.begin(), outcome.notes.begin(), outcome.notes.end());
  return converted;
}

Outcome Session::convert() {
  ImageDrive target(cmd_.convert, DriveAccess::Write, waitingNotice());
  const Progress progress = [this](const ProgressNote& note) {
    if (!progressLine_) return;
    showProgress(note, output_);
    output_.flush();
  };
  // OUT may be held by a run that waits for this run's image (one converting OUT to it): the
  // image is let go before OUT is waited for.
  const auto allRead = [this] {
    if (image_ != nullptr) image_->letGo();
  };
  // A density of its own (no format took it): the volume laid out again at that density.
  if (cmd_.density && cmd_.mode != kFormatJob && !cmd_.formatKind) {
    return relayVolume(volume_, *cmd_.density, target, cmd_.convert, allRead);
  }
  return convertDisk(device_, target, cmd_.convert, progress, allRead);
}

Outcome Session::check() {
  if (onHardDisk()) {
    const Outcome checked = withReason(hardDiskJob(progress()));
    showOutcome(checked, output_);
    return checked;
  }
  if (!cmd_.volume.empty()) {
    const Outcome refused = volumeOfAFloppy();
    showOutcome(refused, output_);
    return refused;
  }
  const Outcome loaded = load();
  if (loaded.code != OutcomeCode::Done) {
    showOutcome(loaded, output_);
    return loaded;
  }
  const VolumeCheck result = checkVolume(volume_);
  const std::vector<SampleProblem> samples = checkSamples(volume_, result);
  const std::vector<ProgramProblem> programs = checkPrograms(volume_, result);
  showCheck(volume_, result, output_, samples, programs);
  const Outcome checked = result.consistent() && samples.empty() && programs.empty() ? Outcome{} : Outcome{OutcomeCode::Inconsistent};
  showOutcome(checked, output_);  // no text of its own beside the lines above, but for JSON
  return checked;
}

}  // namespace tovix
