// The command line: first our leading options (-i IMAGE, --check, --density, --convert, --help,
// --version, --), then the DOS-style form of the tool: [B:|A:] [/L] and the job.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "floppy/geometry.h"
#include "shell/sample_options.h"
#include "volume/file_kind.h"
#include "volume/volume_kind.h"

namespace tovix {

enum Mode { kNoJob = 0, kFormatJob = 1, kWriteJob = 2, kReadJob = 3, kListJob = 4, kExtractJob = 5, kAddJob = 6,
            kDeleteJob = 7, kRenameJob = 8, kLabelJob = 9, kCopyJob = 10 };

struct CommandLine {
  // Leading options.
  std::string image;       // empty: the machine's floppy drives
  bool showHelp = false;   // /?, -h, --help
  bool longHelp = false;   // -h, --help: every option listed below the usage screen
  bool showVersion = false;
  bool check = false;      // --check: load the volume and tell whether it is consistent; alone
  std::optional<Density> density;  // --density dd|hd: what a format lays down
  bool json = false;       // --json: one JSON document on standard output instead of the screen form
  std::string extractDir;  // --extract DIR: every file of the volume into DIR
  // --volume PART/NAME: the volume of a hard disk or CD the job works in; the partition letter
  // may be left out on a disk of one partition.
  std::string volume;
  // --offset N: the disk of a hard-disk or CD image starts N sectors of 512 bytes into the file
  // or card. A floppy image is never read at an offset.
  std::uint64_t offset = 0;
  // --convert OUT: after the job, the volume (the loaded one, or the formatted one) written to
  // OUT as an image in the format its name ends in, .img or .hfe.
  std::string convert;
  bool force = false;      // --force: the extract, or --copy-to, replaces files that are there
  std::vector<std::string> addFiles;  // --add FILE...: sound files and folders of them
  std::string programName;  // --program NAME: the sound files of --add make a program
  std::string showName;    // --show NAME: the keygroups of the program NAME on the screen
  std::optional<VolumeKind> formatKind;  // --format KIND LABEL: a new volume, alone or before --add
  std::string formatLabel;
  // --size SIZE with --format: a new hard-disk image of that many 8192-byte blocks (SIZE as
  // 100M or 1G in units of 1024 * 1024 bytes, or a number of blocks), as typed and counted.
  std::string sizeText;
  std::optional<std::uint64_t> diskBlocks;
  // --kind s1000|s3000: the kind of the hard-disk volume a writing job's --volume makes.
  std::optional<VolumeKind> volumeKind;
  SampleOptions sample;    // --root, --loop, --channel, --stereo
  // Leading options that change the volume in place, one of them a run (--stereo takes pairs).
  std::vector<std::string> deleteNames;  // --delete NAME...: whole names
  std::vector<std::string> rename;       // --rename OLD NEW
  std::optional<std::string> label;      // --label LABEL
  // --copy-to OTHER NAME...: the files of those whole names onto the image OTHER, into its
  // volume --to-volume PART/NAME names when it is a hard disk.
  std::string copyTo;
  std::vector<std::string> copyNames;
  std::string toVolume;
  // An unknown leading option or one without its value, --check with a job or /L, --density
  // without a format, an empty NAME or FILE: why the command line cannot be used.
  std::string usageError;

  // The job and its options.
  int mode = kNoJob;
  int drv = 0;
  bool log = false;
  int formode = 12;
  int wanted = kSampleLetter;
  bool raw = false;
  // argv as the job reads it: [0] the program, [1] onward the job's own arguments.
  std::vector<std::string> argv;

  // A position past the last argument reads as an empty text.
  const std::string& arg(std::size_t k) const;
};

CommandLine parseCommandLine(const std::vector<std::string>& args);

}  // namespace tovix
