/*
 * Builds the help screen as one string: a box of rows of equal width, then two plain lines below
 * it. The helpers each make one row with its line end, and usageScreen() joins them from top to
 * bottom. The frame characters are single bytes and not UTF-8, so a byte counts as a column in all
 * the widths.
 */
#include "shell/usage.h"

#include <string_view>

namespace tovix {
namespace {

constexpr char kVertical = '\xB3';
constexpr char kHorizontal = '\xC4';
constexpr char kDouble = '\xCD';
// The two cells and the bar between them fill one wide cell, 36 + 1 + 35 = 72, so the three widths
// have to change together.
constexpr int kCellWidth = 72;
constexpr int kLeftCell = 36;
constexpr int kRightCell = 35;

constexpr std::string_view kTitle = "TOVIX Akai disk tool";  // 20 characters
constexpr std::string_view kNotice = "Disk image: TOVIX -i FILE.IMG";

std::string repeat(char c, int count) { return std::string(static_cast<std::size_t>(count), c); }

// resize() also cuts, so a text longer than its cell loses its end without notice. The title cell
// takes 1 + 20 + 13 = 34 of its 36 columns.
std::string padded(std::string_view text, int width) {
  std::string cell(text);
  cell.resize(static_cast<std::size_t>(width), ' ');
  return cell;
}

std::string border(char left, char fill, char right) {
  return "  " + std::string(1, left) + repeat(fill, kCellWidth) + right + "\n";
}

std::string joint(char left, char middle, char right) {
  return "  " + std::string(1, left) + repeat(kDouble, kLeftCell) + middle +
         repeat(kDouble, kRightCell) + right + "\n";
}

std::string textRow(std::string_view cell) {
  return "  " + std::string(1, kVertical) + padded(cell, kCellWidth) + kVertical + "\n";
}

std::string divider() { return border('\xC3', kHorizontal, '\xB4'); }

}  // namespace

std::string usageScreen() {
  std::string screen = "\n";
  screen += joint('\xD5', '\xD1', '\xB8');
  // The one row with two cells is put together by hand, as textRow() makes a single cell. Its
  // middle bar stands under the joint of the row above.
  screen += "  " + std::string(1, kVertical) +
            padded(" " + std::string(kTitle) + ", Version 2.0", kLeftCell) + kVertical +
            padded(" " + std::string(kNotice), kRightCell) + kVertical + "\n";
  screen += joint('\xC6', '\xCF', '\xB5');
  screen += textRow(" TOVIX [B:] [/L]            - Gives a directory listing of the floppy.");
  // The quote's backslash ends the hex escape; a hex digit right after it would be read as part of
  // the number.
  screen += textRow("                              Add B: if your 3\xAB\" floppy drive is B:");
  screen += textRow("                              Add /L to redirect output to TOVIXLOG.LOG");
  screen += divider();
  screen += textRow(" TOVIX \"SAMPLE\" FILE.WAV    - Read a sample from an Akai floppy");
  screen += divider();
  screen += textRow(" TOVIX /W FILE.WAV \"SAMPLE\" - Write a sample to an S3000 floppy");
  screen += divider();
  screen += textRow(" TOVIX /F \"LABEL\"           - Format a High density floppy for S3000");
  screen += divider();
  screen += textRow("  If SAMPLE or LABEL include spaces you must put them in double quotes.");
  screen += textRow("      These names can be up to 12 characters, including # + - and .");
  screen += textRow("            TOVIX only reads and writes mono PCM .WAV files.");
  screen += border('\xD4', kDouble, '\xBE');
  // The leading option that goes with every job but --check.
  screen += "  Before the job, --convert OUT.IMG or OUT.HFE also writes the disk, as the\n";
  screen += "  job leaves it, to that image, raw or HFE (a listing lists, then converts).\n";
  return screen;
}

}  // namespace tovix
