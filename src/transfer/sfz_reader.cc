/*
 * Turns SFZ text into a list of regions in two passes. The first strips comments, puts in defines
 * and pulls in includes, giving one flat run of lines that still know their file and number. The
 * second walks those lines, keeps the opcodes of each header level apart and merges them when a
 * region closes, at the next header or the end of the text. The merged opcodes are then checked
 * and turned into the region's values. The first error stops the work and is left in the result,
 * beside the regions finished before it.
 */
#include "transfer/sfz_reader.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <map>
#include <set>

#include "transfer/program_scaling.h"

namespace tovix {
namespace {

// Includes deeper than this are taken for a file that includes itself.
constexpr int kDeepestInclude = 16;
// A text past this many bytes, its includes and defines put in, is no instrument of one program.
constexpr std::size_t kLongestText = 16 * 1024 * 1024;
// A line past this, its defines put in, is a define that doubles itself line after line.
constexpr std::size_t kLongestLine = 64 * 1024;

// A line with its defines put in and the place it came from, so that an error inside an include
// points there.
struct Line {
  std::string text;
  std::string file;
  int number = 0;
  std::string where() const { return file + ":" + std::to_string(number); }
};

// An opcode's text and the line that set it: a bad inherited value is blamed on that line, not on
// the region.
struct Opcode {
  std::string value;
  std::string where;
};

using Opcodes = std::map<std::string, Opcode>;

std::string trim(std::string text) {
  // The cast matters: std::isspace is undefined for negative values, which bytes above 127 can be
  // as plain chars.
  const auto blank = [](unsigned char c) { return std::isspace(c) != 0; };
  while (!text.empty() && blank(static_cast<unsigned char>(text.back()))) text.pop_back();
  std::size_t first = 0;
  while (first < text.size() && blank(static_cast<unsigned char>(text[first]))) ++first;
  return text.substr(first);
}

bool nameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_'; }

// The lines of a file with its comments taken out; a block comment may run over lines.
std::vector<std::string> uncommented(const std::string& text, bool& inBlock) {
  std::vector<std::string> lines;
  std::string line;
  // Runs one step past the end and takes that for a line end, so that a last line without one is
  // stored too.
  for (std::size_t i = 0; i <= text.size(); ++i) {
    const char c = i < text.size() ? text[i] : '\n';
    const char next = i + 1 < text.size() ? text[i + 1] : '\0';
    if (inBlock) {
      if (c == '*' && next == '/') {
        inBlock = false;
        ++i;
      } else if (c == '\n') {
        // A line end inside a block comment still makes a line, which keeps the numbers of later
        // lines true.
        lines.push_back(line);
        line.clear();
      }
      continue;
    }
    if (c == '\n') {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      lines.push_back(line);
      line.clear();
    } else if (c == '/' && next == '*') {
      inBlock = true;
      ++i;
    } else if (c == '/' && next == '/' && (line.empty() || std::isspace(static_cast<unsigned char>(line.back())))) {
      while (i + 1 < text.size() && text[i + 1] != '\n') ++i;
    } else {
      // A // that follows a character other than a blank lands here and stays, so a path such as
      // a//b.wav is not cut.
      line.push_back(c);
    }
  }
  if (!text.empty() && text.back() == '\n') lines.pop_back();  // no line after the last end
  return lines;
}

// Flattens a file and its includes into lines(). The defines and the running size are shared by
// the whole tree, so a define made in an include holds for the rest of the file that included it.
// The reader is kept by reference and must outlive this object.
class Preprocessor {
 public:
  explicit Preprocessor(const IncludeReader& include) : include_(include) {}

  // Appends the lines of one file, and comes back here through includeFile() where an include
  // stands, so that lines land in reading order. The top file has depth 0. On false, error is set
  // and lines_ holds only what came before.
  bool take(const std::string& file, const std::string& text, int depth, std::string& error) {
    // Starts afresh for each file: a comment left open in an include does not swallow the text
    // after it.
    bool inBlock = false;
    const std::vector<std::string> lines = uncommented(text, inBlock);
    for (std::size_t n = 0; n < lines.size(); ++n) {
      // A define's name stays as written, so that a name may be defined again; its value, and
      // every other line, takes the defines made before it.
      const std::string raw = trim(lines[n]);
      const bool defining = raw.rfind("#define", 0) == 0;
      std::string text = lines[n];
      if (defining) {
        // 7 is the length of "#define". In "#define $KEY 60" the two loops carry end over the
        // blank and the name to 12, so only " 60" takes the earlier defines.
        std::size_t end = 7;
        while (end < raw.size() && std::isspace(static_cast<unsigned char>(raw[end])) != 0) ++end;
        while (end < raw.size() && std::isspace(static_cast<unsigned char>(raw[end])) == 0) ++end;
        text = raw.substr(0, end) + substituted(raw.substr(end));
      } else {
        text = substituted(text);
      }
      const Line line{text, file, static_cast<int>(n) + 1};
      // A line that outgrew the limit in substituted() arrives cut short yet still over it, and is
      // refused here.
      if (line.text.size() > kLongestLine) {
        error = line.where() + ": a line longer than " + std::to_string(kLongestLine) + " bytes once its defines are put in";
        return false;
      }
      const std::string body = trim(line.text);
      if (body.rfind("#define", 0) == 0) {
        if (!define(body.substr(7))) {
          error = line.where() + ": #define needs a $NAME and a value";
          return false;
        }
      } else if (body.rfind("#include", 0) == 0) {
        if (!includeFile(line, trim(body.substr(8)), depth, error)) return false;
      } else {
        // The depth limit alone does not bound the text: files that each include two more, 16
        // levels down, reach 65,536 files at the last level. This total runs over the kept lines
        // of all files.
        size_ += line.text.size();
        if (size_ > kLongestText) {
          error = line.where() + ": the instrument is longer than " + std::to_string(kLongestText) + " bytes";
          return false;
        }
        lines_.push_back(line);
      }
    }
    return true;
  }

  const std::vector<Line>& lines() const { return lines_; }

 private:
  // Takes what follows #define. The name is stored with its $, as substituted() looks it up, and a
  // second define of a name replaces the first.
  bool define(const std::string& rest) {
    const std::string body = trim(rest);
    if (body.size() < 2 || body[0] != '$') return false;
    std::size_t end = 1;
    while (end < body.size() && nameChar(body[end])) ++end;
    if (end == 1) return false;
    defines_[body.substr(0, end)] = trim(body.substr(end));
    return true;
  }

  // Each $NAME defined so far put in, the longest name first where one begins another.
  std::string substituted(const std::string& text) const {
    if (defines_.empty() || text.find('$') == std::string::npos) return text;
    std::string out;
    // Only the input is scanned, not the values put in: take() already put the earlier defines
    // into a value when it was made.
    for (std::size_t i = 0; i < text.size() && out.size() <= kLongestLine;) {
      if (text[i] == '$') {
        std::size_t end = i + 1;
        while (end < text.size() && nameChar(text[end])) ++end;
        bool found = false;
        // With $KEY as 60, "$KEYS" becomes 60S unless $KEYS is defined as well. The length stops
        // at 2, so a lone $ is copied as it stands.
        for (std::size_t len = end - i; len > 1 && !found; --len) {
          const auto at = defines_.find(text.substr(i, len));
          if (at != defines_.end()) {
            out += at->second;
            i += len;
            found = true;
          }
        }
        if (found) continue;
      }
      out.push_back(text[i++]);
    }
    return out;
  }

  bool includeFile(const Line& line, const std::string& quoted, int depth, std::string& error) {
    if (quoted.size() < 2 || quoted.front() != '"' || quoted.find('"', 1) == std::string::npos) {
      error = line.where() + ": #include needs a file name in double quotes";
      return false;
    }
    std::string path = quoted.substr(1, quoted.find('"', 1) - 1);
    std::replace(path.begin(), path.end(), '\\', '/');
    // A chain of 16 includes is taken; the 17th is refused before its file is read.
    if (depth >= kDeepestInclude) {
      error = line.where() + ": #include \"" + path + "\" is more than " + std::to_string(kDeepestInclude) +
              " includes deep (a file that includes itself?)";
      return false;
    }
    std::string why;
    const std::optional<std::string> text = include_ ? include_(path, why) : std::nullopt;
    if (!text) {
      error = line.where() + ": #include \"" + path + "\": " + (why.empty() ? "cannot be read" : why);
      return false;
    }
    return take(path, *text, depth + 1, error);
  }

  const IncludeReader& include_;
  std::map<std::string, std::string> defines_;
  std::vector<Line> lines_;
  std::size_t size_ = 0;
};

// The levels of headers whose opcodes a region inherits; a header clears its own level and those
// below it.
enum Level { kGlobal, kMaster, kGroup, kRegion, kLevels };

// No level is given for <control> as for headers unknown here; readSfz() tells the two apart.
std::optional<Level> levelOf(const std::string& header) {
  if (header == "global") return kGlobal;
  if (header == "master") return kMaster;
  if (header == "group") return kGroup;
  if (header == "region") return kRegion;
  return std::nullopt;
}

// Opcodes that give a region's values; every other one is listed as ignored.
const std::set<std::string>& knownOpcodes() {
  // An opcode that make() looks up must be listed here too, or readSfz() drops it before it
  // reaches a region.
  static const std::set<std::string> known = {
      "sample", "lokey", "hikey", "key", "lovel", "hivel", "pitch_keycenter", "transpose", "tune", "volume", "pan",
      "cutoff", "fil_type", "filtype", "pitch_keytrack", "loop_mode", "loopmode", "loop_start", "loopstart",
      "loop_end", "loopend", "ampeg_attack", "ampeg_decay", "ampeg_sustain", "ampeg_release", "trigger", "group_label", "position", "width"};
  return known;
}

// Checks merged opcodes and turns them into a zone. It holds the <control> opcodes by reference,
// so a region is made with those read up to the moment it closes.
class RegionMaker {
 public:
  RegionMaker(const Opcodes& control, std::string& error) : control_(control), error_(error) {}

  // A refused value gives nullopt with error_ set; an absent opcode leaves a default in place.
  std::optional<InstrumentZone> make(const Opcodes& op, const std::string& where) {
    InstrumentZone r;
    r.where = where;
    // Looks under the first name, then the second. When both are present the first wins, whichever
    // level each came from.
    const auto value = [&](const char* a, const char* b = nullptr) -> const Opcode* {
      if (const auto at = op.find(a); at != op.end()) return &at->second;
      if (b != nullptr) {
        if (const auto at = op.find(b); at != op.end()) return &at->second;
      }
      return nullptr;
    };
    const Opcode* sample = value("sample");
    if (sample == nullptr || sample->value.empty()) return fail(where + ": the region names no sample");
    // In SFZ a leading * names a built-in generator, such as *sine, rather than a file.
    if (sample->value[0] == '*') return fail(sample->where + ": sample=" + sample->value + " is no sound file");
    std::string path = sample->value;
    if (const auto at = control_.find("default_path"); at != control_.end()) path = at->second.value + path;
    std::replace(path.begin(), path.end(), '\\', '/');
    r.sample = path;
    if (const Opcode* label = value("group_label")) r.label = label->value;

    // With note_offset=-2 and octave_offset=1 the shift is 10 keys. It is added to keys the file
    // gives, not to the default centre of 60.
    int shift = 0;
    if (const auto at = control_.find("note_offset"); at != control_.end()) {
      if (!whole(at->second, -127, 127, shift)) return std::nullopt;
    }
    if (const auto at = control_.find("octave_offset"); at != control_.end()) {
      int octaves = 0;
      if (!whole(at->second, -10, 10, octaves)) return std::nullopt;
      shift += 12 * octaves;
    }
    int keycenter = 60;
    // Must come before the three opcodes below, which override parts of it: key=60 with
    // pitch_keycenter=48 keeps both ends at 60 and moves the centre to 48.
    if (const Opcode* key = value("key")) {
      if (!keyOf(*key, shift, r.keyLow)) return std::nullopt;
      r.keyHigh = keycenter = r.keyLow;
    }
    if (const Opcode* o = value("lokey"); o != nullptr && !keyOf(*o, shift, r.keyLow)) return std::nullopt;
    if (const Opcode* o = value("hikey"); o != nullptr && !keyOf(*o, shift, r.keyHigh)) return std::nullopt;
    if (const Opcode* o = value("pitch_keycenter"); o != nullptr && !keyOf(*o, shift, keycenter)) return std::nullopt;
    r.keycenter = keycenter;
    if (r.keyLow > r.keyHigh) return fail(where + ": its keys run from " + std::to_string(r.keyLow) + " down to " + std::to_string(r.keyHigh));
    if (const Opcode* o = value("lovel"); o != nullptr && !whole(*o, 0, 127, r.velocityLow)) return std::nullopt;
    if (const Opcode* o = value("hivel"); o != nullptr && !whole(*o, 0, 127, r.velocityHigh)) return std::nullopt;
    if (r.velocityLow > r.velocityHigh) {
      return fail(where + ": its velocities run from " + std::to_string(r.velocityLow) + " down to " + std::to_string(r.velocityHigh));
    }
    int transpose = 0;
    double cents = 0;
    if (const Opcode* o = value("transpose"); o != nullptr && !whole(*o, -127, 127, transpose)) return std::nullopt;
    if (const Opcode* o = value("tune"); o != nullptr && !number(*o, -9600, 9600, cents)) return std::nullopt;
    r.tune = tuneUnitsOfSfz(transpose, cents);
    if (const Opcode* o = value("volume"); o != nullptr && !number(*o, -144, 48, r.decibels)) return std::nullopt;
    if (const Opcode* o = value("pan"); o != nullptr && !number(*o, -100, 100, r.pan)) return std::nullopt;
    if (const Opcode* o = value("position"); o != nullptr && !number(*o, -100, 100, r.position)) return std::nullopt;
    if (const Opcode* o = value("width"); o != nullptr && !number(*o, -100, 100, r.width)) return std::nullopt;
    if (const Opcode* o = value("cutoff")) {
      double hertz = 0;
      if (!number(*o, 1, 100000, hertz)) return std::nullopt;
      r.cutoff = hertz;
    }
    // The type counts only when a cutoff is given, and names that begin with lpf, such as lpf_2p,
    // pass.
    if (const Opcode* o = value("fil_type", "filtype"); o != nullptr && r.cutoff && o->value.rfind("lpf", 0) != 0) {
      return fail(o->where + ": fil_type=" + o->value + ": a program filters with a low-pass only");
    }
    if (const Opcode* o = value("pitch_keytrack")) {
      double track = 0;
      if (!number(*o, -1200, 1200, track)) return std::nullopt;
      if (track != 0 && track != 100) return fail(o->where + ": pitch_keytrack=" + o->value + ": a program tracks keys by 100 cents or not at all");
      r.constantPitch = track == 0;
    }
    if (const Opcode* o = value("trigger"); o != nullptr && o->value != "attack") {
      return fail(o->where + ": trigger=" + o->value + ": a program plays its samples as a key goes down only");
    }
    if (const Opcode* o = value("loop_mode", "loopmode")) {
      static const std::map<std::string, ZoneLoop> kModes = {{"no_loop", ZoneLoop::None},
                                                              {"one_shot", ZoneLoop::OneShot},
                                                              {"loop_continuous", ZoneLoop::Continuous},
                                                              {"loop_sustain", ZoneLoop::Sustain}};
      const auto at = kModes.find(o->value);
      if (at == kModes.end()) return fail(o->where + ": loop_mode=" + o->value + " is no loop mode");
      r.loop = at->second;
    }
    int frame = 0;
    if (const Opcode* o = value("loop_start", "loopstart")) {
      if (!whole(*o, 0, 0x7FFFFFFF, frame)) return std::nullopt;
      r.loopStart = frame;
    }
    if (const Opcode* o = value("loop_end", "loopend")) {
      if (!whole(*o, 0, 0x7FFFFFFF, frame)) return std::nullopt;
      r.loopEnd = frame;
    }
    // Both ends or neither: the next line reads loopEnd after testing loopStart alone.
    if (r.loopStart.has_value() != r.loopEnd.has_value()) return fail(where + ": it gives one end of its loop only");
    if (r.loopStart && *r.loopStart >= *r.loopEnd) return fail(where + ": its loop ends before it starts");
    double seconds = 0;
    // An absent opcode is no failure: it returns true and leaves the value unset.
    const auto time = [&](const char* name, std::optional<double>& into, double most) {
      const Opcode* o = value(name);
      if (o == nullptr) return true;
      if (!number(*o, 0, most, seconds)) return false;
      into = seconds;
      return true;
    };
    // The sustain is a percentage, not a time, but shares the bounds of 0 to 100; below it becomes
    // a fraction, 50 giving 0.5.
    if (!time("ampeg_attack", r.attack, 100) || !time("ampeg_decay", r.decay, 100) ||
        !time("ampeg_release", r.release, 100) || !time("ampeg_sustain", r.sustain, 100)) {
      return std::nullopt;
    }
    if (r.sustain) *r.sustain /= 100;
    return r;
  }

 private:
  // Returns nullopt so that make() can set the error and leave in one statement.
  std::nullopt_t fail(const std::string& why) {
    error_ = why;
    return std::nullopt;
  }

  // The whole text must be a number within the bounds, both included. strtod stops at the first
  // character it cannot use, so 12dB is refused; inf and nan, which it does read, fall to the
  // finite test.
  bool number(const Opcode& o, double least, double most, double& into) {
    const char* begin = o.value.c_str();
    char* end = nullptr;
    const double v = std::strtod(begin, &end);
    if (o.value.empty() || end != begin + o.value.size() || !std::isfinite(v)) {
      error_ = o.where + ": \"" + o.value + "\" is no number";
      return false;
    }
    if (v < least || v > most) {
      error_ = o.where + ": " + o.value + " lies outside " + trimmed(least) + " to " + trimmed(most);
      return false;
    }
    into = v;
    return true;
  }

  // Since it goes through number(), 60.0 counts as whole and 60.5 does not. The bounds must fit an
  // int, as the cast relies on them.
  bool whole(const Opcode& o, long least, long most, int& into) {
    double v = 0;
    if (!number(o, static_cast<double>(least), static_cast<double>(most), v)) return false;
    if (v != std::floor(v)) {
      error_ = o.where + ": " + o.value + " is no whole number";
      return false;
    }
    into = static_cast<int>(v);
    return true;
  }

  // The range is tested again after the shift: key 120 with octave_offset=1 would be 132 and is
  // refused. A note outside 0 to 127 as written is refused even if the shift would bring it back.
  bool keyOf(const Opcode& o, int shift, int& into) {
    const std::optional<int> key = sfzKey(o.value);
    if (!key || *key + shift < 0 || *key + shift > 127) {
      error_ = o.where + ": \"" + o.value + "\" is no key from 0 to 127 (or c-1 to g9)";
      return false;
    }
    into = *key + shift;
    return true;
  }

  static std::string trimmed(double v) {
    std::string text = std::to_string(v);
    // 100.000000 loses its zeros back to the point and then the point; the point shields the zeros
    // of 100 itself.
    text.erase(text.find_last_not_of('0') + 1);
    if (!text.empty() && text.back() == '.') text.pop_back();
    return text;
  }

  const Opcodes& control_;
  std::string& error_;
};

}  // namespace

std::optional<int> sfzKey(const std::string& text) {
  if (text.empty()) return std::nullopt;
  if (std::isdigit(static_cast<unsigned char>(text[0])) != 0) {
    // At most three digits, so atoi cannot overflow.
    if (text.size() > 3 || !std::all_of(text.begin(), text.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; })) {
      return std::nullopt;
    }
    const int key = std::atoi(text.c_str());
    return key <= 127 ? std::optional(key) : std::nullopt;
  }
  static constexpr int kSemitones[] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G above C
  const char letter = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
  if (letter < 'a' || letter > 'g') return std::nullopt;
  int key = kSemitones[letter - 'a'];
  std::size_t at = 1;
  // The letter is already taken, so a b here is a flat: bb3 is 11 - 1 + 48 = 58.
  if (at < text.size() && (text[at] == '#' || text[at] == 'b')) key += text[at++] == '#' ? 1 : -1;
  const bool below = at < text.size() && text[at] == '-';
  if (below) ++at;
  // Exactly one digit must be left, so c10 or a bare c is no key.
  if (at + 1 != text.size() || std::isdigit(static_cast<unsigned char>(text[at])) == 0) return std::nullopt;
  const int octave = (below ? -1 : 1) * (text[at] - '0');
  key += 12 * (octave + 1);  // c-1 is key 0, c4 key 60
  // cb-1 comes to -1 and g#9 to 128, so both are refused.
  if (key < 0 || key > 127) return std::nullopt;
  return key;
}

InstrumentText readSfz(const std::string& name, const std::string& text, const IncludeReader& include) {
  InstrumentText result;
  Preprocessor pre(include);
  if (!pre.take(name, text, 0, result.error)) return result;

  std::set<std::string> ignored;
  // The set tells whether a name is new; the list keeps the order in which they first appeared.
  const auto ignore = [&](const std::string& what) {
    if (ignored.insert(what).second) result.ignored.push_back(what);
  };
  Opcodes control;
  std::array<Opcodes, kLevels> levels;
  std::optional<std::string> regionAt;  // where the open region began
  bool inControl = false;
  bool skipping = false;  // within a header that gives no region values
  Level current = kGlobal;  // opcodes before any header are the global level's
  RegionMaker maker(control, result.error);
  // Makes the open region, if there is one, and forgets its place so that it is made only once. On
  // false the error is already in the result.
  const auto closeRegion = [&]() {
    if (!regionAt) return true;
    Opcodes merged;
    // Runs from global down to region, so the deeper level overwrites: volume=-6 in <global> and
    // volume=-3 in <region> give -3.
    for (const Opcodes& level : levels) {
      for (const auto& [key, value] : level) merged[key] = value;
    }
    std::optional<InstrumentZone> region = maker.make(merged, *regionAt);
    regionAt.reset();
    if (!region) return false;
    result.regions.push_back(std::move(*region));
    return true;
  };

  for (const Line& line : pre.lines()) {
    const std::string& t = line.text;
    // A value cannot run past its line, but the header in force carries over from line to line,
    // and into and out of includes.
    std::size_t i = 0;
    while (i < t.size()) {
      if (std::isspace(static_cast<unsigned char>(t[i])) != 0) {
        ++i;
        continue;
      }
      if (t[i] == '<') {
        const std::size_t close = t.find('>', i);
        if (close == std::string::npos) {
          result.error = line.where() + ": a header without its '>'";
          return result;
        }
        const std::string header = t.substr(i + 1, close - i - 1);
        i = close + 1;
        // Must come before the header takes effect: clearing levels first would strip the open
        // region of its opcodes.
        if (!closeRegion()) return result;
        inControl = header == "control";
        const std::optional<Level> level = levelOf(header);
        skipping = !inControl && !level;
        if (skipping) ignore("<" + header + ">");
        if (level) {
          current = *level;
          // A new <group> drops the opcodes of the last group and region and keeps those of
          // <global> and <master>.
          for (int l = *level; l < kLevels; ++l) levels[static_cast<std::size_t>(l)].clear();
          if (*level == kRegion) regionAt = line.where();
        }
        continue;
      }
      // An opcode: its name up to '=', its value up to the next opcode, header or line end.
      std::size_t eq = i;
      while (eq < t.size() && nameChar(t[eq])) ++eq;
      if (eq == i || eq >= t.size() || t[eq] != '=') {
        result.error = line.where() + ": \"" + trim(t.substr(i)) + "\" is no opcode (NAME=VALUE) or header";
        return result;
      }
      const std::string opcode = t.substr(i, eq - i);
      std::size_t end = eq + 1;
      // A value may hold blanks. In "sample=Grand Piano.wav key=60" the blank before Piano does
      // not end it, as no NAME= follows, while the one before key does. A < ends it anywhere.
      while (end < t.size()) {
        if (t[end] == '<') break;
        if (std::isspace(static_cast<unsigned char>(t[end])) != 0) {
          std::size_t n = end;
          while (n < t.size() && std::isspace(static_cast<unsigned char>(t[n])) != 0) ++n;
          std::size_t m = n;
          while (m < t.size() && nameChar(t[m])) ++m;
          if (m > n && m < t.size() && t[m] == '=') break;
        }
        ++end;
      }
      const Opcode value{trim(t.substr(eq + 1, end - eq - 1)), line.where()};
      i = end;
      // Dropped only once parsed, so malformed text under a header passed over is still an error.
      if (skipping) continue;
      if (inControl) {
        if (opcode == "default_path" || opcode == "note_offset" || opcode == "octave_offset") {
          control[opcode] = value;
        } else {
          ignore(opcode);
        }
        continue;
      }
      if (knownOpcodes().count(opcode) == 0) {
        ignore(opcode);
        continue;
      }
      // Within a level the last setting of an opcode wins.
      levels[static_cast<std::size_t>(current)][opcode] = value;
    }
  }
  // The last region has no header after it to close it. The outcome needs no test, since a failure
  // has set the result's error.
  closeRegion();
  return result;
}

}  // namespace tovix
