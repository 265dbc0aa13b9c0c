/*
 * Turns the XML text of a sampler preset into a list of zones, or into one error that names the
 * place. A small tag reader hands out start and end tags one by one, and the main loop keeps the
 * names of the open elements on a stack to know where each tag stands. The attributes of a sample
 * and of the two levels around it are combined into a zone, and low-pass effects become cutoffs on
 * zones already made. The tag reader, the zone maker and the filter check write to the same error
 * string, and the first failure ends the reading. Attributes and effects that are not used are
 * collected by name instead of failing.
 */
#include "transfer/dspreset_reader.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>
#include <set>

#include "base/plain_math.h"
#include "transfer/program_scaling.h"

namespace tovix {
namespace {

// Elements nested deeper than this are no preset.
constexpr int kDeepest = 64;

using Attributes = std::map<std::string, std::string>;

// One element's start as the XML reader meets it.
struct Tag {
  std::string name;
  // Empty for an end tag, since an attribute there is an error. An attribute given twice keeps its
  // last value.
  Attributes attributes;
  // The line of the '<', so a message about a zone or filter points at the start of its tag even
  // when the attributes run over several lines.
  int line = 0;
  bool closing = false;    // </name>
  bool selfClosed = false;  // <name ... />
};

// Splits the text into tags and checks the form of each tag alone; whether start and end tags
// match is left to the caller. It holds references to the text, the file name and the error
// string, so all three must outlive it.
class XmlReader {
 public:
  XmlReader(const std::string& text, const std::string& file, std::string& error)
      : text_(text), file_(file), error_(error) {}

  // The next start or end tag; false at the end of the text or on an error.
  bool next(Tag& tag) {
    // Text between tags is stepped over unread. A false return means either the end of the text or
    // a failure, so the caller has to look at the error string to tell them apart.
    while (at_ < text_.size()) {
      if (text_[at_] != '<') {
        step();
        continue;
      }
      if (starts("<!--")) {
        if (!skipTo("-->")) return fail("a comment without its end");
      } else if (starts("<![CDATA[")) {
        if (!skipTo("]]>")) return fail("CDATA without its end");
      } else if (starts("<?") ) {
        if (!skipTo("?>")) return fail("a processing instruction without its end");
      } else if (starts("<!")) {
        // Comments and CDATA begin with "<!" too, so this test has to come after theirs; otherwise
        // a '>' within a comment would end it early.
        if (!skipTo(">")) return fail("a declaration without its end");
      } else {
        return tagAt(tag);
      }
    }
    return false;
  }

  int line() const { return line_; }

 private:
  bool starts(const char* s) const { return text_.compare(at_, std::char_traits<char>::length(s), s) == 0; }

  // Moves on one character and keeps the line count right. Whatever may hold a line break has to
  // be passed this way, not by raising at_ alone.
  void step() {
    if (text_[at_] == '\n') ++line_;
    ++at_;
  }

  bool skipTo(const char* end) {
    // When the end is not found nothing has moved, so the error names the line where the comment
    // or declaration opens, not the last line of the text.
    const std::size_t found = text_.find(end, at_);
    if (found == std::string::npos) return false;
    while (at_ < found + std::char_traits<char>::length(end)) step();
    return true;
  }

  bool fail(const std::string& why) {
    error_ = file_ + ":" + std::to_string(line_) + ": " + why;
    return false;
  }

  void blanks() {
    while (at_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[at_])) != 0) step();
  }

  // Takes the longest run of name characters from here and may return an empty string, which the
  // callers treat as an error. No name character is a line break, so at_ can be raised directly.
  std::string name() {
    const std::size_t from = at_;
    while (at_ < text_.size() && (std::isalnum(static_cast<unsigned char>(text_[at_])) != 0 ||
                                  std::string_view("_-.:").find(text_[at_]) != std::string_view::npos)) {
      ++at_;
    }
    return text_.substr(from, at_ - from);
  }

  // Reads one tag from its '<' to just past its '>'. The caller's tag is cleared first, so nothing
  // of the tag before it remains.
  bool tagAt(Tag& tag) {
    tag = Tag{};
    tag.line = line_;
    ++at_;  // '<'
    if (at_ < text_.size() && text_[at_] == '/') {
      tag.closing = true;
      ++at_;
    }
    tag.name = name();
    if (tag.name.empty()) return fail("'<' begins no element");
    for (;;) {
      blanks();
      if (at_ >= text_.size()) return fail("<" + tag.name + "> without its '>'");
      if (text_[at_] == '>') {
        ++at_;
        return true;
      }
      if (starts("/>")) {
        at_ += 2;
        tag.selfClosed = true;
        return true;
      }
      const std::string attribute = name();
      // A stray character such as a '/' without its '>' gives an empty name and ends here, as does
      // an attribute in an end tag.
      if (attribute.empty() || tag.closing) return fail("<" + tag.name + "> holds what is no attribute");
      blanks();
      if (at_ >= text_.size() || text_[at_] != '=') return fail("attribute " + attribute + " without its value");
      ++at_;
      blanks();
      if (at_ >= text_.size() || (text_[at_] != '"' && text_[at_] != '\'')) return fail("attribute " + attribute + " without quotes");
      // The value ends at the same kind of quote that opened it, so the other kind may stand
      // inside it. A '>' inside a value does not end the tag either.
      const char quote = text_[at_++];
      std::string value;
      while (at_ < text_.size() && text_[at_] != quote) {
        if (text_[at_] == '&') {
          if (!entity(value)) return fail("an unknown entity in attribute " + attribute);
        } else {
          value.push_back(text_[at_]);
          step();
        }
      }
      if (at_ >= text_.size()) return fail("attribute " + attribute + " without its closing quote");
      ++at_;
      tag.attributes[attribute] = value;
    }
  }

  // Decodes the entity at at_ and appends it to the value, moving past the ';' only on success.
  // For "&#x41;" the part between '&' and ';' is "#x41", its digits "41" read as hexadecimal give
  // 65, and 'A' is appended.
  bool entity(std::string& value) {
    const std::size_t semicolon = text_.find(';', at_);
    // The search for ';' runs through the whole text, so a lone '&' could find one far away. Ten
    // characters are enough for the longest code point: in "&#x10FFFF;" the ';' stands 9 after the
    // '&'.
    if (semicolon == std::string::npos || semicolon - at_ > 10) return false;
    const std::string e = text_.substr(at_ + 1, semicolon - at_ - 1);
    static const std::map<std::string, char> kNamed = {{"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}};
    if (const auto found = kNamed.find(e); found != kNamed.end()) {
      value.push_back(found->second);
    } else if (e.size() > 1 && e[0] == '#') {
      const bool hex = e[1] == 'x' || e[1] == 'X';
      char* end = nullptr;
      const std::string digits = e.substr(hex ? 2 : 1);
      const long code = std::strtol(digits.c_str(), &end, hex ? 16 : 10);
      // The whole of the digits must be used up, so "&#12x;" is refused, as are code 0 and codes
      // above the last Unicode code point.
      if (digits.empty() || *end != '\0' || code <= 0 || code > 0x10FFFF) return false;
      appendUtf8(value, code);
    } else {
      return false;
    }
    at_ = semicolon + 1;
    return true;
  }

  // Writes a code point as one to four UTF-8 bytes, six bits in each byte after the first. For
  // 0xE9 the first byte is 0xC0 | 3 = 0xC3 and the second 0x80 | 0x29 = 0xA9.
  static void appendUtf8(std::string& out, long code) {
    const auto byte = [&out](long b) { out.push_back(static_cast<char>(b)); };
    if (code < 0x80) {
      byte(code);
    } else if (code < 0x800) {
      byte(0xC0 | (code >> 6));
      byte(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
      byte(0xE0 | (code >> 12));
      byte(0x80 | ((code >> 6) & 0x3F));
      byte(0x80 | (code & 0x3F));
    } else {
      byte(0xF0 | (code >> 18));
      byte(0x80 | ((code >> 12) & 0x3F));
      byte(0x80 | ((code >> 6) & 0x3F));
      byte(0x80 | (code & 0x3F));
    }
  }

  const std::string& text_;
  const std::string& file_;
  std::string& error_;
  std::size_t at_ = 0;
  int line_ = 1;
};

// Attributes of <groups>, <group> and <sample> that give a zone's values; the others are listed
// as ignored. Attributes of <groups> and <group> that only those elements have are taken too.
const std::set<std::string>& knownAttributes() {
  // This list only decides what is reported as ignored. A newly supported attribute must be added
  // here as well as read in ZoneMaker or the main loop, or it would take effect and still be
  // listed as ignored.
  static const std::set<std::string> known = {
      "path", "rootNote", "loNote", "hiNote", "loVel", "hiVel", "tuning", "groupTuning", "globalTuning", "volume", "pan",
      "pitchKeyTrack", "loopStart", "loopEnd", "loopEnabled", "attack", "decay", "sustain", "release", "trigger",
      "enabled", "name"};
  return known;
}

// Makes and checks one zone at a time. where_ is set at the start of each zone and put before
// every message, so a bad value inherited from a group is reported at the sample that uses it.
class ZoneMaker {
 public:
  ZoneMaker(const std::string& file, std::string& error) : file_(file), error_(error) {}

  // A zone of `a` (a sample's attributes over its group's over the groups'); tunings and volumes
  // of the three levels are summed.
  std::optional<InstrumentZone> make(const std::array<const Attributes*, 3>& levels, int line) {
    where_ = file_ + ":" + std::to_string(line);
    const Attributes& a = *levels[2];
    // Looks from the innermost level outwards, so a sample's loNote hides its group's, and the
    // group's hides that of the groups. Null means that no level gives the attribute.
    const auto find = [&](const char* name) -> const std::string* {
      for (int l = 2; l >= 0; --l) {
        if (const auto at = levels[static_cast<std::size_t>(l)]->find(name); at != levels[static_cast<std::size_t>(l)]->end()) return &at->second;
      }
      return nullptr;
    };
    InstrumentZone r;
    r.where = where_;
    // The path is taken from the sample itself and is not inherited, unlike the values read
    // through find.
    const auto path = a.find("path");
    if (path == a.end() || path->second.empty()) return fail("the sample has no path");
    r.sample = path->second;
    std::replace(r.sample.begin(), r.sample.end(), '\\', '/');
    double v = 0;
    // A missing attribute is no error and leaves the target as it was, so the zone's own defaults
    // stand.
    const auto key = [&](const char* name, int& into) {
      const std::string* text = find(name);
      if (text == nullptr) return true;
      if (!whole(name, *text, 0, 127, v)) return false;
      into = static_cast<int>(v);
      return true;
    };
    // Values read are limited to 0 to 127, so -1 can only mean that no level gave a root note.
    int root = -1;
    if (!key("rootNote", root) || !key("loNote", r.keyLow) || !key("hiNote", r.keyHigh) ||
        !key("loVel", r.velocityLow) || !key("hiVel", r.velocityHigh)) {
      return std::nullopt;
    }
    if (root < 0) return fail("the sample has no rootNote");
    r.keycenter = root;
    if (r.keyLow > r.keyHigh) return fail("its notes run from " + std::to_string(r.keyLow) + " down to " + std::to_string(r.keyHigh));
    if (r.velocityLow > r.velocityHigh) return fail("its velocities run from " + std::to_string(r.velocityLow) + " down to " + std::to_string(r.velocityHigh));
    double semitones = 0;
    // Each tuning name counts only at its own level, and the three add up instead of hiding one
    // another: globalTuning 1, groupTuning -0.5 and tuning 0.25 make 0.75 semitones.
    for (const auto& [level, name] : {std::pair{0, "globalTuning"}, std::pair{1, "groupTuning"}, std::pair{2, "tuning"}}) {
      const Attributes& at = *levels[static_cast<std::size_t>(level)];
      if (const auto t = at.find(name); t != at.end()) {
        if (!number(name, t->second, -127, 127, v)) return std::nullopt;
        semitones += v;
      }
    }
    r.tune = tuneUnitsOfSemitones(semitones);
    // Volume has the same name on all three levels, so it is read from each level directly; find
    // would return the innermost alone. Adding decibels multiplies the gains.
    for (const Attributes* level : levels) {
      if (const auto t = level->find("volume"); t != level->end()) {
        double decibels = 0;
        if (!volume(t->second, decibels)) return std::nullopt;
        r.decibels += decibels;
      }
    }
    // The sum needs its own check: three levels of 48 dB each pass alone but add up to 144. A tiny
    // linear volume, which has no lower limit in decibels of its own, is caught here too.
    if (r.decibels < -144 || r.decibels > 48) return fail("its volume of " + std::to_string(r.decibels) + " dB is no loudness");
    if (const std::string* text = find("pan"); text != nullptr && !number("pan", *text, -100, 100, r.pan)) return std::nullopt;
    if (const std::string* text = find("pitchKeyTrack")) {
      if (!number("pitchKeyTrack", *text, 0, 1, v)) return std::nullopt;
      // The range check lets fractions such as 0.5 through, so they are refused here.
      if (v != 0 && v != 1) return fail("pitchKeyTrack=\"" + *text + "\": a program tracks keys fully or not at all");
      r.constantPitch = v == 0;
    }
    if (const std::string* text = find("trigger"); text != nullptr && *text != "attack") {
      return fail("trigger=\"" + *text + "\": a program plays its samples as a key goes down only");
    }
    const std::string* enabled = find("loopEnabled");
    if (enabled != nullptr && *enabled != "true" && *enabled != "false") return fail("loopEnabled=\"" + *enabled + "\" is neither true nor false");
    if (enabled != nullptr) r.loop = *enabled == "true" ? ZoneLoop::Continuous : ZoneLoop::None;
    const std::string* start = find("loopStart");
    const std::string* end = find("loopEnd");
    // Start and end are looked up separately, so one may come from the group and the other from
    // the sample; only the pair as a whole must be complete.
    if ((start == nullptr) != (end == nullptr)) return fail("it gives one end of its loop only");
    if (start != nullptr) {
      // The upper limit keeps the value within a 32-bit long, so the cast below cannot overflow
      // where long is that narrow.
      if (!whole("loopStart", *start, 0, 0x7FFFFFFF, v)) return std::nullopt;
      r.loopStart = static_cast<long>(v);
      if (!whole("loopEnd", *end, 0, 0x7FFFFFFF, v)) return std::nullopt;
      r.loopEnd = static_cast<long>(v);
      if (*r.loopStart >= *r.loopEnd) return fail("its loop ends before it starts");
    }
    // Leaves the optional empty when no level gives the value, which keeps "not given" apart from
    // a given 0. Sustain goes through it as well, as a level from 0 to 1.
    const auto time = [&](const char* name, std::optional<double>& into, double most) {
      const std::string* text = find(name);
      if (text == nullptr) return true;
      if (!number(name, *text, 0, most, v)) return false;
      into = v;
      return true;
    };
    if (!time("attack", r.attack, 100) || !time("decay", r.decay, 100) || !time("release", r.release, 100) ||
        !time("sustain", r.sustain, 1)) {
      return std::nullopt;
    }
    return r;
  }

 private:
  // Returns nullopt so that make can record the error and leave in one statement; the helpers that
  // return bool call it for the message and return false themselves.
  std::nullopt_t fail(const std::string& why) {
    error_ = where_ + ": " + why;
    return std::nullopt;
  }

  bool number(const std::string& name, const std::string& text, double least, double most, double& into) {
    const std::string t = text;
    char* end = nullptr;
    const double v = std::strtod(t.c_str(), &end);
    // The number must fill the whole text, so "12abc" is refused. NaN has to be caught here,
    // because both range comparisons below are false for it and would let it pass.
    if (t.empty() || end != t.c_str() + t.size() || !std::isfinite(v)) {
      fail(name + "=\"" + text + "\" is no number");
      return false;
    }
    if (v < least || v > most) {
      fail(name + "=\"" + text + "\" lies outside " + std::to_string(static_cast<long>(least)) + " to " +
           std::to_string(static_cast<long>(most)));
      return false;
    }
    into = v;
    return true;
  }

  // The value is already stored when the fraction is found, so the target may be used only after a
  // true return.
  bool whole(const std::string& name, const std::string& text, double least, double most, double& into) {
    if (!number(name, text, least, most, into)) return false;
    if (into != std::floor(into)) {
      fail(name + "=\"" + text + "\" is no whole number");
      return false;
    }
    return true;
  }

  // A volume in decibels ("-6dB") or linear (0.5).
  bool volume(const std::string& text, double& decibels) {
    std::string t = text;
    // A bare "dB" is too short to count as a suffix with a number before it; it goes on to the
    // linear branch and is refused there as no number.
    const bool inDecibels = t.size() > 2 && (t.compare(t.size() - 2, 2, "dB") == 0 || t.compare(t.size() - 2, 2, "db") == 0);
    if (inDecibels) {
      t.resize(t.size() - 2);
      return number("volume", t, -144, 48, decibels);
    }
    double linear = 0;
    if (!number("volume", t, 0, 16, linear)) return false;
    // Zero is within the linear range but has no finite logarithm, so it is refused before the
    // conversion.
    if (linear <= 0) {
      fail("volume=\"" + text + "\" is silence");
      return false;
    }
    decibels = 20 * decimalLog(linear);
    return true;
  }

  const std::string& file_;
  std::string& error_;
  std::string where_;
};

// A low-pass filter of a group, or of the whole preset, as its <effect> gives it.
struct Lowpass {
  double hertz = 0;
  std::string where;
};

// The filter an <effect> makes, none for an effect that is no filter (a reverb, a gain: noted as
// ignored), or the error of a filter a program has not or a frequency that is no number.
std::optional<Lowpass> lowpassOf(const Tag& tag, const std::string& file, std::string& error,
                                 const std::function<void(const std::string&)>& ignore) {
  const std::string where = file + ":" + std::to_string(tag.line);
  const auto type = tag.attributes.find("type");
  const std::string kind = type == tag.attributes.end() ? std::string() : type->second;
  static const std::set<std::string> kFilters = {"highpass", "highpass_1pl", "highpass_4pl", "bandpass", "notch", "peak", "allpass"};
  // Tests for a prefix, so every type that begins with "lowpass" is taken, and differences between
  // such types are not kept.
  if (kind.rfind("lowpass", 0) != 0) {
    if (kFilters.count(kind) != 0) error = where + ": effect type=\"" + kind + "\": a program filters with a low-pass only";
    else ignore("<effect type=\"" + kind + "\">");
    // Nothing is returned both for an ignored effect and for a refused one; the caller tells them
    // apart by the error string.
    return std::nullopt;
  }
  for (const auto& [attribute, value] : tag.attributes) {
    if (attribute != "type" && attribute != "frequency") ignore(attribute);
  }
  const auto frequency = tag.attributes.find("frequency");
  if (frequency == tag.attributes.end()) {
    error = where + ": a lowpass effect without its frequency";
    return std::nullopt;
  }
  const std::string& t = frequency->second;
  char* end = nullptr;
  const double hertz = std::strtod(t.c_str(), &end);
  if (t.empty() || end != t.c_str() + t.size() || !std::isfinite(hertz) || hertz < 1 || hertz > 100000) {
    error = where + ": frequency=\"" + t + "\" is no cutoff from 1 to 100000 Hz";
    return std::nullopt;
  }
  return Lowpass{hertz, where};
}

}  // namespace

// On failure the result may still hold the zones made before it, so a caller has to look at the
// error first.
InstrumentText readDspreset(const std::string& name, const std::string& text) {
  InstrumentText result;
  XmlReader xml(text, name, result.error);
  std::vector<std::string> open;  // the names of the elements the reader is within
  Attributes groups, group;
  bool sawRoot = false;
  std::set<std::string> ignored;
  // The set keeps each name from being listed twice, while the result keeps the order in which the
  // names were first met.
  const auto note = [&](const Attributes& a) {
    for (const auto& [key, value] : a) {
      if (knownAttributes().count(key) == 0 && ignored.insert(key).second) result.ignored.push_back(key);
    }
  };
  const auto ignore = [&](const std::string& what) {
    if (ignored.insert(what).second) result.ignored.push_back(what);
  };
  ZoneMaker maker(name, result.error);
  // The filters of the group being read and of the whole preset; the zones of the group from
  // groupFirst on, which its filter reaches wherever in the group it is written.
  std::optional<Lowpass> groupFilter, presetFilter;
  // An index and not a pointer, because the vector of zones may move its elements as it grows.
  std::size_t groupFirst = 0;
  // Sets the filter of one scope and returns false when reading must stop. An effect that was
  // merely ignored leaves the scope's filter alone and reading goes on.
  const auto filter = [&](std::optional<Lowpass>& into, const Tag& effect) {
    std::optional<Lowpass> made = lowpassOf(effect, name, result.error, ignore);
    if (!result.error.empty()) return false;
    if (made && into) {
      result.error = made->where + ": a second lowpass after that of " + into->where + ", and a program filters a zone once";
      return false;
    }
    if (made) into = made;
    return true;
  };
  Tag tag;
  while (xml.next(tag)) {
    if (tag.closing) {
      if (open.empty() || open.back() != tag.name) {
        result.error = name + ":" + std::to_string(tag.line) + ": </" + tag.name + "> closes no open <" + tag.name + ">";
        return result;
      }
      // The group itself is still on the stack here, hence a depth of 3 where its start tag was
      // met at 2. With 5 zones before the group and 3 made in it, zones 5 to 7 get the cutoff.
      if (open.size() == 3 && tag.name == "group" && open[1] == "groups" && groupFilter) {
        for (std::size_t i = groupFirst; i < result.regions.size(); ++i) result.regions[i].cutoff = groupFilter->hertz;
      }
      open.pop_back();
      continue;
    }
    const std::string parent = open.empty() ? std::string() : open.back();
    if (open.empty() && tag.name != "DecentSampler") {
      result.error = name + ":" + std::to_string(tag.line) + ": <" + tag.name + "> where <DecentSampler> should begin";
      return result;
    }
    sawRoot = true;
    // The depth counts the elements around this tag, before it is pushed: groups at 1, group at 2,
    // sample at 3. Elements of the same name elsewhere are passed over without effect.
    const bool inGroups = open.size() == 1 && tag.name == "groups";
    const bool inGroup = open.size() == 2 && parent == "groups" && tag.name == "group";
    const bool isSample = open.size() == 3 && parent == "group" && tag.name == "sample";
    if (inGroups) {
      groups = tag.attributes;
      note(groups);
    } else if (inGroup) {
      group = tag.attributes;
      note(group);
      // Each group starts without a filter, so a second lowpass is an error only within the same
      // group.
      groupFilter.reset();
      groupFirst = result.regions.size();
    } else if (tag.name == "effect" && open.size() == 4 && parent == "effects" && open[2] == "group" && open[1] == "groups") {
      if (!filter(groupFilter, tag)) return result;
    } else if (tag.name == "effect" && open.size() == 2 && parent == "effects") {
      if (!filter(presetFilter, tag)) return result;
    } else if (isSample) {
      note(tag.attributes);
      const auto enabled = group.find("enabled");
      // The samples of a disabled group make no zones and their values are not checked, but their
      // unknown attributes are still listed.
      if (enabled == group.end() || enabled->second != "false") {
        std::optional<InstrumentZone> region = maker.make({&groups, &group, &tag.attributes}, tag.line);
        if (!region) return result;
        if (const auto label = group.find("name"); label != group.end()) region->label = label->second;
        result.regions.push_back(std::move(*region));
      }
    }
    // A self-closed element gets no end tag, so pushing it would leave it open for good and spoil
    // the depth of all that follows.
    if (!tag.selfClosed) {
      if (open.size() >= static_cast<std::size_t>(kDeepest)) {
        result.error = name + ":" + std::to_string(tag.line) + ": elements nested more than " + std::to_string(kDeepest) + " deep";
        return result;
      }
      open.push_back(tag.name);
    }
  }
  // The loop ends the same way at the end of the text and at a malformed tag; an error of the
  // reader must not be overwritten by the checks below.
  if (!result.error.empty()) return result;
  // The preset's filter is applied only after all zones are read, since its effects may stand
  // before or after the groups. A zone that already has its group's cutoff makes this an error.
  if (presetFilter) {
    for (InstrumentZone& r : result.regions) {
      if (r.cutoff) {
        result.error = r.where + ": filtered by its group's lowpass and by that of " + presetFilter->where +
                       ", and a program filters a zone once";
        return result;
      }
      r.cutoff = presetFilter->hertz;
    }
  }
  if (!sawRoot) {
    result.error = name + ": holds no <DecentSampler> element";
  } else if (!open.empty()) {
    // Names the innermost element still open, at the line where the text ended.
    result.error = name + ":" + std::to_string(xml.line()) + ": <" + open.back() + "> is never closed";
  }
  return result;
}

}  // namespace tovix
