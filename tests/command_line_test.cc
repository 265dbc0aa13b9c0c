// The command line: the sampler-tool form (drive, /L, the job) and our leading options.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "shell/command_line.h"

namespace tovix {
namespace {

// Checks what parseCommandLine makes of lists of arguments. Most tests run tables of rows, each
// holding the arguments without the program name and the fields expected of the resulting
// CommandLine. withProgram puts the name in front, and shown turns the arguments into the trace
// text that names a failing row. Rows that make a job are compared field by field, those that make
// none by the full text of their error, and those with leading options by whether there is an
// error at all. Each row is parsed afresh, so rows can be added or moved freely.
std::vector<std::string> withProgram(const std::vector<std::string>& args) {
  // The name fills position 0, so positions count as in main: {"/F", "X"} becomes {"tovix", "/F",
  // "X"}, with the label at 2.
  std::vector<std::string> all{"tovix"};
  all.insert(all.end(), args.begin(), args.end());
  return all;
}

// The quotes keep arguments apart in the trace: "my label" as one argument reads differently from
// two, and an empty argument still shows as a pair of quotes.
std::string shown(const std::vector<std::string>& args) {
  std::string s;
  for (const std::string& a : args) {
    // An empty s can stand for "first argument" because even an empty argument adds two quotes.
    if (!s.empty()) s += ' ';
    s += '"';
    s += a;
    s += '"';
  }
  // Reached with an empty s only when there are no arguments at all, as in the first row of Jobs.
  return s.empty() ? "(nothing)" : s;
}

TEST(CommandLine, Jobs) {
  struct Case {
    std::vector<std::string> args;
    int mode;
    // 0 stands for A: and also for no drive given, 1 for B:. Either case of the letter counts, and
    // text after the colon does not matter: "b:x" gives 1.
    int drv;
    bool log;
    // 12 unless the character after /F picks another: /F9 gives 0 and /F1 gives 3. A bare /F, /F3
    // and /Fq stay at 12, as do the jobs that format nothing.
    int formode;
    // The character after /R, with letters raised to upper case: /Rp gives 'P', while '!' and '`'
    // are kept as they are. With none there, or with a space, '{' or 0x7F, it stays 'S'.
    int wanted;
    // Set by /R with or without a character after it; a plain copy of NAME to FILE leaves it
    // false.
    bool raw;
    // The drive, /L, "--" and /R are gone from these, but /F and /W stay. A read job therefore
    // finds NAME at 1 and FILE at 2 with or without /R, while a write job finds FILE at 2.
    std::vector<std::string> jobArgs;  // argv[1] onward as the job reads them
  };
  const Case cases[] = {
      {{}, kListJob, 0, false, 12, 'S', false, {}},
      {{"B:"}, kListJob, 1, false, 12, 'S', false, {}},
      {{"b:x"}, kListJob, 1, false, 12, 'S', false, {}},
      {{"a:"}, kListJob, 0, false, 12, 'S', false, {}},
      {{"A:"}, kListJob, 0, false, 12, 'S', false, {}},
      {{"/l"}, kListJob, 0, true, 12, 'S', false, {}},
      {{"/LOG"}, kListJob, 0, true, 12, 'S', false, {}},
      {{"B:", "/L"}, kListJob, 1, true, 12, 'S', false, {}},
      {{"B:", "A:"}, kListJob, 0, false, 12, 'S', false, {}},
      {{"/F9", "X"}, kFormatJob, 0, false, 0, 'S', false, {"/F9", "X"}},
      {{"/F1", "X"}, kFormatJob, 0, false, 3, 'S', false, {"/F1", "X"}},
      {{"/F", "X"}, kFormatJob, 0, false, 12, 'S', false, {"/F", "X"}},
      {{"/F3", "X"}, kFormatJob, 0, false, 12, 'S', false, {"/F3", "X"}},
      {{"/Fq", "X"}, kFormatJob, 0, false, 12, 'S', false, {"/Fq", "X"}},
      {{"/f9", "my label"}, kFormatJob, 0, false, 0, 'S', false, {"/f9", "my label"}},
      {{"B:", "/L", "/F1", "X"}, kFormatJob, 1, true, 3, 'S', false, {"/F1", "X"}},
      {{"/W", "FILE", "NAME"}, kWriteJob, 0, false, 12, 'S', false, {"/W", "FILE", "NAME"}},
      {{"/w2", "FILE", "NAME"}, kWriteJob, 0, false, 12, 'S', false, {"/w2", "FILE", "NAME"}},
      {{"NAME", "FILE"}, kReadJob, 0, false, 12, 'S', false, {"NAME", "FILE"}},
      {{"/Rp", "NAME", "FILE"}, kReadJob, 0, false, 12, 'P', true, {"NAME", "FILE"}},
      {{"/R", "NAME", "FILE"}, kReadJob, 0, false, 12, 'S', true, {"NAME", "FILE"}},
      {{"/R{", "NAME", "FILE"}, kReadJob, 0, false, 12, 'S', true, {"NAME", "FILE"}},
      {{"/Rz", "N", "F"}, kReadJob, 0, false, 12, 'Z', true, {"N", "F"}},
      {{"/r!", "N", "F"}, kReadJob, 0, false, 12, '!', true, {"N", "F"}},
      {{"/R`", "N", "F"}, kReadJob, 0, false, 12, '`', true, {"N", "F"}},
      {{"/R ", "N", "F"}, kReadJob, 0, false, 12, 'S', true, {"N", "F"}},
      {{"/R\x7F", "N", "F"}, kReadJob, 0, false, 12, 'S', true, {"N", "F"}},
      // After "--" nothing is a leading option of ours; nor is a single dash.
      {{"--", "--xyz", "F.WAV"}, kReadJob, 0, false, 12, 'S', false, {"--xyz", "F.WAV"}},
      {{"-x", "F.WAV"}, kReadJob, 0, false, 12, 'S', false, {"-x", "F.WAV"}},
      // A job once made takes its arguments as they stand: a file may be named --help.
      {{"KICK", "--help"}, kReadJob, 0, false, 12, 'S', false, {"KICK", "--help"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(shown(c.args));
    const CommandLine cmd = parseCommandLine(withProgram(c.args));
    // This also covers the row {"KICK", "--help"}: two arguments already make a copy, so the
    // second is a file name and asks for no help.
    EXPECT_FALSE(cmd.showHelp);
    EXPECT_FALSE(cmd.showVersion);
    // Compared as text, so that a row refused by mistake prints the reason.
    EXPECT_EQ(cmd.usageError, "");
    EXPECT_EQ(cmd.image, "");
    EXPECT_EQ(cmd.mode, c.mode);
    EXPECT_EQ(cmd.drv, c.drv);
    EXPECT_EQ(cmd.log, c.log);
    EXPECT_EQ(cmd.formode, c.formode);
    EXPECT_EQ(cmd.wanted, c.wanted);
    EXPECT_EQ(cmd.raw, c.raw);
    // The whole vector is compared, so an argument left over fails the row as surely as one
    // missing.
    EXPECT_EQ(cmd.argv, withProgram(c.jobArgs));
  }
}

// Arguments that make no job, left over or out of place, would leave a script to take a run that
// did nothing for one that did what it asked: the command line cannot be used.
TEST(CommandLine, ArgumentsThatMakeNoJob) {
  struct Case {
    std::vector<std::string> args;
    // The text after the last colon lists the arguments from the point where reading stopped. A
    // drive or /L already taken is left out, so {"/L", "B:"} ends in "B:" alone. Arguments that
    // are empty or hold a space are put in quotes.
    std::string why;
  };
  // Where two complaints would fit, the rows fix which one wins: {"/W", "m.wav", "ZZ", "-i",
  // "j.img"} has too many arguments for /W, yet the error names the misplaced -i.
  const Case cases[] = {
      // A drive after /L or after another drive is not read.
      {{"/L", "B:"}, "the drive letter comes first, before /L and the job: B:"},
      {{"A:", "B:"}, "the drive letter comes first, before /L and the job: B:"},
      {{"/W", "FILE", "NAME", "B:"}, "the drive letter comes first, before /L and the job: /W FILE NAME B:"},
      {{"/F"}, "/F takes exactly one LABEL: /F"},
      {{"/F9"}, "/F takes exactly one LABEL: /F9"},
      {{"/F", "A", "B"}, "/F takes exactly one LABEL: /F A B"},
      {{"/W", "FILE"}, "/W takes exactly a FILE and a NAME: /W FILE"},
      {{"/W", "m.wav", "ZZ", "extra"}, "/W takes exactly a FILE and a NAME: /W m.wav ZZ extra"},
      {{"/L", "/W", "m.wav", "my name", ""}, "/W takes exactly a FILE and a NAME: /W m.wav \"my name\" \"\""},
      {{"/R", "NAME"}, "/R takes exactly a NAME and a FILE: /R NAME"},
      {{"/RS", "NAME", "FILE", "EXTRA"}, "/R takes exactly a NAME and a FILE: /RS NAME FILE EXTRA"},
      {{"NAME"}, "a copy takes exactly a NAME and a FILE: NAME"},
      {{"NAME", "FILE", "EXTRA"}, "a copy takes exactly a NAME and a FILE: NAME FILE EXTRA"},
      {{"-x"}, "a copy takes exactly a NAME and a FILE: -x"},
      {{"/L", "/L"}, "/L comes once, before the job: /L"},
      {{"/X", "A", "B"}, "/X is no job (the jobs are /F, /W, /R and a copy of NAME to FILE): /X A B"},
      // Leading options after the DOS form.
      {{"/L", "--check"}, "option --check goes before the drive letter, /L and the job: --check"},
      {{"B:", "KICK", "out.wav", "--json"}, "option --json goes before the drive letter, /L and the job: KICK out.wav --json"},
      {{"/W", "m.wav", "ZZ", "-i", "j.img"}, "option -i goes before the drive letter, /L and the job: /W m.wav ZZ -i j.img"},
      {{"--", "--check"}, "option --check goes before the drive letter, /L and the job: --check"},
      {{"-i", "j.img", "/F", "X", "--density", "dd"},
       "option --density goes before the drive letter, /L and the job: /F X --density dd"},
      // --version is a run of its own: what follows it would be ignored.
      {{"--version", "extra"}, "--version takes nothing after it: extra"},
      {{"-i", "a.img", "--version", "/L", "my disk.img"}, "--version takes nothing after it: /L \"my disk.img\""},
      {{"--version", ""}, "--version takes nothing after it: \"\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(shown(c.args));
    const CommandLine cmd = parseCommandLine(withProgram(c.args));
    // A command line that cannot be used gives an error and does not fall back to the help.
    EXPECT_FALSE(cmd.showHelp);
    EXPECT_EQ(cmd.mode, kNoJob);
    // An exact match: a change to the wording of a message has to be made in these rows too.
    EXPECT_EQ(cmd.usageError, c.why);
  }
}

TEST(CommandLine, PositionsPastTheEndReadEmpty) {
  const CommandLine cmd = parseCommandLine(withProgram({"/F", "X"}));
  EXPECT_EQ(cmd.arg(2), "X");
  // Three arguments are held, at 0 to 2, so 3 is the first position past the end.
  EXPECT_EQ(cmd.arg(3), "");
  EXPECT_EQ(cmd.arg(100), "");
}

TEST(CommandLine, LeadingOptions) {
  struct Case {
    std::vector<std::string> args;
    // The last -i wins: a.img followed by b.img gives b.img. The name is kept even when help or an
    // error follows it.
    std::string image;
    bool help;
    bool version;
    // Only whether there is an error; the rows here do not fix its text.
    bool usageError;
    // An error does not always mean kNoJob: --density without a format is refused with the mode at
    // kListJob, so usageError has to be looked at before the mode.
    int mode;  // when the job is read
    // What was read before a request for help stays: {"B:", "/?"} gives help with the drive at 1.
    int drv;
    bool log;
    bool check = false;
    // Empty when no --density was given, even for a format: {"-i", "a.img", "/F", "NEW"} does not
    // come back as Density::High. The value is read in either case, as "HD" and "Dd" show.
    std::optional<Density> density = std::nullopt;
  };
  const Case cases[] = {
      {{"-i", "disk.img"}, "disk.img", false, false, false, kListJob, 0, false},
      {{"--image", "disk.img", "B:"}, "disk.img", false, false, false, kListJob, 1, false},
      {{"--image=my disk.img", "/L"}, "my disk.img", false, false, false, kListJob, 0, true},
      {{"-i", "a.img", "/F", "NEW"}, "a.img", false, false, false, kFormatJob, 0, false},
      {{"-i", "a.img", "--", "/L"}, "a.img", false, false, false, kListJob, 0, true},
      {{"-i", "a.img", "-i", "b.img"}, "b.img", false, false, false, kListJob, 0, false},
      {{"--check", "-i", "a.img", "B:"}, "a.img", false, false, false, kListJob, 1, false, true},
      {{"-h"}, "", true, false, false, kNoJob, 0, false},
      {{"--help", "B:"}, "", true, false, false, kNoJob, 0, false},
      {{"-i", "a.img", "--help"}, "a.img", true, false, false, kNoJob, 0, false},
      {{"/?"}, "", true, false, false, kNoJob, 0, false},
      {{"/?", "B:", "/L"}, "", true, false, false, kNoJob, 0, false},
      {{"/?x"}, "", true, false, false, kNoJob, 0, false},
      {{"-i", "a.img", "/?"}, "a.img", true, false, false, kNoJob, 0, false},
      {{"--", "/?"}, "", true, false, false, kNoJob, 0, false},
      // /? is read as the first argument, but a command line that makes no job and asks for help
      // anywhere gets it.
      {{"B:", "/?"}, "", true, false, false, kNoJob, 1, false},
      {{"/L", "/?"}, "", true, false, false, kNoJob, 0, true},
      {{"/W", "m.wav", "X", "--help"}, "", true, false, false, kNoJob, 0, false},
      {{"-i", "a.img", "NAME", "FILE", "-h"}, "a.img", true, false, false, kNoJob, 0, false},
      {{"--version"}, "", false, true, false, kNoJob, 0, false},
      {{"--json", "--version"}, "", false, true, false, kNoJob, 0, false},
      {{"--xyz"}, "", false, false, true, kNoJob, 0, false},
      {{"-i", "a.img", "--xyz", "/L"}, "a.img", false, false, true, kNoJob, 0, false},
      {{"-i"}, "", false, false, true, kNoJob, 0, false},
      {{"--image"}, "", false, false, true, kNoJob, 0, false},
      {{"--image="}, "", false, false, true, kNoJob, 0, false},
      {{"-i", ""}, "", false, false, true, kNoJob, 0, false},
      // --density says what a format lays down, and nothing else.
      {{"--density", "dd", "-i", "a.img", "/F", "NEW"}, "a.img", false, false, false, kFormatJob, 0, false, false,
       Density::Double},
      {{"--density=HD", "/F9", "NEW"}, "", false, false, false, kFormatJob, 0, false, false, Density::High},
      {{"-i", "a.img", "--density", "Dd", "B:", "/L", "/F1", "X"}, "a.img", false, false, false, kFormatJob, 1, true,
       false, Density::Double},
      {{"--density"}, "", false, false, true, kNoJob, 0, false},
      {{"--density", "ed", "/F", "X"}, "", false, false, true, kNoJob, 0, false},
      {{"--density=", "/F", "X"}, "", false, false, true, kNoJob, 0, false},
      {{"--density", "dd", "-i", "a.img"}, "a.img", false, false, true, kListJob, 0, false, false, Density::Double},
      {{"--density", "hd", "--check"}, "", false, false, true, kListJob, 0, false, true, Density::High},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(shown(c.args));
    const CommandLine cmd = parseCommandLine(withProgram(c.args));
    EXPECT_EQ(cmd.image, c.image);
    EXPECT_EQ(cmd.showHelp, c.help);
    EXPECT_EQ(cmd.showVersion, c.version);
    // The message is added to the failure, since the comparison itself would show only true or
    // false.
    EXPECT_EQ(!cmd.usageError.empty(), c.usageError) << cmd.usageError;
    EXPECT_EQ(cmd.mode, c.mode);
    EXPECT_EQ(cmd.drv, c.drv);
    EXPECT_EQ(cmd.log, c.log);
    EXPECT_EQ(cmd.check, c.check);
    // An empty optional equals only another empty one, so rows that name no density also check
    // that none was set.
    EXPECT_EQ(cmd.density, c.density);
  }
}

}  // namespace
}  // namespace tovix
