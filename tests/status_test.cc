// The words for the diskette status codes, and where a run shows them.
#include <gtest/gtest.h>

#include <string>

#include "shell/texts.h"
#include "support/captured_report.h"

namespace tovix {
namespace {

using testing::CapturedReport;

struct Case {
  int code;
  const char* text;
};

constexpr Case kMessages[] = {
    {0x01, "\nInvalid command!\n"},
    {0x02, "\nAddress not found!\n"},
    {0x03, "\nDisk write protected!\n"},
    {0x04, "\nSector not found!\n"},
    {0x05, "\nReset failed!\n"},
    {0x06, "\nDisk changed!\n"},
    {0x07, "\nBad parameter table!\n"},
    {0x08, "\nDMA overrun!\n"},
    {0x09, "\nDMA across 64k boundary!\n"},
    {0x0A, "\nBad sector!\n"},
    {0x0B, "\nBad track!\n"},
    {0x0C, "\nMedia type not found!\n"},
    {0x0D, "\nBad number of sectors!\n"},
    {0x10, "\nUncorrectable read error!\n"},
    {0x11, "\nCorrected read error!\n"},
    {0x20, "\nController faliure!\n"},
    {0x40, "\nTrack not found!\n"},
    {0x80, "\nTime out! No disk?\n"},
    {0xAA, "\nFloppy not ready!\n"},
    {0xBB, "\nUndefined error!\n"},
    {0xCC, "\nWrite fault!\n"},
    {0xE0, "\nStatus error!\n"},
    {0xFF, "\nSense failed! No disk?\n"},
    // Codes without words, and values that are no status at all.
    {0x00, ""},
    {0x0E, ""},
    {0x0F, ""},
    {0x12, ""},
    {0x21, ""},
    {0x100, ""},
    {0x106, ""},  // a code of the table plus 256 is not that code
    {-1, ""},
    {-0x80, ""},
};

TEST(StatusMessage, GivesTheWordsOfEachCode) {
  for (const Case& c : kMessages) {
    EXPECT_EQ(statusMessage(c.code), c.text) << "code " << std::hex << c.code;
  }
}

// After a write error and after a failed read of the S3000 directory the words of the status
// go to standard output in both forms, beside the log line of the log form; a failed read of
// the map is told on the screen only.
TEST(StatusMessage, WhereEachFormShowsTheWords) {
  for (const bool logForm : {false, true}) {
    for (const Case& c : kMessages) {
      if (c.code <= 0 || c.code > 0xFF) continue;  // no status byte
      SCOPED_TRACE(::testing::Message() << "code " << std::hex << c.code << " log form " << logForm);
      CapturedReport write(logForm);
      showOutcome({OutcomeCode::WriteFailed, static_cast<Status>(c.code)}, write);
      EXPECT_EQ(write.out, (logForm ? std::string() : std::string("\nWrite error! ")) + c.text);
      EXPECT_EQ(write.logText, logForm ? "** Write Error **\n" : "");

      CapturedReport directory(logForm);
      showProgress({Step::DirectoryUnread, c.code}, directory);
      EXPECT_EQ(directory.out, std::string("\nS3000: ") + c.text);
      EXPECT_EQ(directory.logText, "");

      CapturedReport map(logForm);
      showProgress({Step::MapUnread, c.code}, map);
      EXPECT_EQ(map.out, logForm ? std::string() : std::string("\nMap: ") + c.text);
      EXPECT_EQ(map.logText, "");
    }
  }
}

}  // namespace
}  // namespace tovix
