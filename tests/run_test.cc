// Whole runs, as a user starts them: images in a folder of their own, the log file beside
// them, standard output and standard error captured, and the exit status.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "shell/console.h"
#include "shell/run.h"
#include "shell/usage.h"
#include "support/akai_disk.h"
#include "support/fake_drive.h"
#include "support/temp_dir.h"
#include "support/volume_bench.h"

namespace tovix {
namespace {

using testing::DriveCall;
using testing::FakeDrive;
using testing::Op;
using testing::putRecord;
using testing::readFile;
using testing::readText;
using testing::TempDir;
using testing::writeFile;

// What one run leaves behind: the exit status and the full text of both output streams.
struct Ran {
  int status;
  std::string out;
  std::string err;
};

// A stdio stream that collects in memory, so that runTovix can write to it as to a real FILE. The
// buffer belongs to this object and is freed with it. The destructor does not close the stream, so
// whoever makes a Memory must call close().
class Memory {
 public:
  Memory() : file(open_memstream(&data_, &size_)) {}
  ~Memory() { std::free(data_); }
  // Call once, when nothing writes to the stream any more. data_ and size_ hold the final text
  // only after fclose has flushed, so the string is built after it. Building it from the size
  // keeps zero bytes that the output may contain.
  std::string close() {
    std::fclose(file);
    return std::string(data_, size_);
  }
  std::FILE* file;

 private:
  char* data_ = nullptr;
  std::size_t size_ = 0;
};

class RunTest : public ::testing::Test {
 protected:
  // Runs the tool in this process with "tovix" as argument 0, as main would pass it. Both streams
  // are closed after runTovix has returned. logPath is taken at the moment of the call, so a test
  // can point it elsewhere first.
  Ran run(const std::vector<std::string>& args, Drive* drive = nullptr) {
    std::vector<std::string> all{"tovix"};
    all.insert(all.end(), args.begin(), args.end());
    Memory out;
    Memory err;
    const int status = runTovix(all, RunContext{out.file, err.file, logPath, drive});
    return {status, out.close(), err.close()};
  }
  bool logExists() const { return std::filesystem::exists(logPath); }
  std::string log() const { return readText(logPath); }

  // dir has to stay declared before image and logPath, whose initializers call it.
  TempDir dir;
  std::string image = dir.file("disk.img");
  std::string logPath = dir.file("tovixlog.log");
};

// The row ends in a carriage return without a line feed, so the marks that follow are drawn over
// it on a terminal.
const std::string kRow = std::string(79, '_') + "\r";

// The mark takes three bytes in UTF-8, so the text is built by appending strings and not from a
// count and a char.
std::string utf8Marks() {
  std::string m;
  for (int i = 0; i < 80; ++i) m += "■";
  return m;
}

TEST_F(RunTest, FormatThenListInBothForms) {
  struct Case {
    const char* option;
    const char* kind;
    const char* label;  // as listed
    const char* free;
  };
  // Free: the blocks a new file can take, from block 5 on S900 and S1000 and 17 on S3000.
  const Case cases[] = {
      {"/F9", "S900", "MY DISK     ", "1633280"},
      {"/F1", "S1000", "MY DISK     ", "1633280"},
      {"/F", "S3000", "MY DISK     ", "1620992"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.option);
    std::filesystem::remove(image);

    const Ran format = run({"-i", image, c.option, "my disk"});
    EXPECT_EQ(format.status, 0);
    EXPECT_EQ(format.out, std::string("\nFormatting drive A: as Akai ") + c.kind + " \"my disk\"\n" +
                              kRow + utf8Marks() + "\nFinished!\n");
    EXPECT_EQ(format.err, "");
    EXPECT_FALSE(logExists());
    EXPECT_EQ(std::filesystem::file_size(image), 1638400u);

    const Ran list = run({"-i", image});
    EXPECT_EQ(list.status, 0);
    EXPECT_EQ(list.out, std::string("\n Volume in drive A is ") + c.label +
                            "\n Disk format is Akai " + c.kind +
                            "\n Directory of A: \n"
                            "\nNo files found\n");
    EXPECT_FALSE(logExists());

    const Ran logFormat = run({"-i", image, "/L", c.option, "my disk"});
    EXPECT_EQ(logFormat.status, 0);
    EXPECT_EQ(logFormat.out, kRow);
    EXPECT_EQ(log(), "** Disk Formatted **\r\n");

    const Ran logList = run({"-i", image, "/L"});
    EXPECT_EQ(logList.status, 0);
    EXPECT_EQ(logList.out, "");
    EXPECT_EQ(log(), std::string("[Disk]\r\ntype=") + c.kind + "\r\nlabel=" + c.label +
                         "\r\nfree=" + c.free + "\r\n\r\n[Contents]\r\n");
    std::filesystem::remove(logPath);
  }
}

// A label is typed as a name is: its letters with accents become the nearest Akai characters.
TEST_F(RunTest, LabelWithAccentsFolds) {
  ASSERT_EQ(run({"-i", image, "/F1", "Crème Ü"}).status, 0);
  EXPECT_EQ(run({"-i", image}).out.substr(0, 36), "\n Volume in drive A is CREME U     \n");
  ASSERT_EQ(run({"-i", image, "--format", "s3000", "Straße"}).status, 0);
  EXPECT_EQ(run({"-i", image}).out.substr(0, 36), "\n Volume in drive A is STRASSE     \n");
}

// The image stands in whichever drive the command line names. The second run also covers the
// --image= spelling and a drive letter in lower case.
TEST_F(RunTest, ImageInDriveB) {
  ASSERT_EQ(run({"-i", image, "B:", "/F1", "ON B"}).status, 0);
  const Ran list = run({"--image=" + image, "b:"});
  EXPECT_EQ(list.status, 0);
  EXPECT_EQ(list.out,
            "\n Volume in drive B is ON B        \n Disk format is Akai S1000\n Directory of B: \n"
            "\nNo files found\n");
}

// An S900 label is ASCII, as the S900 and other tools read it: a label formatted here, and the
// all-zero label of a volume another tool formatted, which is blank, in every form.
TEST_F(RunTest, S900LabelReadsAsAscii) {
  struct Case {
    const char* what;
    bool formatHere;
    const char* label;  // as the listing shows it
  };
  const Case cases[] = {
      {"formatted here", true, "MY DISK     "},
      {"formatted by another tool", false, "            "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(image);
    if (c.formatHere) {
      ASSERT_EQ(run({"-i", image, "/F9", "MY DISK"}).status, 0);
    } else {
      writeFile(image, readFile(std::string(TOVIX_TEST_IMAGES) + "/s900_dd_empty.img"));
    }
    const std::string label = c.label;
    EXPECT_TRUE(run({"-i", image}).out.starts_with("\n Volume in drive A is " + label + "\n")) << run({"-i", image}).out;
    ASSERT_EQ(run({"-i", image, "/L"}).status, 0);
    EXPECT_TRUE(log().starts_with("[Disk]\r\ntype=S900\r\nlabel=" + label + "\r\n")) << log();
    const std::string json = run({"--json", "-i", image}).out;
    EXPECT_NE(json.find("\"label\": \"" + label + "\""), std::string::npos) << json;
  }
}

// Name bytes from the disk reach the screen as their glyphs and the log as they are; a NUL
// among them is a blank in every form, so that the columns stay.
TEST_F(RunTest, ListingOfAFakeDisk) {
  FakeDrive drive;
  std::uint8_t* area = drive.block(0);
  const std::array<std::uint8_t, 12> name = {'C', 'A', 'F', 0x82, 0x1B, 0, 0, 0, 0, 0, 0, 0};
  putRecord(area, name, 'S', 10, 5, 0);
  putRecord(area + 24, {}, 'P', 0, 6, 0);
  putRecord(area + 48, {'N', 0, 'U', 'L'}, 'S', 2, 7, 0);
  for (int b = 0; b < 1600; ++b) testing::putMap(area, b, 1);
  // An S900 label is ASCII: its bytes stay, the zeros become blanks.
  std::copy_n("LABEL\x82", 6, area + 0x600 + 3200);

  const Ran screen = run({}, &drive);
  EXPECT_EQ(screen.status, 0);
  EXPECT_EQ(screen.out,
            "\n Volume in drive A is LABELé      \n Disk format is Akai S900\n Directory of A: \n"
            "\nCAFé←       S     10    "
            "\n            P           "
            "\nN UL        S      2    "
            "\n        3 file(s)         12 bytes"
            "\n                             bytes free\n");
  const Ran logged = run({"/L"}, &drive);
  EXPECT_EQ(logged.out, "");
  EXPECT_EQ(log(),
            "[Disk]\r\ntype=S900\r\nlabel=LABEL\x82" "      \r\nfree=0\r\n\r\n[Contents]\r\n"
            "S      10 CAF\x82\x1B     \r\n"
            "P                   \r\n"
            "S       2 N UL      \r\n");
  const Ran json = run({"--json"}, &drive);
  EXPECT_NE(json.out.find("\"name\": \"N UL      \""), std::string::npos) << json.out;
}

TEST_F(RunTest, UsageScreenTouchesNoDriveAndCreatesNoLog) {
  const std::string screen = cp437ToUtf8(usageScreen());
  ASSERT_EQ(screen.substr(0, 9), "\n  ╒═");
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"/?"}, {"/?", "/L"}, {"/?", "B:", "/L"}, {"-h"}, {"--help", "/L"},
        {"-i", "never.img", "/?"}}) {
    FakeDrive drive;
    const Ran ran = run(args, &drive);
    EXPECT_EQ(ran.status, 0) << args[0];
    // Asked for as a leading option, the usage screen comes with the list of every option.
    const bool listed = args[0] == "-h" || args[0] == "--help";
    EXPECT_EQ(ran.out, listed ? cp437ToUtf8(helpScreen()) : screen);
    EXPECT_EQ(ran.err, "");
    EXPECT_TRUE(drive.calls().empty());
    EXPECT_FALSE(logExists());
  }
  EXPECT_FALSE(std::filesystem::exists(dir.file("never.img")));
}

// Arguments that make no job, in either form, end the run before the drive or the log is
// touched, with the reason and status 2: a script must not take them for a job done.
TEST_F(RunTest, ArgumentsThatMakeNoJobEndWithStatus2) {
  ASSERT_EQ(run({"-i", image, "/F", "X"}).status, 0);
  const std::vector<std::uint8_t> formatted = readFile(image);
  struct Case {
    std::vector<std::string> args;
    std::string why;
  };
  const Case cases[] = {
      {{"A:", "B:"}, "the drive letter comes first, before /L and the job: B:"},
      {{"NAME"}, "a copy takes exactly a NAME and a FILE: NAME"},
      {{"/F"}, "/F takes exactly one LABEL: /F"},
      {{"/W", "m.wav", "ZZ", "extra"}, "/W takes exactly a FILE and a NAME: /W m.wav ZZ extra"},
      {{"/L", "B:"}, "the drive letter comes first, before /L and the job: B:"},
      {{"/L", "NAME"}, "a copy takes exactly a NAME and a FILE: NAME"},
      {{"/L", "--check"}, "option --check goes before the drive letter, /L and the job: --check"},
      {{"/L", "KICK", "k.wav", "--json"}, "option --json goes before the drive letter, /L and the job: KICK k.wav --json"},
      // Or among the job's own arguments, where it would be a name: a sample "--JSON", a copy of
      // a file "--add".
      {{"/W", "m.wav", "--json"}, "option --json goes before the drive letter, /L and the job: /W m.wav --json"},
      {{"/L", "--add", "k.wav"}, "option --add goes before the drive letter, /L and the job: --add k.wav"},
      {{"B:", "--extract", "out"}, "option --extract goes before the drive letter, /L and the job: --extract out"},
      {{"/RS", "KICK", "--convert"}, "option --convert goes before the drive letter, /L and the job: KICK --convert"},
      {{"KICK", "--root=C3"}, "option --root=C3 goes before the drive letter, /L and the job: KICK --root=C3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    for (const bool onImage : {false, true}) {
      std::vector<std::string> args = c.args;
      if (onImage) args.insert(args.begin(), {"-i", image});
      FakeDrive drive;
      const Ran ran = run(args, onImage ? nullptr : &drive);
      EXPECT_EQ(ran.status, 2);
      EXPECT_EQ(ran.out, "");
      EXPECT_EQ(ran.err, "tovix: " + c.why + " (tovix /? shows the usage)\n");
      EXPECT_TRUE(drive.calls().empty());
      EXPECT_FALSE(logExists());
    }
  }
  EXPECT_EQ(readFile(image), formatted);
}

// Asked for anywhere in a command line that makes no job, the usage screen is shown, as /? first
// shows it: no drive, no log, status 0.
TEST_F(RunTest, HelpAskedInAJoblessCommandLine) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"B:", "/?"}, {"/L", "/?"}, {"/W", "m.wav", "X", "--help"}, {"N", "F", "-h"}}) {
    FakeDrive drive;
    const Ran ran = run(args, &drive);
    EXPECT_EQ(ran.status, 0) << args[0];
    EXPECT_EQ(ran.out, cp437ToUtf8(usageScreen()));
    EXPECT_EQ(ran.err, "");
    EXPECT_TRUE(drive.calls().empty());
    EXPECT_FALSE(logExists());
  }
}

// The lines that name the file a job copies show a line end or carriage return among its bytes
// as the listing does, as a glyph, and one in a PC file's name as '?': each stays one line.
TEST_F(RunTest, CopyLinesKeepLineEndsOfNamesOnTheirLine) {
  ASSERT_EQ(run({"-i", image, "/F9", "X"}).status, 0);
  const std::string wav = dir.file("kick.wav");
  writeFile(wav, testing::wav16(22050, {1, 2, 3}));
  ASSERT_EQ(run({"-i", image, "/W", wav, "KICK"}).status, 0);
  std::vector<std::uint8_t> bytes = readFile(image);
  const std::string stored = "K\nI\rCK";
  ASSERT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "KICK");  // the first record
  std::copy(stored.begin(), stored.end(), bytes.begin());
  writeFile(image, bytes);

  const Ran exported = run({"-i", image, "/RS", stored, dir.file("o\nut.raw")});
  EXPECT_EQ(exported.status, 0) << exported.err;
  EXPECT_EQ(exported.out.substr(0, exported.out.find(" (as")),
            "\n Copying \"K◙I♪CK    \" to " + dir.file("o?ut.raw"));
  const Ran imported = run({"-i", image, "/W", wav, stored});
  EXPECT_EQ(imported.status, 0) << imported.err;
  EXPECT_EQ(imported.out.substr(0, imported.out.find("\nFs=")),
            "\n Overwriting: \"K◙I♪CK    \"\nSample number=0\n\n Copying " + wav + " to \"K◙I♪CK      \"");
}

TEST_F(RunTest, FailuresEndWithStatus1) {
  const std::string missing = dir.file("missing.img");
  const std::string pc = dir.file("pc.img");
  const std::string locked = dir.file("locked.img");
  writeFile(pc, std::vector<std::uint8_t>(1474560, 0xF6));
  writeFile(locked, std::vector<std::uint8_t>(1638400, 0));
  std::filesystem::permissions(locked, std::filesystem::perms::owner_read);
  struct Case {
    std::vector<std::string> screenArgs;
    const char* screen;
    std::vector<std::string> logArgs;
    const char* log;
    std::string err;  // in both forms: the image and why
  };
  const std::string noImage = "tovix: " + missing + ": No such file or directory\n";
  const std::string pcDisk = "tovix: " + pc + ": 1474560 bytes is not the size of an Akai disk image (819200 or 1638400)\n";
  const Case cases[] = {
      {{"-i", missing}, "\nTime out! No disk?\n", {"-i", missing, "/L"}, "** Couldn't Read Disk **\r\n", noImage},
      {{"-i", missing, "KICK", "kick.wav"}, "\nTime out! No disk?\n",
       {"-i", missing, "/L", "KICK", "kick.wav"}, "** Couldn't Read Disk **\r\n", noImage},
      // Without an image the machine's drives have no disk.
      {{}, "\nTime out! No disk?\n", {"/L"}, "** Couldn't Read Disk **\r\n", ""},
      {{"-i", pc}, "Disk in drive A: is not Akai format!\n", {"-i", pc, "/L"}, "** Not An Akai Disk **\r\n", pcDisk},
      {{"-i", pc, "B:"}, "Disk in drive B: is not Akai format!\n", {"-i", pc, "B:", "/L"},
       "** Not An Akai Disk **\r\n", pcDisk},
      {{"-i", locked, "/F", "X"}, "\nFormatting drive A: as Akai S3000 \"X\"\n\nDisk write protected!\n",
       {"-i", locked, "/L", "/F", "X"}, "** Disk Error **\r\n",
       "tovix: " + locked + ": its write permission bits are off, which stands for a write-protected disk\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.screenArgs.size() << " arguments: " << c.screen);
    const Ran screen = run(c.screenArgs);
    EXPECT_EQ(screen.status, 1);
    EXPECT_EQ(screen.out, c.screen);
    EXPECT_EQ(screen.err, c.err);
    EXPECT_FALSE(logExists());

    const Ran logged = run(c.logArgs);
    EXPECT_EQ(logged.status, 1);
    EXPECT_EQ(logged.out, "");
    EXPECT_EQ(logged.err, c.err);
    EXPECT_EQ(log(), c.log);
    std::filesystem::remove(logPath);
  }
  EXPECT_FALSE(std::filesystem::exists(missing));
  EXPECT_EQ(readFile(locked), std::vector<std::uint8_t>(1638400, 0));
}

// Status 2 means the run never started: no drive call and no log, even where /L is given. A
// shortened --imag is unknown too, and -i needs a value.
TEST_F(RunTest, CommandLinesThatCannotBeUsedEndWithStatus2) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--xyz"}, {"--imag", "disk.img"}, {"-i"}, {"--image"},
        {"-i", "disk.img", "--frobnicate", "/L"}}) {
    FakeDrive drive;
    const Ran ran = run(args, &drive);
    EXPECT_EQ(ran.status, 2) << args[0];
    EXPECT_EQ(ran.out, "");
    // The messages differ from case to case, so only the prefix is looked for here; one full
    // message is checked after the loop.
    EXPECT_NE(ran.err.find("tovix: "), std::string::npos) << ran.err;
    EXPECT_TRUE(drive.calls().empty());
    EXPECT_FALSE(logExists());
  }
  EXPECT_EQ(run({"--xyz"}).err, "tovix: unknown option --xyz (tovix /? shows the usage)\n");
}

TEST_F(RunTest, Version) {
  FakeDrive drive;
  const Ran ran = run({"--version"}, &drive);
  EXPECT_EQ(ran.status, 0);
  EXPECT_EQ(ran.out, "TOVIX 2.0\n");
  EXPECT_EQ(ran.err, "");
  // Anything after it is a command line that cannot be used, as one that makes no job is.
  const Ran extra = run({"--version", "/L", "extra"}, &drive);
  EXPECT_EQ(extra.status, 2);
  EXPECT_EQ(extra.out, "");
  EXPECT_EQ(extra.err, "tovix: --version takes nothing after it: /L extra (tovix /? shows the usage)\n");
  EXPECT_TRUE(drive.calls().empty());
  EXPECT_FALSE(logExists());
}

// The log is created before the drive is touched, so this failure leaves no drive calls and ends
// with status 2, not with the 1 of a failed job.
TEST_F(RunTest, LogThatCannotBeCreated) {
  logPath = dir.file("no-such-folder/tovixlog.log");
  FakeDrive drive;
  const Ran ran = run({"/L"}, &drive);
  EXPECT_EQ(ran.status, 2);
  EXPECT_EQ(ran.out, "");
  EXPECT_EQ(ran.err, "tovix: cannot create " + logPath + ": No such file or directory\n");
  EXPECT_TRUE(drive.calls().empty());
}

// A log file that is the image itself would empty the image when it is created.
TEST_F(RunTest, LogThatIsTheImage) {
  // The image has to exist with a volume in it, so that a change to its bytes would show.
  ASSERT_EQ(run({"-i", image, "/F", "KEEP"}).status, 0);
  const std::vector<std::uint8_t> before = readFile(image);
  logPath = image;
  const Ran ran = run({"-i", image, "/L"});
  EXPECT_EQ(ran.status, 2);
  EXPECT_EQ(ran.out, "");
  EXPECT_EQ(ran.err, "tovix: cannot create " + image + ": it is the image\n");
  EXPECT_TRUE(readFile(image) == before);
}

// The drive set-up and the restore speak in the screen form only, and the run goes on.
TEST_F(RunTest, FailingDriveResets) {
  ASSERT_EQ(run({"-i", image, "/F", "RESETS"}).status, 0);
  // A real formatted volume, copied into the fake drive below so that the reads succeed and only
  // the resets fail.
  std::vector<std::uint8_t> disk = readFile(image);
  for (const bool logForm : {false, true}) {
    FakeDrive drive;
    std::copy(disk.begin(), disk.end(), drive.bytes().begin());
    // Answers the resets with a time-out, code 80h in the messages; other calls go through as
    // usual.
    drive.answer({[](const DriveCall& c) { return c.op == Op::Reset; }, status::kTimeOut});
    const Ran ran = run(logForm ? std::vector<std::string>{"/L"} : std::vector<std::string>{}, &drive);
    EXPECT_EQ(ran.status, 0);
    if (logForm) {
      EXPECT_EQ(ran.out, "");
      EXPECT_EQ(log(), "[Disk]\r\ntype=S3000\r\nlabel=RESETS      \r\nfree=1620992\r\n\r\n[Contents]\r\n");
    } else {
      // The set-up error comes before the listing and the restore error after it, and the status
      // is still 0.
      EXPECT_EQ(ran.out,
                "\nError 80h setting up floppy!\n"
                "\n Volume in drive A is RESETS      \n Disk format is Akai S3000\n Directory of A: \n"
                "\nNo files found\n"
                "\nError 80h resettingfloppy!\n");
    }
  }
}

}  // namespace
}  // namespace tovix
