// The console: code page 437 texts as UTF-8 on the screen, the log file as raw bytes with
// CR LF line ends, and which form gets which text.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "shell/console.h"
#include "shell/texts.h"
#include "support/temp_dir.h"

namespace tovix {
namespace {

using testing::readText;
using testing::TempDir;

TEST(Cp437ToUtf8, Glyphs) {
  struct Case {
    std::string cp437;
    std::string utf8;
  };
  // Line feed and carriage return pass through, but a tab, 09h, becomes a glyph and a zero byte a
  // space. The last row gives its length, 5, because a literal that starts with a zero byte would
  // otherwise make an empty string.
  const Case cases[] = {
      {"Plain ASCII ~ 0-9 #+-.", "Plain ASCII ~ 0-9 #+-."},
      {"\n\r", "\n\r"},
      {"\xB3\xC4\xC3\xB4\xCD\xD5\xB8\xD4\xBE\xD1\xCF\xC6\xB5", "│─├┤═╒╕╘╛╤╧╞╡"},
      {"3\xAB\"", "3½\""},
      {"\xFE\xF0", "■≡"},
      {"\x80\xE9\xFF", "ÇΘ\u00A0"},
      {"\x82\x7F", "é⌂"},
      // Control bytes from a disk show as glyphs, never as terminal controls.
      {std::string("\x00\x01\x07\x09\x1B", 5), " ☺•○←"},
  };
  for (const Case& c : cases) EXPECT_EQ(cp437ToUtf8(c.cp437), c.utf8);
}

// A FILE that writes to memory. data and size stand before file because members are initialised in
// order, and open_memstream is given their addresses.
struct Stream {
  char* data = nullptr;
  std::size_t size = 0;
  std::FILE* file = open_memstream(&data, &size);
  // Frees only the buffer, which open_memstream leaves to its caller. The tests close the file
  // themselves first.
  ~Stream() { std::free(data); }
  std::string text() {
    // data and size are up to date only after a flush or a close.
    std::fflush(file);
    return std::string(data, size);
  }
};

TEST(Console, ScreenForm) {
  Stream out;
  {
    Console console(out.file, false);
    EXPECT_FALSE(console.logForm());
    console.screen("Caf\x82\n");
    console.always("\xFE\r");
    console.log("not written\n");
    // The same outcome reads "Finished!" here and "** Disk Formatted **" in the log form.
    showOutcome({OutcomeCode::Formatted}, console);
  }
  EXPECT_EQ(out.text(), "Café\n■\r\nFinished!\n");
  std::fclose(out.file);
}

TEST(Console, LogForm) {
  TempDir dir;
  const std::string path = dir.file("tovixlog.log");
  testing::writeFile(path, {'o', 'l', 'd'});
  Stream out;
  {
    Console console(out.file, true);
    std::string reason;
    ASSERT_TRUE(console.openLog(path, reason));
    EXPECT_EQ(readText(path), "old");  // until the log is whole
    console.screen("screen only\n");
    console.always("\xFE both\n");
    console.log("[Disk]\nlabel=CAF\x82\n\n");
    showOutcome({OutcomeCode::Formatted}, console);
    console.closeLog();
    console.log("after the close\n");
  }
  EXPECT_EQ(out.text(), "■ both\n");
  EXPECT_EQ(readText(path), "[Disk]\r\nlabel=CAF\x82\r\n\r\n** Disk Formatted **\r\n");
  std::fclose(out.file);
}

// Standard output and standard error as one file, as `2>&1` makes them: what the screen form
// holds back reaches the file before the progress line, and everything by the end.
TEST(Console, TextHeldBackComesBeforeTheProgressLine) {
  TempDir dir;
  const std::string path = dir.file("both.txt");
  std::FILE* screen = std::fopen(path.c_str(), "a");
  std::FILE* err = std::fopen(path.c_str(), "a");
  ASSERT_NE(screen, nullptr);
  ASSERT_NE(err, nullptr);
  std::setvbuf(err, nullptr, _IONBF, 0);  // as standard error is
  {
    Console console(screen, Console::Form::Screen, err);
    console.screen("Listing\n");
    console.progressLine("12%");
    console.progressLine({});
    console.screen("Done\n");
  }
  std::fclose(err);
  std::fclose(screen);
  EXPECT_EQ(readText(path), "Listing\n\r12%\r   \rDone\n");
}

// openLog does not make missing folders: it returns false and hands back the system's reason.
TEST(Console, LogThatCannotBeCreated) {
  TempDir dir;
  Stream out;
  Console console(out.file, true);
  std::string reason;
  EXPECT_FALSE(console.openLog(dir.file("no/such/folder/tovixlog.log"), reason));
  EXPECT_EQ(reason, "No such file or directory");
  std::fclose(out.file);
}

}  // namespace
}  // namespace tovix
