/*
 * Turns the results of a run into the words the user gets: outcomes, progress notes, listings,
 * check results and decoded programs. Outcomes are driven by one table, indexed by outcome code,
 * whose row gives the success flag and the texts for the log form and the screen form; a second
 * table words the drive's status codes. The show functions ask the Output which form is in use
 * and, for outcomes, listings and checks, hand the JSON form to builders of its own. Longer texts
 * are gathered in a TextBuilder first, while names as the disk holds them go out through
 * screenChars, so pending text has to be written before such a name.
 */
#include "shell/texts.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>

#include "base/text_format.h"
#include "shell/json_output.h"

// A switch of this file over an enum names every value: one left out stops the build.
#pragma GCC diagnostic error "-Wswitch"

namespace tovix {
namespace {

struct StatusText {
  int code;
  std::string_view text;
};

// Each text carries its own line ends, in front and behind, because it is printed as a line of its
// own; statusWords strips them where the text goes inside another line. Codes are looked up by
// value, so the order of the rows is free, unlike that of the outcome table.
constexpr std::array<StatusText, 23> kStatusTexts{{
    {0x01, "\nInvalid command!\n"}, {0x02, "\nAddress not found!\n"}, {0x03, "\nDisk write protected!\n"},
    {0x04, "\nSector not found!\n"}, {0x05, "\nReset failed!\n"}, {0x06, "\nDisk changed!\n"},
    {0x07, "\nBad parameter table!\n"}, {0x08, "\nDMA overrun!\n"}, {0x09, "\nDMA across 64k boundary!\n"},
    {0x0A, "\nBad sector!\n"}, {0x0B, "\nBad track!\n"}, {0x0C, "\nMedia type not found!\n"},
    {0x0D, "\nBad number of sectors!\n"}, {0x10, "\nUncorrectable read error!\n"}, {0x11, "\nCorrected read error!\n"},
    {0x20, "\nController faliure!\n"}, {0x40, "\nTrack not found!\n"}, {0x80, "\nTime out! No disk?\n"},
    {0xAA, "\nFloppy not ready!\n"}, {0xBB, "\nUndefined error!\n"}, {0xCC, "\nWrite fault!\n"},
    {0xE0, "\nStatus error!\n"}, {0xFF, "\nSense failed! No disk?\n"},
}};

// What fills the one placeholder of a text.
enum class Fill { None, Status, Subject, Letter, Number, Counts };

// One outcome's texts. The log form prints `logLine` and then `always`; the screen form prints
// `screen` and then `always`. For CannotCreate with the subject a.wav, the log form gives "**
// Error Creating File **" followed by "Error creating a.wav", and the screen form gives the second
// line alone.
struct OutcomeText {
  OutcomeCode code;
  bool success;
  std::string_view logLine;  // the log form's status line
  std::string_view screen;   // the screen form's text
  // Has to agree with the placeholder in the text beside it, since the text reaches format() as a
  // run-time string: %s for Subject, %c for Letter, one %ld for Number and two for Counts. With
  // Status the text beside it stays empty, as the drive's message takes its place.
  Fill screenFill;
  std::string_view always;   // standard output in both forms, after the rest
  Fill alwaysFill;
};

// Row N is the text of code N.
constexpr std::array<OutcomeText, kOutcomeCodes> kOutcomeTexts{{
    {OutcomeCode::Done, true, "", "", Fill::None, "", Fill::None},
    {OutcomeCode::Formatted, true, "** Disk Formatted **\n", "\nFinished!\n", Fill::None, "", Fill::None},
    {OutcomeCode::FormatFailed, false, "** Formatting Error **\n", "", Fill::Status, "", Fill::None},
    {OutcomeCode::FormatNoDisk, false, "** Disk Error **\n", "", Fill::Status, "", Fill::None},
    {OutcomeCode::NotAkai, false, "** Not An Akai Disk **\n", "Disk in drive %c: is not Akai format!\n", Fill::Letter, "", Fill::None},
    {OutcomeCode::DiskUnreadable, false, "** Couldn't Read Disk **\n", "", Fill::Status, "", Fill::None},
    {OutcomeCode::FileNotFound, false, "** File Not Found **\n", "File not found!\n", Fill::None, "", Fill::None},
    {OutcomeCode::CannotCreate, false, "** Error Creating File **\n", "", Fill::None, "\nError creating %s\n", Fill::Subject},
    {OutcomeCode::FileReadFailed, false, "** Couldn't Read Disk **\n", "", Fill::Status, "", Fill::None},
    {OutcomeCode::FileDamaged, false, "** Couldn't Read Disk **\n", "\nFile is damaged!\n", Fill::None, "", Fill::None},
    {OutcomeCode::CannotWrite, false, "** Error Writing File **\n", "", Fill::None, "\nError writing %s\n", Fill::Subject},
    {OutcomeCode::FileCopied, true, "** File Copied **\n", "Finished!\n", Fill::None, "", Fill::None},
    {OutcomeCode::VolumeNotReadWhole, false, "** Couldn't Read Disk **\n", "\nDisk could not be read: nothing written!\n", Fill::None, "", Fill::None},
    {OutcomeCode::VolumeDamaged, false, "** Couldn't Read Disk **\n", "\nDisk is damaged (--check lists how): nothing written!\n", Fill::None, "", Fill::None},
    {OutcomeCode::DirectoryFull, false, "** TOC Full **\n", "\nToo many samples on disk!\n", Fill::None, "", Fill::None},
    {OutcomeCode::SoundUnreadable, false, "** Error Reading File **\n", "\nError reading %s!\n", Fill::Subject, "", Fill::None},
    {OutcomeCode::NotMono, false, "** Not Mono .WAV **\n", "\n.WAV file must be mono!\n", Fill::None, "", Fill::None},
    {OutcomeCode::RateTooHigh, false, "** Not Mono .WAV **\n", "\nSample rate %ld Hz is too high for the sampler!\n", Fill::Number, "", Fill::None},
    {OutcomeCode::DiskFull, false, "** Disk Full **\n", "\nNot enough room on disk!\n", Fill::None, "", Fill::None},
    {OutcomeCode::WriteFailed, false, "** Write Error **\n", "\nWrite error! ", Fill::None, "", Fill::Status},
    {OutcomeCode::SampleCopied, true, "** Sample Copied **\n", "\nFinished!\n", Fill::None, "", Fill::None},
    {OutcomeCode::Inconsistent, false, "", "", Fill::None, "", Fill::None},
    {OutcomeCode::FolderUnusable, false, "** Error Creating File **\n", "", Fill::None, "\nError creating %s\n", Fill::Subject},
    {OutcomeCode::FileExists, false, "** Error Creating File **\n", "\n%s exists already!\n", Fill::Subject, "", Fill::None},
    {OutcomeCode::FilesExtracted, true, "** Files Copied **\n", "\n%ld file(s) written, %ld failed\n", Fill::Counts, "", Fill::None},
    {OutcomeCode::ExtractIncomplete, false, "** Not All Files Copied **\n", "\n%ld file(s) written, %ld failed\n", Fill::Counts, "", Fill::None},
    {OutcomeCode::NameTwice, false, "** Same Name Twice **\n", "\nTwo files would be the sample \"%s\"!\n", Fill::Subject, "", Fill::None},
    {OutcomeCode::BatchNoRoom, false, "** Disk Full **\n", "\nNot enough room on disk: %ld bytes more needed!\n", Fill::Number, "", Fill::None},
    {OutcomeCode::BatchNoSlots, false, "** TOC Full **\n", "\nToo many samples on disk: %ld more entries needed!\n", Fill::Number, "", Fill::None},
    {OutcomeCode::SamplesAdded, true, "** Samples Copied **\n", "\n%ld sample(s) written\n", Fill::Number, "", Fill::None},
    {OutcomeCode::LoopOutside, false, "** Bad Loop **\n", "\nLoop %s lies outside the sample: nothing written!\n", Fill::Subject, "", Fill::None},
    {OutcomeCode::Converted, true, "** Image Written **\n", "\nFinished! Disk written to %s\n", Fill::Subject, "", Fill::None},
    {OutcomeCode::FilesDeleted, true, "** File Deleted **\n", "\n%ld file(s) deleted\n", Fill::Number, "", Fill::None},
    {OutcomeCode::FileRenamed, true, "** File Renamed **\n", "\nFinished! Renamed to %s\n", Fill::Subject, "", Fill::None},
    {OutcomeCode::LabelChanged, true, "** Label Changed **\n", "\nFinished! Label is %s\n", Fill::Subject, "", Fill::None},
    {OutcomeCode::NameTaken, false, "** Name Taken **\n", "\nA file named \"%s\" is there already: nothing written!\n", Fill::Subject, "", Fill::None},
    {OutcomeCode::DensityNoRoom, false, "** Disk Full **\n", "\nThe files do not fit at that density: %ld bytes more needed!\n", Fill::Number, "", Fill::None},
    {OutcomeCode::NeedsVolume, false, "** Choose A Volume **\n", "\nThis disk holds %s: choose one with --volume!\n", Fill::Subject, "", Fill::None},
    {OutcomeCode::VolumeNotFound, false, "** Volume Not Found **\n", "\nNo volume %s on this disk!\n", Fill::Subject, "", Fill::None},
    {OutcomeCode::DiskReadOnly, false, "** Disk Is Read Only **\n", "\nThis disk is only read: nothing written!\n", Fill::None, "", Fill::None},
    {OutcomeCode::VolumeNameRefused, false, "** Name Taken **\n", "\nA volume cannot be named \"%s\" here: nothing written!\n", Fill::Subject, "", Fill::None},
    {OutcomeCode::FilesCopied, true, "** Files Copied **\n", "\n%ld file(s) copied\n", Fill::Number, "", Fill::None},
    {OutcomeCode::CopyRefused, false, "** Not Copied **\n", "\nNothing copied: %s!\n", Fill::Subject, "", Fill::None},
    {OutcomeCode::ProgramRefused, false, "** Program Refused **\n", "\n%s makes no program here: nothing written!\n", Fill::Subject, "", Fill::None},
    {OutcomeCode::VolumeTableFull, false, "** Volume Table Full **\n", "\nPartition %s has no free volume entry: nothing written!\n", Fill::Subject, "", Fill::None},
    {OutcomeCode::VolumeOfOtherKind, false, "** Volume Of Another Kind **\n", "\nVolume %s is there already, of another kind!\n", Fill::Subject, "", Fill::None},
    {OutcomeCode::ProgramsAdded, true, "** Samples Copied **\n", "\n%ld sample(s) and %ld program(s) written\n", Fill::Counts, "", Fill::None},
    {OutcomeCode::FilesAdded, true, "** Samples Copied **\n", "\n%ld sample(s) and %ld other file(s) written\n", Fill::Counts, "", Fill::None},
    {OutcomeCode::DiskInUse, false, "** Disk In Use **\n", "\nDisk is in use by the system: unmount it first!\n", Fill::None, "", Fill::None},
}};
// textOf picks a row by the code's numeric value, so a row out of place would give one code the
// words and the success flag of another. A new code therefore needs its row at the same position
// as in the enum.
static_assert(oneRowPerCode(kOutcomeTexts), "each outcome code needs its row, in the order of the codes");

const OutcomeText& textOf(OutcomeCode code) { return kOutcomeTexts[static_cast<std::size_t>(code)]; }

// Gives `text` with its placeholder filled from the outcome. Status is the exception: it ignores
// `text` and returns the message of the outcome's status, which is empty for a status that has no
// row.
std::string filled(std::string_view text, Fill fill, const Outcome& outcome) {
  // The texts of the table are literals: each view ends at a NUL.
  const char* fmt = text.data();
  // Only Fill::None reaches the default, which returns the text without formatting it. A new kind
  // of fill needs a case of its own here, or its placeholder would be printed as it stands.
  switch (fill) {
    case Fill::Status: return std::string(statusMessage(outcome.status));
    case Fill::Subject: return format(fmt, outcome.subject.c_str());
    // A NotAkai outcome without a subject is shown as drive A, which also keeps the index off an
    // empty string.
    case Fill::Letter: return format(fmt, outcome.subject.empty() ? 'A' : outcome.subject[0]);
    case Fill::Number: return format(fmt, outcome.number);
    case Fill::Counts: return format(fmt, outcome.number, outcome.other);
    default: return std::string(text);
  }
}

// One file of a job over many that failed: its message, after the file unless the message
// names it.
std::string failureLine(const Outcome& failure) {
  // A Subject fill in either text means the message has the file's name in it already.
  // CannotCreate for a.wav stays "Error creating a.wav", while FileDamaged for the same file
  // becomes "a.wav: File is damaged!".
  const OutcomeText& text = textOf(failure.code);
  const std::string message = outcomeMessage(failure);
  if (text.screenFill == Fill::Subject || text.alwaysFill == Fill::Subject) return message;
  return failure.subject + ": " + message;
}

// A front end reads the log line by line: a line end among the bytes of an S900 name or type
// byte would make a line of its own, so it shows as '?' there.
char inLine(char c) { return c == '\n' || c == '\r' ? '?' : c; }

// A PC file's name, typed or found, in a line of the screen: its line ends as '?' there too.
std::string oneLine(std::string_view text) {
  // Works on a copy and replaces byte for byte, so the length stays the same and the caller's text
  // is untouched.
  std::string line(text);
  std::transform(line.begin(), line.end(), line.begin(), inLine);
  return line;
}

// The log's and the listing's texts are built whole and given at once.
void listLogForm(const Volume& volume, Output& output) {
  // Builds the whole listing in the sectioned form of the log: a [Disk] part with type, label and
  // free bytes, then [Contents] with one line per file. The label is given without a length, so
  // its bytes must end at a NUL.
  TextBuilder text;
  text.put("[Disk]\ntype=");
  text.put(kindName(volume.kind()));
  text.put("\nlabel=");
  text.put(reinterpret_cast<const char*>(volume.label().data()));
  text.put("\nfree=");
  text.number(volume.usableBytes());
  text.put("\n\n[Contents]\n");
  for (const FileEntry& entry : volume.entries()) {
    // Directory entries that hold no file are passed over and leave no empty line, so a line's
    // position in the listing is not the file's slot number.
    if (!entry.holdsFile()) continue;
    // "%c %7.0ld %s\n"
    text.put(inLine(static_cast<char>(entry.typeLetter)));
    text.put(' ');
    text.padded(entry.length, 7);
    text.put(' ');
    const std::string name = fileName(entry);
    // Rare: a name that holds a line end.
    if (std::memchr(name.data(), '\n', name.size()) != nullptr || std::memchr(name.data(), '\r', name.size()) != nullptr) {
      for (const char c : name) text.put(inLine(c));
    } else {
      text.put(name);
    }
    text.put('\n');
  }
  output.log(text.view());
}

// Prints the directory for a reader at the screen: a heading, one cell per file and the totals.
// `drive` counts from 0, so 0 shows as A. `text` gathers the ordinary characters, and each file's
// name and type letter go out separately between two pieces of it.
void listScreenForm(const Volume& volume, int drive, Output& output) {
  const char letter = static_cast<char>('A' + drive);
  TextBuilder text;
  text.put("\n Volume in drive ");
  text.put(letter);
  text.put(" is ");
  text.put(reinterpret_cast<const char*>(volume.label().data()));
  text.put("\n Disk format is Akai ");
  text.put(kindName(volume.kind()));
  text.put("\n Directory of ");
  text.put(letter);
  text.put(": \n");

  unsigned num = 0;
  long total = 0;  // 510 files of up to 16 MB each
  for (const FileEntry& entry : volume.entries()) {
    if (!entry.holdsFile()) continue;
    // Up to 16 files a line each; more go three to a line.
    if (num % 3 == 0 || volume.usedSlots() < 17) text.put('\n');
    // Whatever is pending, the heading or the previous file's length, has to go out before this
    // file's name does. The length put into `text` below then waits for the next round, or for the
    // final write after the loop, which is why that write is needed even when files were listed.
    output.screen(text.view());
    // The name and type letter as the disk holds them: a line end or carriage return among the
    // bytes of an S900 name shows as its glyph and keeps the cell on its line.
    const std::string name = fileName(entry);
    // fileName returns at most kNameChars characters, and two spaces and the type letter follow,
    // so kNameChars + 3 bytes are used at most. The cell is passed with its length and needs no
    // NUL at its end.
    char cell[kNameChars + 4];
    std::memcpy(cell, name.data(), name.size());
    char* end = cell + name.size();
    *end++ = ' ';
    *end++ = ' ';
    *end++ = static_cast<char>(entry.typeLetter);
    output.screenChars({cell, static_cast<std::size_t>(end - cell)});
    text.clear();
    text.padded(entry.length, 7);
    text.put("    ");
    ++num;
    total += entry.length;
  }
  // Counts the files shown, not the slots, so a volume whose entries hold no file gets the "No
  // files found" text in place of the totals.
  if (num != 0) {
    text.put("\n      ");
    text.padded(num, 3);
    text.put(" file(s)   ");
    text.padded(total, 8);
    text.put(" bytes\n                    ");
    text.padded(volume.usableBytes(), 8);
    text.put(" bytes free\n");
  } else {
    text.put("\nNo files found\n");
  }
  output.screen(text.view());
}

// Names a file by slot and name, as in: slot 3 "KICK". The slot number keeps two files apart whose
// names are the same or unreadable. It appends to the caller's builder, so that putProblemLine can
// name a second file in the middle of a line.
void putSlotName(TextBuilder& out, const Volume& volume, int slot) {
  out.put("slot ");
  out.number(slot);
  out.put(" \"");
  out.put(fileName(volume.entry(slot)));
  out.put('"');
}

std::string slotName(const Volume& volume, int slot) {
  TextBuilder name;
  putSlotName(name, volume, slot);
  return name.take();
}

// Appends one chain problem to `line` without a line end, which the caller adds. A shared block
// reads, for example: slot 3 "KICK": block 40 belongs to slot 5 "SNARE" as well. Which fields of
// the problem are used depends on its kind: `otherSlot` for SharedBlock, `mapEntry` for NoEndMark
// and `blocks` for TooShort.
void putProblemLine(TextBuilder& line, const Volume& volume, const ChainProblem& p) {
  using Kind = ChainProblem::Kind;
  putSlotName(line, volume, p.slot);
  const int block = static_cast<int>(p.block);
  // Covers the kinds that name a block: the number goes between the two pieces, and `after` may be
  // left out when the line ends with the number.
  const auto atBlock = [&](std::string_view before, std::string_view after = {}) {
    line.put(before);
    line.number(block);
    line.put(after);
  };
  switch (p.kind) {
    case Kind::LeavesVolume: atBlock(": chain leaves the volume at block "); break;
    case Kind::LoopsBack: atBlock(": chain loops back to block "); break;
    case Kind::SharedBlock:
      atBlock(": block ", " belongs to ");
      putSlotName(line, volume, p.otherSlot);
      line.put(" as well");
      break;
    case Kind::SystemBlock: atBlock(": block ", " is a system block"); break;
    case Kind::OwnDirectory: atBlock(": block ", " holds the volume's directory"); break;
    case Kind::MarkedFree: atBlock(": block ", " is marked free"); break;
    case Kind::NoEndMark:
      atBlock(": chain ends at block ", " with ");
      line.hex(p.mapEntry, 4);
      line.put(", not the end mark");
      break;
    // The one kind that names no block: it sets the number of blocks in the chain against the
    // length the directory entry gives, so both figures are in the line for comparison.
    case Kind::TooShort:
      line.put(": chain of ");
      line.number(p.blocks);
      line.put(" blocks is too short for ");
      line.number(volume.entry(p.slot).length);
      line.put(" bytes");
      break;
  }
}

// A status message is a line of its own on the screen; here it ends a problem's line.
std::string statusWords(Status status) {
  // Takes out every line end of the table's text. A status without a row leaves nothing, and the
  // code itself is shown in hexadecimal instead: 30h gives "error 30h". The result is therefore
  // never empty, and a line that ends with it always says something.
  std::string words(statusMessage(status));
  std::erase(words, '\n');
  return words.empty() ? format("error %Xh", static_cast<unsigned>(status)) : words;
}

// Words one sample problem, without a line end. `header`, `counted` and `held` serve the two
// length problems, and `status` is read only for a sample that could not be read.
std::string sampleProblemLine(const Volume& volume, const SampleProblem& p) {
  using Kind = SampleProblem::Kind;
  const std::string who = slotName(volume, p.slot);
  switch (p.kind) {
    case Kind::ShorterThanHeader:
      return format("%s: file of %ld bytes is shorter than its %d-byte sample header", who.c_str(),
                    static_cast<long>(volume.entry(p.slot).length), p.header);
    case Kind::FewerWords:
      return format("%s: sample header counts %ld words, the file holds %ld", who.c_str(), p.counted, p.held);
    case Kind::Unreadable: return format("%s: sample could not be read: %s", who.c_str(), statusWords(p.status).c_str());
  }
  // The switch returns for each kind it names; this covers a value outside them with the file's
  // name alone.
  return who;
}

// A zone's place as the sampler counts them: keygroup 1, zone 1; the S900's soft and loud sample.
std::string zonePlace(const Volume& volume, int keygroup, int zone) {
  // Both indexes count from 0. Keygroup 0, zone 1 reads "keygroup 1, loud sample" on an S900
  // volume and "keygroup 1, zone 2" on the others.
  if (volume.kind() == VolumeKind::S900) return format("keygroup %d, %s sample", keygroup + 1, zone == 0 ? "soft" : "loud");
  return format("keygroup %d, zone %d", keygroup + 1, zone + 1);
}

std::string programProblemLine(const Volume& volume, const ProgramProblem& p) {
  const std::string who = slotName(volume, p.slot);
  // A copy, as the padding behind the name is cut off: trailing spaces and NULs would otherwise
  // stand between the name and the comma. A name of nothing but padding ends up empty, and the
  // loop stops there.
  std::string sample = p.sample;
  while (!sample.empty() && (sample.back() == ' ' || sample.back() == '\0')) sample.pop_back();
  return format("%s: %s names the sample %s, which is not on the volume", who.c_str(),
                zonePlace(volume, p.keygroup, p.zone).c_str(), sample.c_str());
}

}  // namespace

// Searches the table for the code and gives an empty view when there is no row, as for 0. Callers
// have to expect that: showOutcome then prints nothing for it, and statusWords shows the number
// instead. The view points at a literal, so it may be kept.
std::string_view statusMessage(int status) {
  for (const StatusText& entry : kStatusTexts) {
    if (entry.code == status) return entry.text;
  }
  return {};
}

// The table decides, not whether there is a text: Done and Inconsistent both have empty texts, yet
// only Done is a success.
bool succeeded(const Outcome& outcome) { return textOf(outcome.code).success; }

// Joins the screen text and the `always` text whatever form the output has, and trims the line
// ends around them. For WriteFailed with status 03h the line end between "Write error!" and "Disk
// write protected!" stays, since only the two ends are trimmed.
std::string outcomeMessage(const Outcome& outcome) {
  const OutcomeText& text = textOf(outcome.code);
  std::string message = filled(text.screen, text.screenFill, outcome) + filled(text.always, text.alwaysFill, outcome);
  // Nothing but line ends, or no text at all, gives an empty message; the subtraction below needs
  // a real position. For "\nFinished!\n" the first other character is at 1 and the last at 9, so 9
  // + 1 - 1 = 9 characters are kept.
  const std::size_t first = message.find_first_not_of('\n');
  if (first == std::string::npos) return {};
  return message.substr(first, message.find_last_not_of('\n') + 1 - first);
}

std::string unreadBlockReason(const std::string& image, long block, Status status) {
  // Two statuses get plainer words about the block itself; for the others `why` stays null and the
  // drive's message is used. The temporary string behind that message lives until format() has
  // returned, so its pointer holds for the call.
  const char* why = status == status::kUncorrectableRead ? "its CRC fails"
                    : status == status::kSectorNotFound  ? "it is not found"
                                                         : nullptr;
  return format("%s: block %ld of the disk does not read: %s", image.c_str(), block,
                why != nullptr ? why : statusWords(status).c_str());
}

// Shows an outcome in the form the output has. The JSON form takes the whole outcome as one value
// under `jsonKey` and returns before the texts. The other two forms do not print the outcome's
// reason, so a caller that wants it seen has to print it.
void showOutcome(const Outcome& outcome, Output& output, std::string_view jsonKey) {
  if (output.jsonForm()) {
    output.json(jsonKey, outcomeJson(outcome));
    return;
  }
  const OutcomeText& text = textOf(outcome.code);
  if (output.logForm()) {
    if (!text.logLine.empty()) output.log(text.logLine);
  } else {
    // The files that failed come before the closing text, one to a line. Each line is started by
    // its own line end and has none behind it; the summary of an extraction begins with a line end
    // and so closes the last one.
    for (const Outcome& failure : outcome.failures) {
      output.screen("\n");
      output.screen(failureLine(failure));
    }
    const std::string screen = filled(text.screen, text.screenFill, outcome);
    if (!screen.empty()) output.screen(screen);
  }
  // Comes after the form's own text, as WriteFailed needs: its screen text "Write error!" is the
  // lead-in to the status message printed here.
  const std::string always = filled(text.always, text.alwaysFill, outcome);
  if (!always.empty()) output.always(always);
}

// Gives each step of a job its words. What goes through `screen` belongs to the screen form, and
// what goes through `always` is written in the log form too, so one step may appear whole in one
// form and in part in the other. The meaning of `number`, `other`, `text` and `more` changes with
// the step.
void showProgress(const ProgressNote& note, Output& output) {
  // As %s gives them: up to a NUL.
  const std::string_view text = note.text.substr(0, note.text.find('\0'));
  const std::string_view more = note.more.substr(0, note.more.find('\0'));
  TextBuilder line;
  // The view returned looks into `line`, which the next call of either helper clears. Each result
  // therefore has to be written out before another is made, as the cases below do. The pieces are
  // copied in, so a temporary such as the result of oneLine may be passed.
  const auto joined = [&line](std::initializer_list<std::string_view> pieces) {
    line.clear();
    for (const std::string_view piece : pieces) line.put(piece);
    return line.view();
  };
  // `before`, the number as %ld gives it, `after`.
  const auto numbered = [&line](std::string_view before, long number, std::string_view after) {
    line.clear();
    line.put(before);
    line.number(number);
    line.put(after);
    return line.view();
  };
  switch (note.step) {
    case Step::FormatBegins:
      // `text` is a view that may not end at a NUL, so it is copied into a string for %s. `number`
      // carries the drive's letter itself, not its index, and `other` the volume kind.
      output.screen(format("\nFormatting drive %c: as Akai %s \"%s\"\n", static_cast<char>(note.number),
                           kindName(static_cast<VolumeKind>(note.other)), std::string(text).c_str()));
      break;
    case Step::FormatRuler:
      // The ruler ends in a carriage return and not a line end, so the marks printed for the
      // tracks are drawn over it from its left edge.
      output.always("________________________________________");
      output.always("_______________________________________\r");
      break;
    case Step::TrackFormatted: output.screen(note.number != 0 ? "\xFE" : "\xF0"); break;
    case Step::MapUnread:
      // The status goes out through `always`, which writes in both forms; without this test it
      // would stand in the log form too. An unread S3000 directory, the next case, is reported in
      // both.
      if (!output.logForm()) {
        output.screen("\nMap: ");
        output.always(statusMessage(static_cast<int>(note.number)));
      }
      break;
    case Step::DirectoryUnread:
      output.always("\nS3000: ");
      output.always(statusMessage(static_cast<int>(note.number)));
      break;
    case Step::ExportBegins:
      output.screen("\n Copying \"");
      output.screenChars(text);
      output.screen(joined({"\" to ", oneLine(more)}));
      break;
    case Step::RawType: {
      const char letter = static_cast<char>(note.number);
      output.always(joined({" (as type ", {&letter, 1}, ")\n"}));
      break;
    }
    case Step::SampleRate: output.always(numbered("\nFs=", note.number, "\n")); break;
    case Step::ImportSlot:
      output.screen("\n Overwriting: \"");
      output.screenChars(text);
      output.screen("\"");
      output.always(numbered("\nSample number=", static_cast<int>(note.number), "\n"));
      break;
    case Step::SoundLibraryMissing: output.always(joined({"\nCannot read sound files: ", text, "\n"})); break;
    // The two names are treated differently: the PC file's name goes through oneLine, so that it
    // cannot break the line, while the sample's name goes to screenChars as the disk has it.
    case Step::SoundFileOpened:
      output.screen(joined({"\n Copying ", oneLine(text), " to \""}));
      output.screenChars(more);
      output.screen("\"");
      break;
    case Step::SoundFormat:
      output.always(numbered("\nFs=", note.number, ", "));
      output.always(numbered("\nbits=", static_cast<int>(note.other), ", "));
      break;
    case Step::SoundBytes: output.always(numbered("", note.number, " bytes\n")); break;
    case Step::PassBegins: output.always(numbered("\n ", note.number, " \n")); break;
    case Step::SamplesLeft: output.always(numbered(" ", note.number, " ")); break;
    case Step::BlocksDone:
      // The returned view is not needed here: the call leaves its text in `line`, and the rest is
      // added behind it. With 5 and 80 the line reads " 5 of 80 blocks". It goes to progressLine,
      // which Session::runJob calls with an empty text once the job has ended.
      numbered(" ", note.number, " of ");
      line.number(note.other);
      line.put(" blocks");
      output.progressLine(line.view());
      break;
  }
}

// The function returned holds a reference to `output`, which has to outlive it.
Progress progressOn(Output& output) {
  return [&output](const ProgressNote& note) { showProgress(note, output); };
}

// Gives a name that holds no NUL, so callers may pass it as a C string. It is at least
// kS900NameChars and at most kNameChars characters long, the upper limit being what the cell in
// listScreenForm relies on. Padding spaces are kept.
std::string fileName(const FileEntry& entry) {
  // An S900 record keeps ten characters and two zero bytes; the other kinds' names hold no NUL.
  std::size_t length = kNameChars;
  while (length > kS900NameChars && entry.name[length - 1] == 0) --length;
  // Only the zero bytes behind the tenth character were cut off above. One inside the first ten
  // becomes a space, so the characters after it stay in view and in their columns.
  std::string name(entry.text(), length);
  std::replace(name.begin(), name.end(), '\0', ' ');
  return name;
}

namespace {

const char* zoneModeText(int playback) {
  static constexpr const char* kModes[] = {"as sample", "loop in release", "loop until release", "no loops",
                                           "play to end"};
  // Modes 0 to 4 have words; the check on both ends keeps a value read from a damaged or unusual
  // file inside the array. Mode 2 gives "loop until release" and 7 gives "unknown mode".
  return playback >= 0 && playback < 5 ? kModes[playback] : "unknown mode";
}

// The sign is always shown, so a tune of 12.5 reads "+12.50 cents" and none at all "+0.00 cents".
std::string centsText(const ProgramTune& tune) { return format("%+.2f cents", tune.cents()); }

// Prints one zone on one line: the label padded to seven columns, the sample's name as the disk
// holds it, then the settings. Constant pitch is a zone's setting only outside the S900, where
// showProgramKeygroups prints it with the keygroup instead.
void showZone(const VelocityZone& z, const char* label, bool s900, Output& output) {
  output.screen(format("   %-7s", label));
  output.screenChars(z.sample);
  std::string line = z.sounds ? format("  velocity %d-%d", z.velocityLow, z.velocityHigh) : "  never sounds";
  line += ", tune " + centsText(z.tune);
  if (s900) {
    line += format(", filter %d, loudness %+d", z.filter, z.loudness);
  } else {
    line += format(", loudness %+d, filter %+d, pan %+d, %s", z.loudness, z.filter, z.pan, zoneModeText(z.playback));
    if (z.constantPitch) line += ", constant pitch";
    if (z.outputOffset != 0) line += format(", output %+d", z.outputOffset);
  }
  output.screen(line + "\n");
}

const char* s900OutputText(int output) { return output == 8 ? "left" : output == 9 ? "right" : output == 0xFF ? "any" : "other"; }

}  // namespace

// Prints a decoded program: a heading, a line of MIDI settings for the kinds other than S900, then
// each keygroup with its zones. It does no checks of its own, so it is to be given a program only
// after the read and the decoding have reported no fault, as showProgram does.
void showProgramKeygroups(const Program& p, Output& output) {
  const bool s900 = p.kind == ProgramKind::S900;
  const char* kind = s900 ? "S900" : p.kind == ProgramKind::S1000 ? "S1000" : "S3000";
  output.screen("\n Program ");
  output.screenChars(p.name);
  output.screen(format(" (%s), %d keygroup(s)\n", kind, p.keygroupCount));
  if (!s900) {
    // FFh stands for all channels; other values count from 0 in the file and from 1 on the screen,
    // so 0 shows as channel 1.
    const std::string channel = p.midiChannel == 0xFF ? std::string("omni") : format("%d", p.midiChannel + 1);
    output.screen(format(" MIDI program %d, channel %s, keys %d-%d, loudness %d, tune %s\n", p.midiProgram,
                         channel.c_str(), p.playLow, p.playHigh, p.loudness, centsText(p.tune).c_str()));
  }
  for (std::size_t k = 0; k < p.keygroups.size(); ++k) {
    const Keygroup& g = p.keygroups[k];
    std::string line = format("\n Keygroup %zu: keys %d-%d", k + 1, g.keyLow, g.keyHigh);
    if (s900) {
      line += format(", velocity switch %d, output %s", g.velocitySwitch, s900OutputText(g.output));
      if (g.constantPitch) line += ", constant pitch";
      if (g.oneShot) line += ", one-shot";
      if (g.velocityCrossfade) line += ", velocity crossfade";
    } else {
      line += ", tune " + centsText(g.tune) + format(", filter %d, envelope %d %d %d %d", g.filter, g.amp.attack,
                                                      g.amp.decay, g.amp.sustain, g.amp.release);
      if (g.velocityCrossfade) line += ", velocity crossfade";
    }
    output.screen(line + "\n");
    for (std::size_t z = 0; z < g.zones.size(); ++z) {
      // A blank zone is left out but still counts: with the second of three blank, the lines read
      // Zone 1 and Zone 3, which keeps the numbers in step with those in the lines of --check.
      if (g.zones[z].blank) continue;
      const std::string label = s900 ? (z == 0 ? "Soft" : "Loud") : format("Zone %zu", z + 1);
      showZone(g.zones[z], label.c_str(), s900, output);
    }
  }
}

// The read comes first and the decoding second: `decoded` is looked at only when the chain had no
// fault. The text is the second half of a sentence, put behind the file's name and a colon by
// showProgram, and is empty when neither step found a fault.
std::string programErrorText(const ProgramRead& read) {
  switch (read.fault) {
    case ChainFault::ReadFailed: return "its blocks do not read";
    case ChainFault::Damaged: return "its chain is damaged";
    case ChainFault::None: break;
  }
  const ProgramDecoded& d = read.decoded;
  switch (d.fault) {
    case ProgramFault::ShortHeader:
      return format("the file holds %ld bytes, shorter than the %ld of a program's header", d.length, d.needed);
    case ProgramFault::NoKeygroups: return "the program counts no keygroups";
    case ProgramFault::Truncated:
      return format("the file holds %ld bytes of the %ld its %d keygroups take", d.length, d.needed,
                    d.program.keygroupCount);
    case ProgramFault::None: break;
  }
  return "";
}

// The log form lists no drive letter, so `drive` matters only to the other two.
void showListing(const Volume& volume, int drive, Output& output) {
  if (output.jsonForm()) {
    output.json("volume", listingJson(volume, drive));
  } else if (output.logForm()) {
    listLogForm(volume, output);
  } else {
    listScreenForm(volume, drive, output);
  }
}

// Lists the problems in a fixed order: the block map's system marks, the chains, the samples, the
// programs, then leaked blocks. The caller has worked them all out beforehand; nothing is read
// from the disk for a verdict here.
void showCheck(const Volume& volume, const VolumeCheck& check, Output& output,
               const std::vector<SampleProblem>& samples, const std::vector<ProgramProblem>& programs) {
  // The lines go into one text, each with its line end; the JSON form takes them one by one.
  const bool json = output.jsonForm();
  std::vector<std::string> lines;
  TextBuilder text;
  // Ends the line just built. In the JSON form the text is moved into `lines`, which needs take()
  // to leave the builder empty for the next line; otherwise the lines pile up in `text`, parted by
  // line ends.
  const auto endLine = [&] {
    if (json) {
      lines.push_back(text.take());
    } else {
      text.put('\n');
    }
  };
  // Zero is a count worth reporting, a map that marks no system blocks, so a negative value is
  // what says that the marks fit.
  if (check.misfitSystemMarks >= 0) {
    const char* density = volume.density() == Density::High ? "high" : "double";
    text.put(format("block map marks %d blocks from block 0 as system blocks, as no %s-density %s volume does",
                    check.misfitSystemMarks, density, kindName(volume.kind())));
    endLine();
  }
  for (const ChainProblem& problem : check.problems) {
    putProblemLine(text, volume, problem);
    endLine();
  }
  for (const SampleProblem& problem : samples) {
    text.put(sampleProblemLine(volume, problem));
    endLine();
  }
  for (const ProgramProblem& problem : programs) {
    text.put(programProblemLine(volume, problem));
    endLine();
  }
  if (check.leakedBlocks > 0) {
    text.put(format("%d blocks are marked used but belong to no file", check.leakedBlocks));
    endLine();
  }
  if (json) {
    output.json("problems", linesJson(lines));
    return;
  }
  // `check` does not include the sample and program problems, which come as separate lists, so all
  // three have to be clear before the volume is called consistent. The JSON form returned above
  // without this sentence and leaves it to an empty list.
  if (check.consistent() && samples.empty() && programs.empty()) text.put("Volume is consistent\n");
  if (!text.empty()) output.always(text.view());
}

// Works as showCheck does, but the reasons arrive already worded. Those of `unused` are listed
// after the problems, and the closing sentence depends on consistent() and not on whether any line
// was printed.
void showDiskCheck(const HardDiskCheck& check, Output& output) {
  std::vector<std::string> lines;
  for (const DiskProblem& problem : check.problems) lines.push_back(problem.reason);
  for (const DiskProblem& unused : check.unused) lines.push_back(unused.reason);
  if (output.jsonForm()) {
    output.json("problems", linesJson(lines));
    return;
  }
  TextBuilder text;
  for (const std::string& line : lines) {
    text.put(line);
    text.put('\n');
  }
  if (check.consistent()) text.put("Disk is consistent\n");
  output.always(text.view());
}

}  // namespace tovix
