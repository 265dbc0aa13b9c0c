#include "shell/texts.h"

#include <array>
#include <cstdint>
#include <string>

#include "base/text_format.h"
#include "shell/json_output.h"

namespace tovix {
namespace {

struct StatusText {
  int code;
  std::string_view text;
};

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

struct OutcomeText {
  OutcomeCode code;
  bool success;
  std::string_view logLine;  // the log form's status line
  std::string_view screen;   // the screen form's text
  Fill screenFill;
  std::string_view always;   // standard output in both forms, after the rest
  Fill alwaysFill;
};

constexpr std::array<OutcomeText, 32> kOutcomeTexts{{
    {OutcomeCode::Done, true, "", "", Fill::None, "", Fill::None},
    {OutcomeCode::Formatted, true, "** Disk Formatted **\n", "\nFinished!\n", Fill::None, "", Fill::None},
    {OutcomeCode::FormatFailed, false, "** Formatting Error **\n", "", Fill::Status, "", Fill::None},
    {OutcomeCode::FormatNoDisk, false, "** Disk Error **\n", "", Fill::Status, "", Fill::None},
    {OutcomeCode::NotAkai, false, "** Not An Akai Disk **\n", "Disk in drive %c: is not Akai format!", Fill::Letter, "", Fill::None},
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
}};

const OutcomeText& textOf(OutcomeCode code) {
  for (const OutcomeText& text : kOutcomeTexts) {
    if (text.code == code) return text;
  }
  return kOutcomeTexts[0];
}

std::string filled(std::string_view text, Fill fill, const Outcome& outcome) {
  const std::string fmt(text);
  switch (fill) {
    case Fill::Status: return std::string(statusMessage(outcome.status));
    case Fill::Subject: return format(fmt.c_str(), outcome.subject.c_str());
    case Fill::Letter: return format(fmt.c_str(), outcome.subject.empty() ? 'A' : outcome.subject[0]);
    case Fill::Number: return format(fmt.c_str(), outcome.number);
    case Fill::Counts: return format(fmt.c_str(), outcome.number, outcome.other);
    default: return fmt;
  }
}

// One file of a job over many that failed: its message, after the file unless the message
// names it.
std::string failureLine(const Outcome& failure) {
  const OutcomeText& text = textOf(failure.code);
  const std::string message = outcomeMessage(failure);
  if (text.screenFill == Fill::Subject || text.alwaysFill == Fill::Subject) return message;
  return failure.subject + ": " + message;
}

const char* nameOf(const FileEntry& entry) { return entry.text(); }

// A front end reads the log line by line: a line end among the bytes of an S900 name or type
// byte would make a line of its own, so it shows as '?' there.
char inLine(char c) { return c == '\n' || c == '\r' ? '?' : c; }

std::string inLine(const char* text) {
  std::string line(text);
  for (char& c : line) c = inLine(c);
  return line;
}

void listLogForm(const Volume& volume, Output& output) {
  output.log("[Disk]\n");
  output.log(format("type=%s\n", kindName(volume.kind())));
  output.log(format("label=%s\n", reinterpret_cast<const char*>(volume.label().data())));
  output.log(format("free=%ld\n\n", static_cast<long>(volume.usableBytes())));
  output.log("[Contents]\n");
  for (const FileEntry& entry : volume.entries()) {
    if (!entry.holdsFile()) continue;
    output.log(format("%c %7.0ld %s\n", inLine(static_cast<char>(entry.typeLetter)), static_cast<long>(entry.length),
                      inLine(nameOf(entry)).c_str()));
  }
}

void listScreenForm(const Volume& volume, int drive, Output& output) {
  const char letter = static_cast<char>('A' + drive);
  output.screen(format("\n Volume in drive %c is ", letter));
  output.screen(reinterpret_cast<const char*>(volume.label().data()));
  output.screen(format("\n Disk format is Akai %s", kindName(volume.kind())));
  output.screen(format("\n Directory of %c: \n", letter));

  unsigned num = 0;
  long total = 0;  // 510 files of up to 16 MB each
  for (const FileEntry& entry : volume.entries()) {
    if (!entry.holdsFile()) continue;
    // Up to 16 files a line each; more go three to a line.
    if (num % 3 == 0 || volume.usedSlots() < 17) output.screen("\n");
    // The name and type letter as the disk holds them: a line end or carriage return among the
    // bytes of an S900 name shows as its glyph and keeps the cell on its line.
    output.screenChars(std::string(nameOf(entry)) + "  " + static_cast<char>(entry.typeLetter));
    output.screen(format("%7.0ld    ", static_cast<long>(entry.length)));
    ++num;
    total += entry.length;
  }
  if (num != 0) {
    output.screen(format("\n      %3.0d file(s)   %8.0ld bytes\n", num, total));
    output.screen(format("                    %8.0ld bytes free\n", static_cast<long>(volume.usableBytes())));
  } else {
    output.screen("\nNo files found\n");
  }
}

std::string slotName(const Volume& volume, int slot) {
  return format("slot %d \"%s\"", slot, volume.entry(slot).text());
}

std::string problemLine(const Volume& volume, const ChainProblem& p) {
  using Kind = ChainProblem::Kind;
  const std::string who = slotName(volume, p.slot);
  const int block = static_cast<int>(p.block);
  switch (p.kind) {
    case Kind::LeavesVolume: return format("%s: chain leaves the volume at block %d", who.c_str(), block);
    case Kind::LoopsBack: return format("%s: chain loops back to block %d", who.c_str(), block);
    case Kind::SharedBlock:
      return format("%s: block %d belongs to %s as well", who.c_str(), block, slotName(volume, p.otherSlot).c_str());
    case Kind::SystemBlock: return format("%s: block %d is a system block", who.c_str(), block);
    case Kind::MarkedFree: return format("%s: block %d is marked free", who.c_str(), block);
    case Kind::NoEndMark:
      return format("%s: chain ends at block %d with %04X, not the end mark", who.c_str(), block, p.mapEntry);
    case Kind::TooShort:
      return format("%s: chain of %ld blocks is too short for %ld bytes", who.c_str(), p.blocks,
                    static_cast<long>(volume.entry(p.slot).length));
  }
  return who;
}

// A status message is a line of its own on the screen; here it ends a problem's line.
std::string statusWords(Status status) {
  std::string words(statusMessage(status));
  std::erase(words, '\n');
  return words.empty() ? format("error %Xh", static_cast<unsigned>(status)) : words;
}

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
  return who;
}

}  // namespace

std::string_view statusMessage(int status) {
  for (const StatusText& entry : kStatusTexts) {
    if (entry.code == status) return entry.text;
  }
  return {};
}

bool succeeded(const Outcome& outcome) { return textOf(outcome.code).success; }

std::string outcomeMessage(const Outcome& outcome) {
  const OutcomeText& text = textOf(outcome.code);
  std::string message = filled(text.screen, text.screenFill, outcome) + filled(text.always, text.alwaysFill, outcome);
  const std::size_t first = message.find_first_not_of('\n');
  if (first == std::string::npos) return {};
  return message.substr(first, message.find_last_not_of('\n') + 1 - first);
}

void showOutcome(const Outcome& outcome, Output& output, std::string_view jsonKey) {
  if (output.jsonForm()) {
    output.json(jsonKey, outcomeJson(outcome));
    return;
  }
  const OutcomeText& text = textOf(outcome.code);
  if (output.logForm()) {
    if (!text.logLine.empty()) output.log(text.logLine);
  } else {
    for (const Outcome& failure : outcome.failures) {
      output.screen("\n");
      output.screen(failureLine(failure));
    }
    const std::string screen = filled(text.screen, text.screenFill, outcome);
    if (!screen.empty()) output.screen(screen);
  }
  const std::string always = filled(text.always, text.alwaysFill, outcome);
  if (!always.empty()) output.always(always);
}

void showProgress(const ProgressNote& note, Output& output) {
  const std::string text(note.text);
  const std::string more(note.more);
  switch (note.step) {
    case Step::FormatBegins:
      output.screen(format("\nFormatting drive %c: as Akai %s \"%s\"\n", static_cast<char>(note.number),
                           kindName(static_cast<VolumeKind>(note.other)), text.c_str()));
      break;
    case Step::FormatRuler:
      output.always("________________________________________");
      output.always("_______________________________________\r");
      break;
    case Step::TrackFormatted: output.screen(note.number != 0 ? "\xFE" : "\xF0"); break;
    case Step::MapUnread:
      if (!output.logForm()) {
        output.screen("\nMap: ");
        output.always(statusMessage(static_cast<int>(note.number)));
      }
      break;
    case Step::DirectoryUnread:
      output.always("\nS3000: ");
      output.always(statusMessage(static_cast<int>(note.number)));
      break;
    case Step::ExportBegins: output.screen(format("\n Copying \"%s\" to %s", text.c_str(), more.c_str())); break;
    case Step::RawType: output.always(format(" (as type %c)\n", static_cast<char>(note.number))); break;
    case Step::SampleRate: output.always(format("\nFs=%ld\n", note.number)); break;
    case Step::ImportSlot:
      output.screen(format("\n Overwriting: \"%s\"", text.c_str()));
      output.always(format("\nSample number=%d\n", static_cast<int>(note.number)));
      break;
    case Step::SoundLibraryMissing: output.always(format("\nCannot read sound files: %s\n", text.c_str())); break;
    case Step::SoundFileOpened: output.screen(format("\n Copying %s to \"%s\"", text.c_str(), more.c_str())); break;
    case Step::SoundFormat:
      output.always(format("\nFs=%ld, ", note.number));
      output.always(format("\nbits=%d, ", static_cast<int>(note.other)));
      break;
    case Step::SoundBytes: output.always(format("%ld bytes\n", note.number)); break;
    case Step::PassBegins: output.always(format("\n %ld \n", note.number)); break;
    case Step::SamplesLeft: output.always(format(" %ld ", note.number)); break;
    case Step::BlocksDone: output.progressLine(format(" %ld of %ld blocks", note.number, note.other)); break;
  }
}

Progress progressOn(Output& output) {
  return [&output](const ProgressNote& note) { showProgress(note, output); };
}

void showListing(const Volume& volume, int drive, Output& output) {
  if (output.jsonForm()) {
    output.json("volume", listingJson(volume, drive));
  } else if (output.logForm()) {
    listLogForm(volume, output);
  } else {
    listScreenForm(volume, drive, output);
  }
}

void showCheck(const Volume& volume, const VolumeCheck& check, Output& output,
               const std::vector<SampleProblem>& samples) {
  std::vector<std::string> lines;
  for (const ChainProblem& problem : check.problems) lines.push_back(problemLine(volume, problem));
  for (const SampleProblem& problem : samples) lines.push_back(sampleProblemLine(volume, problem));
  if (check.leakedBlocks > 0) {
    lines.push_back(format("%d blocks are marked used but belong to no file", check.leakedBlocks));
  }
  if (output.jsonForm()) {
    output.json("problems", linesJson(lines));
    return;
  }
  for (const std::string& line : lines) output.always(line + "\n");
  if (check.consistent() && samples.empty()) output.always("Volume is consistent\n");
}

}  // namespace tovix
