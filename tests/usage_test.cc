// The usage screen, as code page 437 bytes: an empty line, a box of 17 rows, two lines on
// --convert and two on the sound files read.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "shell/usage.h"

namespace tovix {
namespace {

std::string blanks(int n) { return std::string(static_cast<std::size_t>(n), ' '); }
std::string times(int n, char c) { return std::string(static_cast<std::size_t>(n), c); }

// A row with one cell of text, which must fill its 72 columns exactly.
std::string textRow(const std::string& cell) {
  // A gtest ASSERT cannot be used in a function that returns a value, so a wrong width is noted
  // here and the row is built anyway.
  EXPECT_EQ(cell.size(), 72u) << cell;
  return "  \xB3" + cell + "\xB3";
}

std::string fitted(const std::string& text, int width) {
  // text must not be longer than width: a negative count would turn into a huge size in blanks,
  // and std::string would throw. The image hint, 30 characters, gets 5 blanks to reach 35.
  return text + blanks(width - static_cast<int>(text.size()));
}

// Each row is 76 bytes: two blanks, a border, 72 columns, a border. Where the row is split, 36 + 1
// joint + 35 make the same 72.
std::vector<std::string> expectedRows() {
  const std::string divider = "  \xC3" + times(72, '\xC4') + "\xB4";
  return {
      "  \xD5" + times(36, '\xCD') + "\xD1" + times(35, '\xCD') + "\xB8",
      "  \xB3" + fitted(" TOVIX Akai disk tool, Version 2.0", 36) + "\xB3" +
          fitted(" Disk image: TOVIX -i FILE.IMG", 35) + "\xB3",
      "  \xC6" + times(36, '\xCD') + "\xCF" + times(35, '\xCD') + "\xB5",
      textRow(" TOVIX [B:] [/L]" + blanks(12) + "- Gives a directory listing of the floppy." + blanks(2)),
      textRow(blanks(30) + "Add B: if your 3\xAB\" floppy drive is B:" + blanks(5)),
      textRow(blanks(30) + "Add /L to redirect output to TOVIXLOG.LOG" + blanks(1)),
      divider,
      textRow(" TOVIX \"SAMPLE\" FILE.WAV" + blanks(4) + "- Read a sample from an Akai floppy" + blanks(9)),
      divider,
      textRow(" TOVIX /W FILE.WAV \"SAMPLE\" - Write a sample to an S3000 floppy" + blanks(9)),
      divider,
      textRow(" TOVIX /F \"LABEL\"" + blanks(11) + "- Format a High density floppy for S3000" + blanks(4)),
      divider,
      textRow(blanks(2) + "If SAMPLE or LABEL include spaces you must put them in double quotes." + blanks(1)),
      textRow(blanks(6) + "These names can be up to 12 characters, including # + - and ." + blanks(5)),
      textRow(blanks(12) + "TOVIX only reads and writes mono PCM .WAV files." + blanks(12)),
      "  \xD4" + times(72, '\xCD') + "\xBE",
  };
}

std::vector<std::string> rowsOf(const std::string& screen) {
  std::vector<std::string> rows;
  std::istringstream in(screen);
  // getline drops the newlines and gives no extra row after a final one, so a missing last newline
  // would not show in the rows.
  for (std::string line; std::getline(in, line);) rows.push_back(line);
  return rows;
}

TEST(Usage, WholeScreen) {
  std::string expected = "\n";
  for (const std::string& row : expectedRows()) expected += row + "\n";
  expected += "  Before the job, --convert OUT.IMG or OUT.HFE also writes the disk, as the\n"
              "  job leaves it, to that image, raw or HFE (a listing lists, then converts).\n"
              "  /W and --add read WAV, AIFF, FLAC and the other files libsndfile reads, of\n"
              "  8 to 32 bits, integer or float, mono or stereo (a stereo file is a pair).\n";
  EXPECT_EQ(usageScreen(), expected);
}

TEST(Usage, Geometry) {
  const std::string screen = usageScreen();
  ASSERT_EQ(screen.back(), '\n');
  const std::vector<std::string> rows = rowsOf(screen);
  ASSERT_EQ(rows.size(), 22u);  // the box, two lines of the leading option --convert, two of the sound files read
  EXPECT_EQ(rows[0], "");
  for (std::size_t r = 1; r < 18; ++r) {
    const std::string& row = rows[r];
    SCOPED_TRACE("row " + std::to_string(r));
    ASSERT_EQ(row.size(), 76u);
    EXPECT_EQ(row.substr(0, 2), "  ");
    const bool text = r == 2 || (r >= 4 && r <= 6) || r == 8 || r == 10 || r == 12 || (r >= 14 && r <= 16);
    if (text) {
      EXPECT_EQ(row[2], '\xB3');
      EXPECT_EQ(row[75], '\xB3');
    }
    // The dash of the three commands in column 29 of their cell.
    if (r == 4 || r == 8 || r == 12) {
      EXPECT_EQ(row[3 + 28], '-');
    }
  }
  // Row 2 is divided under the joints of rows 1 and 3.
  EXPECT_EQ(rows[1][39], '\xD1');
  EXPECT_EQ(rows[2][39], '\xB3');
  EXPECT_EQ(rows[3][39], '\xCF');
}

}  // namespace
}  // namespace tovix
