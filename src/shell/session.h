// One run's working objects put together: the drive the command line selects (or one given in
// its place), the block device over it, the volume on it, and where the texts go. `main`, the
// tests and the fuzzers all run jobs through it.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "base/progress.h"
#include "floppy/block_device.h"
#include "floppy/drive.h"
#include "floppy/floppy_device.h"
#include "floppy/image_drive.h"
#include "shell/batch_jobs.h"
#include "shell/watched_drive.h"
#include "shell/command_line.h"
#include "shell/copy_job.h"
#include "shell/outcome.h"
#include "shell/output.h"
#include "volume/volume.h"

namespace tovix {

class Session {
 public:
  // `drive` stands in for the drive the command line selects, when not null, and `floppy` for
  // the floppy drives' system calls. `err` gets the drive's notices (a refused device, a wait
  // for another run). `logPath` is the log file of a /L run, which no export may replace.
  Session(const CommandLine& cmd, Drive* drive, Output& output, std::FILE* err, FloppyDevice* floppy = nullptr,
          std::string logPath = {});
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Whether standard error is a terminal: the screen form then draws a long job's progress line
  // there.
  void drawProgressLine(bool terminal) { progressLine_ = terminal && !cmd_.log && !cmd_.json; }

  // The drive set-up and restore around the jobs; a failure is shown and the run goes on.
  void setUp();
  void restore();

  // The job of the command line; its outcome has been shown, but for its reason.
  Outcome runJob();
  // --check: loads the volume and shows one line per problem found.
  Outcome check();

  BlockDevice& device() { return device_; }
  Volume& volume() { return volume_; }
  // The other hard links of an image the job replaced, which still name the old image.
  long partedLinks() const;

 private:
  Outcome load();
  Outcome job();
  // Says on standard error that the run waits for another on a path, after what it has said.
  std::function<void(const std::string&)> waitingNotice() const;
  // The outcome with the image's problem as its reason, when it failed without one.
  Outcome withReason(Outcome outcome) const;
  // Of a PC file or image to create: a failure when it is the image (that `source` comes from)
  // or the log.
  Outcome exportRefused(const std::string& file, const char* source = "the file") const;
  // --convert, after the job: the disk as it is now, written to the image the option names.
  Outcome convert();
  // The progress of the jobs, shown on the output; the progress line only where it is drawn.
  Progress progress();
  Outcome formatJob(const Progress& progress);
  // --format KIND LABEL --add FILE...: the new volume reaches the disk with the samples.
  Outcome formatAndAdd(const AddInputs& inputs, const Progress& progress);
  // The image is a hard disk or CD (told from its bytes): its jobs (shell/hard_disk_jobs.cc).
  bool onHardDisk() const;
  Outcome volumeOfAFloppy() const;
  Outcome hardDiskJob(const Progress& progress);
  void listDisk(NumberedBlocks& blocks, const HardDisk& disk, Output& output);
  // --extract DIR of a whole hard disk or CD: DIR/PART/VOLUME/ for each volume (disk_extract_job.cc).
  Outcome extractDisk(NumberedBlocks& blocks, const HardDisk& disk, const Progress& progress);
  Outcome volumeJob(Volume& volume, const Progress& progress);
  // --copy-to, once the source's files are read and its disk let go: the target opened, its
  // volume loaded and the files written into it (copy_target.cc).
  Outcome copyOnto(const std::vector<FileToCopy>& files);
  Outcome copyOntoHardDisk(const std::vector<FileToCopy>& files);
  // Hard-disk volumes and images made (shell/hard_disk_making.cc): the volume --volume names,
  // made for an import or --add that finds it not there; a volume formatted empty; a new image
  // of --format KIND LABEL --size SIZE. Nothing is published but by the job's flush.
  // `madeIn` gets the partition letter and volume number of the volume made.
  Outcome makeNamedVolume(NumberedBlocks& blocks, const HardDisk& disk, std::pair<char, int>& madeIn);
  Outcome formatHardDiskVolume(NumberedBlocks& blocks, const HardDiskPartition& partition, const HardDiskVolume& volume);
  Outcome newHardDisk();

  const CommandLine& cmd_;
  Output& output_;
  std::FILE* err_;
  std::string logPath_;
  std::unique_ptr<Drive> own_;
  ImageDrive* image_;  // own_, when it is an image
  WatchedDrive watched_;
  BlockDevice device_;
  Volume volume_;
  bool progressLine_ = false;
  bool onFloppy_ = false;  // the PC's floppy drive, not an image
};

// The access a command line needs of its drive: formatting and importing write.
DriveAccess accessOf(const CommandLine& cmd);

}  // namespace tovix
