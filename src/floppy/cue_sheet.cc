/*
 * Reduces a cue sheet to a file name and a track mode, or to the reason it is refused.
 * looksLikeCueSheet judges a file's first bytes alone, while readCueSheet goes through the whole
 * text, splitting each line into words and giving them to take. One Sheet carries the state
 * between lines: its fields fill in the order FILE, TRACK, INDEX, and a command that comes too
 * early is refused. The first problem ends the reading, with its line number added.
 */
#include "floppy/cue_sheet.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <vector>

namespace tovix {
namespace {

// Commands that say nothing of where the data lie: read past.
constexpr std::array<std::string_view, 10> kIgnored = {"REM",  "TITLE",   "PERFORMER", "SONGWRITER", "CATALOG",
                                                       "ISRC", "FLAGS",   "PREGAP",    "POSTGAP",    "CDTEXTFILE"};
// TRACK and INDEX are left out because take refuses them before a FILE line. ISRC, FLAGS, PREGAP
// and POSTGAP do not open a sheet either, though take reads past them.
constexpr std::array<std::string_view, 7> kFirst = {"REM", "FILE", "TITLE", "PERFORMER", "SONGWRITER", "CATALOG",
                                                    "CDTEXTFILE"};

// Bytes from 0x80 up pass, so names in UTF-8 or an 8-bit character set count as text.
bool isText(std::uint8_t c) { return c >= 0x20 || c == '\t' || c == '\n' || c == '\r'; }
bool isBlank(char c) { return c == ' ' || c == '\t'; }

std::string upper(std::string_view word) {
  std::string up(word);
  // Where char is signed, a byte from 0x80 up is negative, and toupper is undefined for negative
  // values other than EOF; hence the inner cast.
  for (char& c : up) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return up;
}

bool among(std::string_view word, std::span<const std::string_view> list) {
  return std::find(list.begin(), list.end(), word) != list.end();
}

// The words of a line; a word in double quotes may hold blanks. False when a quote is not closed.
bool wordsOf(std::string_view line, std::vector<std::string>& words) {
  std::size_t at = 0;
  while (at < line.size()) {
    if (isBlank(line[at])) {
      ++at;
    } else if (line[at] == '"') {
      const std::size_t end = line.find('"', at + 1);
      if (end == std::string_view::npos) return false;
      // The quotes are dropped, so FILE "my disk.bin" BINARY gives three words. An empty pair
      // gives an empty word, which nameProblem refuses as a file name.
      words.emplace_back(line.substr(at + 1, end - at - 1));
      at = end + 1;
    } else {
      // Only a blank ends an unquoted word: a quote in the middle of it is an ordinary character.
      std::size_t end = at;
      while (end < line.size() && !isBlank(line[end])) ++end;
      words.emplace_back(line.substr(at, end - at));
      at = end;
    }
  }
  return true;
}

// Why `name` is no file beside the sheet, or empty: a folder, a way up or out is refused.
std::string nameProblem(const std::string& name) {
  if (name.empty()) return "names no file";
  if (name == "." || name == "..") return "names a folder, not a file";
  // Both separators are refused, whatever system the tool runs on.
  if (name.find_first_of("/\\") != std::string::npos) return "names a path (\"" + name + "\"), not a file beside it";
  if (name.size() > 255) return "names a file whose name is too long";
  // Without the cast, bytes from 0x80 up would be negative where char is signed and would count as
  // control characters.
  if (std::any_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; })) {
    return "names a file with control characters in its name";
  }
  return {};
}

std::optional<CueTrackMode> trackMode(const std::string& word) {
  const std::string mode = upper(word);
  if (mode == "MODE1/2352") return CueTrackMode::Mode1Raw;
  if (mode == "MODE2/2352") return CueTrackMode::Mode2Raw;
  if (mode == "MODE1/2048") return CueTrackMode::Mode1Plain;
  return std::nullopt;
}

// The state of a sheet read line by line.
struct Sheet {
  std::optional<std::string> file;
  std::optional<CueTrackMode> mode;
  bool started = false;  // the track's index 1 seen
};

// Takes one line's command; the reason it is refused, or empty.
std::string take(Sheet& sheet, const std::vector<std::string>& words) {
  // Needs at least one word; readCueSheet skips blank lines before calling.
  const std::string command = upper(words[0]);
  if (among(command, kIgnored)) return {};
  if (command == "FILE") {
    if (sheet.file) return "names a second file; only a CD image of one file is read";
    // An unquoted name with blanks in it splits into more than one word and is refused here.
    if (words.size() != 3) return "has a FILE line that is not FILE \"name\" BINARY";
    if (upper(words[2]) != "BINARY") return "names a file of type " + words[2] + "; only a BINARY one is read";
    if (std::string problem = nameProblem(words[1]); !problem.empty()) return problem;
    sheet.file = words[1];
    return {};
  }
  if (command == "TRACK") {
    if (!sheet.file) return "has a TRACK before its FILE line";
    if (sheet.mode) return "has a second track; only a CD of one data track is read";
    if (words.size() != 3 || (words[1] != "01" && words[1] != "1")) return "has a TRACK line that is not TRACK 01 MODE1/2352";
    // This also records that a TRACK line was seen: once it is set, a second TRACK is refused and
    // INDEX is allowed.
    sheet.mode = trackMode(words[2]);
    if (!sheet.mode) return "has a track of " + words[2] + "; only MODE1/2352, MODE2/2352 or MODE1/2048 is read";
    return {};
  }
  if (command == "INDEX") {
    if (!sheet.mode) return "has an INDEX before its TRACK line";
    if (words.size() != 3) return "has an INDEX line that is not INDEX 01 00:00:00";
    // Other indexes, such as 00, are skipped without a look at their time.
    if (words[1] != "01" && words[1] != "1") return {};
    // Compared as text, so 0:0:0 is refused as well.
    if (words[2] != "00:00:00") return "has its track start at " + words[2] + ", not at the start of its file";
    sheet.started = true;
    return {};
  }
  return "has a command " + words[0] + " that no cue sheet of a data CD holds";
}

}  // namespace

bool looksLikeCueSheet(std::span<const std::uint8_t> head) {
  std::size_t at = 0;
  if (head.size() >= 3 && head[0] == 0xEF && head[1] == 0xBB && head[2] == 0xBF) at = 3;  // UTF-8 mark
  // A single control byte anywhere in the head, such as a NUL in a binary image, rules the file
  // out.
  if (!std::all_of(head.begin() + static_cast<std::ptrdiff_t>(at), head.end(), isText)) return false;
  while (at < head.size() && std::isspace(head[at])) ++at;
  std::size_t end = at;
  while (end < head.size() && std::isalpha(head[end])) ++end;
  // The word must be followed by a blank within the head: a word cut off by its end could be a
  // longer one, and a bare REM before a line end does not match.
  if (end == at || end >= head.size() || !isBlank(static_cast<char>(head[end]))) return false;
  const std::string word = upper(std::string_view(reinterpret_cast<const char*>(head.data()) + at, end - at));
  return among(word, kFirst);
}

CueReading readCueSheet(std::string_view text) {
  if (text.size() > kCueSheetBytes) return {std::nullopt, "is too long for a cue sheet"};
  // Left in place, the mark would become part of the first word, and take would not know the
  // command.
  if (text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  Sheet sheet;
  int number = 0;
  while (!text.empty()) {
    ++number;
    // A last line without a line feed makes find return npos, which min turns into the text's
    // size. For "AB" end is 2, and the min below removes 2 characters rather than 3.
    const std::size_t end = std::min(text.find('\n'), text.size());
    std::string_view line = text.substr(0, end);
    text.remove_prefix(std::min(end + 1, text.size()));
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const std::string where = " (line " + std::to_string(number) + ")";
    if (line.size() > kCueLineBytes) return {std::nullopt, "has a line longer than a cue sheet's" + where};
    if (!std::all_of(line.begin(), line.end(), [](char c) { return isText(static_cast<std::uint8_t>(c)); })) {
      return {std::nullopt, "holds bytes that are no text" + where};
    }
    std::vector<std::string> words;
    if (!wordsOf(line, words)) return {std::nullopt, "leaves a quote open" + where};
    // Blank lines have already been counted, so the numbers in the reasons match the lines of the
    // file.
    if (words.empty()) continue;
    if (std::string problem = take(sheet, words); !problem.empty()) return {std::nullopt, problem + where};
  }
  // Nothing was refused, but lines may be absent. As each field needs the one before it, the first
  // empty one names what is lacking.
  if (!sheet.file) return {std::nullopt, "names no bin file (no FILE line)"};
  if (!sheet.mode) return {std::nullopt, "has no TRACK line"};
  if (!sheet.started) return {std::nullopt, "has no INDEX 01 line where its track starts"};
  return {CueSheet{*sheet.file, *sheet.mode}, {}};
}

}  // namespace tovix
