#include "shell/command_line.h"

#include <algorithm>
#include <cctype>

#include "floppy/image_format.h"

namespace tovix {
namespace {

// Reading past the end gives a NUL, which matches no option letter, so callers can test the second
// or third character of an empty text.
char charAt(const std::string& text, std::size_t pos) { return pos < text.size() ? text[pos] : '\0'; }

// The cast matters for bytes above 7Fh: std::tolower is undefined for a negative char.
char lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

// The digits of --offset as a number; false for anything else, or one past 64 bits.
bool offsetOf(const std::string& text, std::uint64_t& offset) {
  if (text.empty() || text.size() > 19) return false;  // 19 digits always fit
  offset = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    offset = offset * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return true;
}

// SIZE of --size in 8192-byte blocks: digits, then M or G for units of 1024 * 1024 or
// 1024 * 1024 * 1024 bytes; nothing for anything else.
std::optional<std::uint64_t> diskBlocksOf(const std::string& text) {
  constexpr std::uint64_t kBlocksPerMegabyte = 1024 * 1024 / 8192;
  std::size_t digits = 0;
  while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') ++digits;
  if (digits == 0 || digits > 12 || text.size() > digits + 1) return std::nullopt;  // 12 digits always fit
  std::uint64_t number = 0;
  for (std::size_t k = 0; k < digits; ++k) number = number * 10 + static_cast<std::uint64_t>(text[k] - '0');
  if (digits == text.size()) return number;
  const char unit = lower(text[digits]);
  if (unit == 'm') return number * kBlocksPerMegabyte;
  if (unit == 'g') return number * kBlocksPerMegabyte * 1024;
  return std::nullopt;
}

std::optional<VolumeKind> kindNamed(std::string name) {
  for (char& c : name) c = lower(c);
  if (name == "s900") return VolumeKind::S900;
  if (name == "s1000") return VolumeKind::S1000;
  if (name == "s3000") return VolumeKind::S3000;
  return std::nullopt;
}

// --json, --force, --volume PART/NAME, --extract DIR, --show NAME, --format KIND LABEL and --add FILE..., at `i`. --add takes
// every argument up to a "--" or the end, so it ends the leading options. Returns whether the
// option was one of these; `i` is then the next position.
bool takeBatchOption(const std::vector<std::string>& args, std::size_t& i, CommandLine& cmd, bool& last) {
  const std::string& a = args[i];
  auto value = [&](std::size_t k) { return i + k < args.size() ? args[i + k] : std::string(); };
  if (a == "--json") {
    cmd.json = true;
    ++i;
  } else if (a == "--force") {
    cmd.force = true;
    ++i;
  } else if (a == "--volume") {
    cmd.volume = value(1);
    if (cmd.volume.empty()) cmd.usageError = "option --volume needs a volume, as PART/NAME or NAME";
    i += 2;
  } else if (a == "--offset") {
    if (!offsetOf(value(1), cmd.offset)) cmd.usageError = "option --offset needs a number of 512-byte sectors, in digits";
    i += 2;
  } else if (a == "--extract") {
    cmd.extractDir = value(1);
    if (cmd.extractDir.empty()) cmd.usageError = "option --extract needs a folder";
    i += 2;
  } else if (a == "--show") {
    cmd.showName = value(1);
    if (cmd.showName.empty()) cmd.usageError = "option --show needs the name of a program";
    i += 2;
  } else if (a == "--format") {
    cmd.formatKind = kindNamed(value(1));
    cmd.formatLabel = value(2);
    if (!cmd.formatKind || i + 2 >= args.size()) cmd.usageError = "option --format needs s900, s1000 or s3000 and a label";
    i += 3;
  } else if (a == "--program") {
    cmd.programName = value(1);
    if (cmd.programName.empty()) cmd.usageError = "option --program needs the name of the program to make";
    i += 2;
  } else if (a == "--size") {
    cmd.sizeText = value(1);
    cmd.diskBlocks = diskBlocksOf(cmd.sizeText);
    if (!cmd.diskBlocks) cmd.usageError = "option --size needs a size, as 100M or 1G (units of 1024 * 1024 bytes) or a number of 8192-byte blocks";
    i += 2;
  } else if (a == "--kind") {
    cmd.volumeKind = kindNamed(value(1));
    if (!cmd.volumeKind || *cmd.volumeKind == VolumeKind::S900) cmd.usageError = "option --kind needs s1000 or s3000";
    i += 2;
  } else if (a == "--add") {
    // --program NAME may follow the files.
    for (++i; i < args.size() && args[i] != "--"; ++i) {
      if (args[i] == "--program") {
        cmd.programName = i + 1 < args.size() ? args[i + 1] : std::string();
        if (cmd.programName.empty()) cmd.usageError = "option --program needs the name of the program to make";
        ++i;
        continue;
      }
      if (!args[i].empty()) cmd.addFiles.push_back(args[i]);
    }
    if (i < args.size()) ++i;
    if (cmd.addFiles.empty()) cmd.usageError = "option --add needs sound files or folders";
    last = true;
  } else {
    return false;
  }
  if (!cmd.usageError.empty()) last = true;
  return true;
}

// --delete NAME..., --rename OLD NEW, --label LABEL, --copy-to OTHER NAME... and --to-volume
// PART/NAME, at `i`, as takeBatchOption takes its options; --delete and --copy-to take every
// argument up to a "--" or the end.
bool takeDiskWorkOption(const std::vector<std::string>& args, std::size_t& i, CommandLine& cmd, bool& last) {
  const std::string& a = args[i];
  auto value = [&](std::size_t k) { return i + k < args.size() ? args[i + k] : std::string(); };
  if (a == "--delete") {
    for (++i; i < args.size() && args[i] != "--"; ++i) cmd.deleteNames.push_back(args[i]);
    if (i < args.size()) ++i;
    const bool empty = std::any_of(cmd.deleteNames.begin(), cmd.deleteNames.end(), [](const std::string& n) { return n.empty(); });
    if (cmd.deleteNames.empty() || empty) cmd.usageError = "option --delete needs the whole names of files, none empty";
    last = true;
  } else if (a == "--rename") {
    cmd.rename = {value(1), value(2)};
    if (i + 2 >= args.size() || value(1).empty() || value(2).empty()) cmd.usageError = "option --rename needs OLD and NEW names";
    i += 3;
  } else if (a == "--label") {
    cmd.label = value(1);
    if (i + 1 >= args.size()) cmd.usageError = "option --label needs a label";
    i += 2;
  } else if (a == "--copy-to") {
    cmd.copyTo = value(1);
    for (i += 2; i < args.size() && args[i] != "--"; ++i) cmd.copyNames.push_back(args[i]);
    if (i < args.size()) ++i;
    const bool empty = std::any_of(cmd.copyNames.begin(), cmd.copyNames.end(), [](const std::string& n) { return n.empty(); });
    if (cmd.copyTo.empty() || cmd.copyNames.empty() || empty) {
      cmd.usageError = "option --copy-to needs an image and the whole names of files, none empty";
    }
    last = true;
  } else if (a == "--to-volume") {
    cmd.toVolume = value(1);
    if (cmd.toVolume.empty()) cmd.usageError = "option --to-volume needs a volume, as PART/NAME or NAME";
    i += 2;
  } else {
    return false;
  }
  if (!cmd.usageError.empty()) last = true;
  return true;
}

// One of --delete, --rename, --label and --copy-to (with --to-volume), with a drive letter and
// /L but nothing else that makes a job; "" when the command line has none of them.
std::string diskWorkError(const CommandLine& cmd) {
  const int given = !cmd.deleteNames.empty() + !cmd.rename.empty() + cmd.label.has_value() + !cmd.copyTo.empty();
  if (!cmd.toVolume.empty() && cmd.copyTo.empty()) return "--to-volume goes with --copy-to only";
  if (given == 0) return {};
  if (given > 1) return "--delete, --rename, --label and --copy-to go one at a time";
  if (!cmd.copyTo.empty() && !cmd.convert.empty()) return "--copy-to writes OTHER alone: it takes no --convert";
  if (cmd.check) return "--check stands alone: it takes a drive letter but no job";
  if (!cmd.extractDir.empty() || !cmd.addFiles.empty() || cmd.formatKind) {
    return "--delete, --rename, --label and --copy-to take no --extract, --add or --format";
  }
  if (cmd.mode != kListJob) {
    return "--delete, --rename, --label and --copy-to take a drive letter and /L, but no job of their own";
  }
  if (cmd.sample.root || cmd.sample.loop || cmd.sample.channel) return "--root, --loop and --channel go with a sample written (/W) only";
  if (cmd.sample.stereo && cmd.label) return "--stereo goes with a sample copied out, --delete, --rename or --copy-to only";
  return {};
}

bool diskWork(const CommandLine& cmd) {
  return !cmd.deleteNames.empty() || !cmd.rename.empty() || cmd.label || !cmd.copyTo.empty();
}

// Takes off -i IMAGE, --image IMAGE, --image=IMAGE, --check, --density dd|hd, --density=dd|hd,
// --convert OUT, -h, --help, --version and --. Returns the position of the first argument that
// is not one of them.
std::size_t takeLeadingOptions(const std::vector<std::string>& args, CommandLine& cmd) {
  std::size_t i = 1;
  while (i < args.size()) {
    const std::string& a = args[i];
    if (a == "--") return i + 1;
    if (a == "-i" || a == "--image" || a.rfind("--image=", 0) == 0) {
      const bool joined = a.size() > 7 && a[7] == '=';
      const bool given = joined || i + 1 < args.size();
      cmd.image = joined ? a.substr(8) : given ? args[i + 1] : std::string();
      // An empty name would quietly mean the floppy drive.
      if (cmd.image.empty()) {
        cmd.usageError = "option " + (joined ? a.substr(0, 7) : a) + " needs an image file";
        return i + 1;
      }
      i += joined ? 1 : 2;
    } else if (a == "--density" || a.rfind("--density=", 0) == 0) {
      const bool joined = a.size() > 9 && a[9] == '=';
      std::string value = joined ? a.substr(10) : i + 1 < args.size() ? args[i + 1] : std::string();
      for (char& c : value) c = lower(c);
      if (value != "dd" && value != "hd") {
        cmd.usageError = "option --density needs dd or hd";
        return i + 1;
      }
      cmd.density = value == "dd" ? Density::Double : Density::High;
      i += joined ? 1 : 2;
    } else if (a == "-h" || a == "--help") {
      cmd.showHelp = true;
      cmd.longHelp = true;
      return i + 1;
    } else if (a == "--convert") {
      cmd.convert = i + 1 < args.size() ? args[i + 1] : std::string();
      if (!imageKindNamed(cmd.convert)) {
        cmd.usageError = cmd.convert.empty() ? "option --convert needs an image file"
                                             : "the image of --convert must end in .img (raw) or .hfe (HFE), which "
                                               "says the format it is written in: " + cmd.convert;
        return i + 1;
      }
      i += 2;
    } else if (a == "--check") {
      cmd.check = true;
      ++i;
    } else if (bool last = false; takeBatchOption(args, i, cmd, last)) {
      if (last) return i;
    } else if (bool last = false; takeDiskWorkOption(args, i, cmd, last)) {
      if (last) return i;
    } else if (a == "--version") {
      // A run of its own: anything after it would be ignored, and a script that typed it meant
      // something else.
      if (i + 1 < args.size()) {
        cmd.usageError = "--version takes nothing after it:";
        for (std::size_t k = i + 1; k < args.size(); ++k) {
          const std::string& extra = args[k];
          cmd.usageError += ' ' + (extra.empty() || extra.find(' ') != std::string::npos ? '"' + extra + '"' : extra);
        }
        return args.size();
      }
      cmd.showVersion = true;
      return i + 1;
    } else if (takeSampleOption(args, i, cmd.sample, cmd.usageError)) {
      if (!cmd.usageError.empty()) return i;
    } else if (a.rfind("--", 0) == 0) {
      cmd.usageError = "unknown option " + a;
      return i + 1;
    } else {
      return i;
    }
  }
  return i;
}

// The letter after /R: '!' to 'z', small letters made capitals; anything else leaves 'S'.
int wantedLetter(char c, int wanted) {
  const auto code = static_cast<unsigned char>(c);
  if (code >= 0x21 && code <= 0x7A) {
    wanted = code;
    // 's' is 73h and becomes 53h, 'S'. A bare /R gives a NUL here, below the range, and so keeps
    // the default.
    if (wanted > 0x60) wanted -= 0x20;
  }
  return wanted;
}

// These numbers share `formode` with the VolumeKind that parseCommandLine casts to int for
// --format, so the two must agree. A bare /F gives 12.
int formatKind(char c) {
  if (c == '9') return 0;
  if (c == '1') return 3;
  return 12;
}

// Each prefix found is erased from argv, so the next test sees the argument after it and the
// counts below include only the program and the job. `B: /L NAME OUT` ends as three entries, a
// read job. The order is fixed: in `/L B:` the drive letter is no longer looked for, and two
// entries make no job.
void parseJob(CommandLine& cmd) {
  auto first = [&](std::size_t pos) { return charAt(cmd.arg(1), pos); };
  // Needs an argument at position 1; the callers have just matched characters in it.
  auto takeOff = [&] { cmd.argv.erase(cmd.argv.begin() + 1); };
  auto argc = [&] { return cmd.argv.size(); };

  if (first(0) == '/' && first(1) == '?') {
    cmd.showHelp = true;
    return;
  }
  if (lower(first(0)) == 'b' && first(1) == ':') {
    cmd.drv = 1;
    takeOff();
  }
  if (lower(first(0)) == 'a' && first(1) == ':') {
    cmd.drv = 0;
    takeOff();
  }
  if (first(0) == '/' && lower(first(1)) == 'l') {
    cmd.log = true;
    takeOff();
  }
  if (first(0) == '/') {
    const char letter = lower(first(1));
    // The counts include the program and the switch itself: /F takes one more argument, /W and /R
    // take two.
    if (letter == 'f' && argc() == 3) cmd.mode = kFormatJob;
    cmd.formode = formatKind(first(2));
    if (letter == 'w' && argc() == 4) cmd.mode = kWriteJob;
    if (letter == 'r' && argc() == 4) {
      cmd.wanted = wantedLetter(first(2), cmd.wanted);
      cmd.raw = true;
      // With the switch gone, NAME and FILE stand at 1 and 2 as in a plain read, so both kinds
      // share the same checks in jobError.
      takeOff();
      cmd.mode = kReadJob;
    }
  } else if (argc() == 1) {
    cmd.mode = kListJob;
  } else if (argc() == 3) {
    cmd.mode = kReadJob;
  }
}

// --size makes a new hard-disk image with --format; --kind goes with a writing job's --volume,
// which may make the volume.
std::string hardDiskError(const CommandLine& cmd) {
  if (cmd.diskBlocks) {
    constexpr std::uint64_t kMostBlocks = 65535;  // block numbers are 16 bits
    constexpr std::uint64_t kLeastBlocks = 6;     // a partition: its header, a directory, a file's block
    if (!cmd.formatKind) return "--size goes with --format s1000|s3000 LABEL: it makes a new hard-disk image";
    if (*cmd.formatKind == VolumeKind::S900) return "--size makes S1000 and S3000 hard disks: --format s1000 or s3000";
    if (cmd.image.empty()) return "--size makes an image file: name it with -i";
    if (!cmd.addFiles.empty() || !cmd.volume.empty() || cmd.offset != 0 || !cmd.convert.empty() || cmd.density) {
      return "--format with --size makes a whole disk: it takes no --add, --volume, --offset, --convert or --density";
    }
    if (*cmd.diskBlocks > kMostBlocks) {
      return "--size " + cmd.sizeText + " is " + std::to_string(*cmd.diskBlocks) +
             " blocks of 8192 bytes: a hard disk holds at most 65535 (--size 65535, just under 512M)";
    }
    if (*cmd.diskBlocks < kLeastBlocks) {
      return "--size " + cmd.sizeText + " is " + std::to_string(*cmd.diskBlocks) +
             " blocks of 8192 bytes, too small to hold a partition: at least 6";
    }
  }
  if (cmd.volumeKind) {
    const bool writes = cmd.mode == kWriteJob || (!cmd.addFiles.empty() && !cmd.formatKind);
    if (cmd.volume.empty() || !writes || cmd.check) {
      return "--kind goes with --volume and /W or --add, which make the volume when it is not there";
    }
  }
  return {};
}

// The jobs of the leading options take the drive and /L of the DOS form, but no job of its own.
std::string batchError(const CommandLine& cmd) {
  const bool extract = !cmd.extractDir.empty();
  const bool add = !cmd.addFiles.empty();
  if (cmd.json && cmd.log) return "--json and /L are two forms of the output: give one";
  if (cmd.json && cmd.mode == kNoJob && !cmd.check) return "--json needs a job: the command line names none";
  if (cmd.force && !extract && cmd.copyTo.empty()) return "--force goes with --extract or --copy-to only";
  if (cmd.offset != 0 && cmd.image.empty()) return "--offset goes with an image or card given with -i";
  if (!cmd.programName.empty() && !add) return "--program goes with --add only: it makes a program of the sound files added";
  if (!cmd.showName.empty()) {
    if (cmd.json || cmd.log) return "--show is a screen of its own: the listing of --json and /L holds every program";
    if (cmd.check || extract || add || cmd.formatKind || diskWork(cmd)) return "--show stands alone: it takes a drive letter but no job";
    if (cmd.mode != kListJob) return "--show takes a drive letter, but no job of its own";
    return {};
  }
  if (!extract && !add && !cmd.formatKind) return {};
  if (cmd.check) return "--check stands alone: it takes a drive letter but no job";
  if (extract && (add || cmd.formatKind)) return "--extract takes no --add or --format";
  if (cmd.mode != kListJob) return "--extract, --add and --format take a drive letter and /L, but no job of their own";
  return {};
}

bool driveLetter(const std::string& a) { return a.size() >= 2 && a[1] == ':' && (lower(a[0]) == 'a' || lower(a[0]) == 'b'); }

bool helpAsked(const std::string& a) { return a.rfind("/?", 0) == 0 || a == "-h" || a == "--help"; }

// A leading option of ours, given where the DOS form is read and so taken for a job's argument.
bool leadingOption(const std::string& a) { return a.rfind("--", 0) == 0 || a == "-i"; }

// The arguments the job was read from, as they would be typed.
std::string typed(const CommandLine& cmd) {
  std::string text;
  for (std::size_t k = 1; k < cmd.argv.size(); ++k) {
    const std::string& a = cmd.argv[k];
    if (k > 1) text += ' ';
    text += a.empty() || a.find(' ') != std::string::npos ? '"' + a + '"' : a;
  }
  return text;
}

// One of the leading options that take a value or change the run, typed among a job's
// arguments: a sample named "--json" or a copy of "--add" is never what was meant. Help and
// names no option takes stay the job's own.
bool ourLeadingOption(const std::string& a) {
  for (const char* name : {"-i", "--image", "--density", "--convert", "--check", "--json", "--force", "--extract", "--offset",
                           "--show", "--format", "--size", "--kind", "--add", "--program", "--delete", "--rename", "--label", "--copy-to", "--to-volume", "--stereo", "--root", "--loop", "--channel", "--version"}) {
    const std::string option(name);
    if (a == option || (option.size() > 2 && a.rfind(option + "=", 0) == 0)) return true;
  }
  return false;
}

// Why the arguments after the drive letter and /L make no job. A script must not take a run
// that does nothing for one that did what it asked.
std::string noJobError(const CommandLine& cmd) {
  for (std::size_t k = 1; k < cmd.argv.size(); ++k) {
    if (leadingOption(cmd.argv[k])) return "option " + cmd.argv[k] + " goes before the drive letter, /L and the job: " + typed(cmd);
  }
  for (std::size_t k = 1; k < cmd.argv.size(); ++k) {
    if (driveLetter(cmd.argv[k])) return "the drive letter comes first, before /L and the job: " + typed(cmd);
  }
  const std::string& first = cmd.arg(1);
  if (first.empty() || first[0] != '/') return "a copy takes exactly a NAME and a FILE: " + typed(cmd);
  switch (lower(charAt(first, 1))) {
    case 'f': return "/F takes exactly one LABEL: " + typed(cmd);
    case 'w': return "/W takes exactly a FILE and a NAME: " + typed(cmd);
    case 'r': return "/R takes exactly a NAME and a FILE: " + typed(cmd);
    case 'l': return "/L comes once, before the job: " + typed(cmd);
    default: return first + " is no job (the jobs are /F, /W, /R and a copy of NAME to FILE): " + typed(cmd);
  }
}

// What makes a job's command line unusable, or "". An empty name would find the first file of
// the volume, or write a sample without one.
std::string jobError(const CommandLine& cmd) {
  if (cmd.check && cmd.log) return "--check writes nothing, not even a log: it takes no /L";
  if (cmd.check && !cmd.convert.empty()) return "--check writes nothing: it takes no --convert";
  if (cmd.check && cmd.argv.size() > 1) return "--check stands alone: it takes a drive letter but no job";
  const bool batch = !cmd.extractDir.empty() || !cmd.addFiles.empty() || cmd.formatKind || diskWork(cmd);
  if (cmd.mode == kNoJob && !cmd.check && !batch) return noJobError(cmd);
  for (std::size_t k = 1; cmd.mode != kNoJob && k < cmd.argv.size(); ++k) {
    if (ourLeadingOption(cmd.argv[k])) {
      return "option " + cmd.argv[k] + " goes before the drive letter, /L and the job: " + typed(cmd);
    }
  }
  if (const std::string why = batchError(cmd); !why.empty()) return why;
  if (const std::string why = diskWorkError(cmd); !why.empty()) return why;
  if (const std::string why = hardDiskError(cmd); !why.empty()) return why;
  if (cmd.density && (cmd.check || (cmd.mode != kFormatJob && !cmd.formatKind && cmd.convert.empty()))) {
    return "--density goes with a format (/F) or --convert only";
  }
  if (const std::string why = sampleOptionsError(cmd.sample, cmd.mode == kWriteJob,
                                                 (cmd.mode == kReadJob && !cmd.raw) || diskWork(cmd));
      !why.empty()) {
    return why;
  }
  if (cmd.mode == kWriteJob && cmd.arg(2).empty()) return "the FILE after /W is empty";
  if (cmd.mode == kWriteJob && cmd.arg(3).empty()) return "the sample NAME after /W FILE is empty";
  if (cmd.mode == kReadJob && cmd.arg(1).empty()) return "the NAME of the file to copy is empty";
  if (cmd.mode == kReadJob && cmd.arg(2).empty()) return "the FILE to copy to is empty";
  return {};
}

}  // namespace

const std::string& CommandLine::arg(std::size_t k) const {
  // Static, because the function returns a reference that must outlive the call. A reference into
  // argv lasts only until argv changes.
  static const std::string kNone;
  return k < argv.size() ? argv[k] : kNone;
}

CommandLine parseCommandLine(const std::vector<std::string>& args) {
  CommandLine cmd;
  const std::size_t rest = takeLeadingOptions(args, cmd);
  if (cmd.showHelp || cmd.showVersion || !cmd.usageError.empty()) return cmd;
  cmd.argv.push_back(args.empty() ? std::string("tovix") : args[0]);
  for (std::size_t i = rest; i < args.size(); ++i) cmd.argv.push_back(args[i]);
  parseJob(cmd);
  // /? is read as the first argument only, but a command line that makes no job and asks for
  // help anywhere gets it.
  if (cmd.mode == kNoJob && !cmd.check && std::any_of(cmd.argv.begin() + 1, cmd.argv.end(), helpAsked)) {
    cmd.showHelp = true;
  }
  if (!cmd.showHelp) cmd.usageError = jobError(cmd);
  if (cmd.usageError.empty() && cmd.mode == kListJob) {
    if (!cmd.extractDir.empty()) cmd.mode = kExtractJob;
    if (!cmd.addFiles.empty()) cmd.mode = kAddJob;
    if (cmd.formatKind) cmd.formode = static_cast<int>(*cmd.formatKind);
    if (cmd.formatKind && cmd.addFiles.empty()) cmd.mode = kFormatJob;
    if (!cmd.deleteNames.empty()) cmd.mode = kDeleteJob;
    if (!cmd.rename.empty()) cmd.mode = kRenameJob;
    if (cmd.label) cmd.mode = kLabelJob;
    if (!cmd.copyTo.empty()) cmd.mode = kCopyJob;
  }
  return cmd;
}

}  // namespace tovix
