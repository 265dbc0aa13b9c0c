/*
 * Builds the usage box and the longer help text as strings and leaves the printing to the caller.
 * Small helpers each make one finished row, indent and line end included, and the screen is those
 * rows appended from top to bottom. The frame characters are single bytes of code page 437, so a
 * byte count is also a column count. The help is the usage screen followed by a table of options,
 * one row each.
 */
#include "shell/usage.h"

#include <algorithm>
#include <string_view>

namespace tovix {
namespace {

constexpr char kVertical = '\xB3';
constexpr char kHorizontal = '\xC4';
constexpr char kDouble = '\xCD';
constexpr int kCellWidth = 72;
// The two title cells and the line between them fill one full cell, 36 + 1 + 35 = 72; change one
// width and the others must follow, or the right edge of the box breaks.
constexpr int kLeftCell = 36;
constexpr int kRightCell = 35;

// With its leading blank and ", Version 2.0" the title takes 1 + 20 + 13 = 34 of the 36 columns of
// the left cell, so two more characters fit before the end is cut.
constexpr std::string_view kTitle = "TOVIX Akai disk tool";  // 20 characters
constexpr std::string_view kNotice = "Disk image: TOVIX -i FILE.IMG";

std::string repeat(char c, int count) { return std::string(static_cast<std::size_t>(count), c); }

// Pads with blanks or cuts: resize drops whatever goes past `width` without notice, so a text that
// is too long loses its end but the frame stays straight.
std::string padded(std::string_view text, int width) {
  std::string cell(text);
  cell.resize(static_cast<std::size_t>(width), ' ');
  return cell;
}

std::string border(char left, char fill, char right) {
  // The one-character string is needed: adding a char to the literal would move a pointer instead
  // of joining text. The row comes to 2 + 1 + 72 + 1 = 76 columns.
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
  // The middle character tees down here and up in the row that closes the title, since the line
  // between the two cells exists in the title row alone.
  screen += joint('\xD5', '\xD1', '\xB8');
  screen += "  " + std::string(1, kVertical) +
            padded(" " + std::string(kTitle) + ", Version 2.0", kLeftCell) + kVertical +
            padded(" " + std::string(kNotice), kRightCell) + kVertical + "\n";
  screen += joint('\xC6', '\xCF', '\xB5');
  screen += textRow(" TOVIX [B:] [/L]            - Gives a directory listing of the floppy.");
  // \xAB is the one-byte half sign. A hex escape takes in every hex digit after it, so a digit or
  // a letter A to F placed right behind it would become part of the escape.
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
  // The box's last line is older than the sound files read now.
  screen += "  /W and --add read WAV, AIFF, FLAC and the other files libsndfile reads, of\n";
  screen += "  8 to 32 bits, integer or float, mono or stereo (a stereo file is a pair).\n";
  return screen;
}

namespace {

struct OptionLine {
  std::string_view option;
  std::string_view says;
};

// Every option of the command line, one line each.
constexpr OptionLine kOptions[] = {
    {"-i, --image IMAGE", "work on an image file (raw, HFE, hard disk or CD) in place of drive A:"},
    {"--volume PART/NAME", "the volume of a hard disk or CD a job works in"},
    {"--offset N", "the hard disk or CD starts N 512-byte sectors into the image"},
    {"--check", "load the volume and say whether it is consistent; writes nothing"},
    {"--json", "one JSON document on standard output in place of the screen form"},
    {"--extract DIR", "every file of the volume (or the whole disk) into DIR"},
    {"--force", "--extract replaces files in DIR, --copy-to a file of the same name and type"},
    {"--add FILE...", "sound, SFZ and Decent Sampler files, raw files and folders of them onto the volume"},
    {"--program NAME", "with --add: a program NAME of the sound files added, by their root notes"},
    {"--format KIND LABEL", "a new S900, S1000 or S3000 volume, alone or before --add"},
    {"--size SIZE", "with --format s1000|s3000: a new hard-disk image of SIZE (100M, or blocks)"},
    {"--kind s1000|s3000", "the kind of the hard-disk volume /W or --add makes for --volume"},
    {"--density dd|hd", "the density a format lays down, or --convert lays the volume out at"},
    {"--convert OUT", "after the job, the disk written to OUT (.img raw, .hfe HFE)"},
    {"--show NAME", "the keygroups of the program NAME"},
    {"--delete NAME...", "delete the files of those whole names"},
    {"--rename OLD NEW", "give the file OLD the name NEW"},
    {"--label LABEL", "give the volume a new label (a hard-disk volume: its name)"},
    {"--copy-to OTHER NAME...", "copy files onto the image OTHER as stored, a sample onto another kind converted"},
    {"--to-volume PART/NAME", "before --copy-to: the volume of the hard disk OTHER it writes into"},
    {"--stereo", "a stereo pair as one: export, --delete, --rename, --copy-to"},
    {"--root NOTE", "with /W: the root note of the sample (60 or C3)"},
    {"--loop START-END", "with /W: one loop, in frames"},
    {"--channel left|right|mix", "with /W: of a stereo file, one channel or their mean"},
    {"-h, --help", "this help"},
    {"--version", "the version"},
    {"--", "ends the leading options, and the files and names of --add, --delete, --copy-to"},
    {"B: A:", "the floppy drive (before /L and the job)"},
    {"/L", "the log form: tovixlog.log in place of the screen"},
    {"NAME FILE", "copy the sample NAME out to the WAV file FILE"},
    {"/R[T] NAME FILE", "copy the file NAME (of type letter T, S by default) out byte for byte"},
    {"/W FILE NAME", "write the sound file FILE onto the volume as the sample NAME"},
    {"/F[9|1] LABEL", "format a floppy as an S3000 (S900, S1000) volume"},
    {"/?", "the usage box"},
};

}  // namespace

std::string helpScreen() {
  std::string screen = usageScreen();
  screen += "\n  Leading options go before the drive letter, /L and the job:\n\n";
  for (const OptionLine& line : kOptions) {
    // The second heading hangs on the exact text of this entry: reword it in the table and the
    // heading vanishes. Rows come out in table order, so an entry's place decides which heading it
    // falls under.
    if (line.option == "B: A:") screen += "\n  The drive, the log form and the job, in that order:\n\n";
    std::string row = "  " + std::string(line.option);
    // Descriptions start at column 28, or one blank after a longer option: "/?" makes a row of 4
    // characters, filled to 28, while an option of 30 characters makes 32 and the row grows to 33.
    row.resize(std::max<std::size_t>(row.size() + 1, 28), ' ');
    screen += row + std::string(line.says) + "\n";
  }
  screen += "\n  The manual page, tovix(1), and README.md say more of each.\n";
  return screen;
}

}  // namespace tovix
