#include "shell/run.h"

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <system_error>

#include "base/replaced_file.h"
#include "shell/command_line.h"
#include "shell/console.h"
#include "shell/session.h"
#include "shell/texts.h"
#include "shell/usage.h"

namespace tovix {
namespace {

// The file a failure concerns and why, and the links an image replaced has lost, on standard
// error: the screen and the log keep their texts.
void tellProblems(const Outcome& outcome, const Session& session, const CommandLine& cmd, Console& console,
                  std::FILE* err) {
  console.flush();  // standard output first, as it was said
  for (const std::string& note : outcome.notes) std::fprintf(err, "tovix: %s\n", note.c_str());
  if (!outcome.reason.empty()) std::fprintf(err, "tovix: %s\n", outcome.reason.c_str());
  for (const Outcome& failure : outcome.failures) {
    if (!failure.reason.empty()) std::fprintf(err, "tovix: %s\n", failure.reason.c_str());
  }
  if (const long others = session.partedLinks(); others > 0) {
    std::fprintf(err, "tovix: %s is a new file now: its %ld other hard link%s still name%s the old image\n",
                 cmd.image.c_str(), others, others == 1 ? "" : "s", others == 1 ? "s" : "");
  }
}

// A job on a hard disk that does not say which volume it works in, or names one it cannot be.
bool usedWrongly(const Outcome& outcome) {
  return outcome.code == OutcomeCode::NeedsVolume || outcome.code == OutcomeCode::VolumeNotFound ||
         outcome.code == OutcomeCode::VolumeOfOtherKind;
}

// A command line that reads well but cannot be used on the disk it names: --size makes a new image
// file, and a device has the size it has.
std::string unusableOnDisk(const CommandLine& cmd) {
  std::error_code error;
  if (cmd.diskBlocks && std::filesystem::is_block_file(cmd.image, error)) {
    return cmd.image + " is a device, which has its own size: leave --size out";
  }
  return {};
}

}  // namespace

int runTovix(const std::vector<std::string>& args, const RunContext& context) {
  const CommandLine cmd = parseCommandLine(args);
  if (!cmd.usageError.empty()) {
    std::fprintf(context.err, "tovix: %s (tovix /? shows the usage)\n", cmd.usageError.c_str());
    return kExitUsage;
  }
  if (const std::string unusable = unusableOnDisk(cmd); !unusable.empty()) {
    std::fprintf(context.err, "tovix: %s (tovix /? shows the usage)\n", unusable.c_str());
    return kExitUsage;
  }
  if (cmd.showVersion) {
    std::fputs("TOVIX 2.0\n", context.out);
    return kExitOk;
  }
  const Console::Form form = cmd.json ? Console::Form::Json : cmd.log ? Console::Form::Log : Console::Form::Screen;
  // A person at a terminal sees each text as it comes; a file or a pipe gets them in few writes.
  Console console(context.out, form, context.err, ::isatty(::fileno(context.out)) == 1);
  if (cmd.showHelp) {
    console.always(cmd.longHelp ? helpScreen() : usageScreen());
    console.flush();
    return kExitOk;
  }
  if (cmd.log) {
    std::string reason = "it is the image";  // emptying the log would empty the image
    if ((!cmd.image.empty() && namesOneFile(cmd.image, context.logPath)) || !console.openLog(context.logPath, reason)) {
      std::fprintf(context.err, "tovix: cannot create %s: %s\n", context.logPath.c_str(), reason.c_str());
      return kExitUsage;
    }
  }

  auto session = std::make_unique<Session>(cmd, context.drive, console, context.err, context.floppy, context.logPath);
  session->drawProgressLine(context.errTerminal.value_or(::isatty(::fileno(context.err)) == 1));
  session->setUp();
  if (cmd.check) {
    const Outcome outcome = session->check();
    session->restore();
    console.writeJson();
    tellProblems(outcome, *session, cmd, console, context.err);
    if (usedWrongly(outcome)) return kExitUsage;
    return succeeded(outcome) ? kExitOk : kExitFailed;
  }
  const Outcome outcome = session->runJob();
  session->restore();
  // The log goes in place whole, at the end; a log that cannot fails the run.
  std::string reason;
  const bool logged = console.closeLog(&reason);
  if (!logged) {
    console.flush();
    std::fprintf(context.err, "tovix: cannot create %s: %s\n", context.logPath.c_str(), reason.c_str());
  }
  console.writeJson();
  tellProblems(outcome, *session, cmd, console, context.err);
  // A job on a hard disk that does not say which volume it works in is used wrongly.
  if (usedWrongly(outcome)) return kExitUsage;
  return succeeded(outcome) && logged ? kExitOk : kExitFailed;
}

}  // namespace tovix
