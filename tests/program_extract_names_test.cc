// The instruments --extract writes, read as a player reads them: an SFZ value runs up to the
// next `name=` after a blank, a `<` or a `//`, and loses its outer blanks; a Decent Sampler
// preset is XML. Names of the disk hold any byte, so whatever a program or sample is called,
// each file must parse into the headers and opcodes written, name samples that are in the
// folder, and be well-formed XML in printable ASCII.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "support/captured_run.h"
#include "support/temp_dir.h"

namespace tovix {
namespace {

using testing::TempDir;
using Bytes = std::vector<std::uint8_t>;

std::string text(const std::string& path) {
  const Bytes bytes = testing::readFile(path);
  return {bytes.begin(), bytes.end()};
}

struct SfzHeader {
  std::string name;
  std::vector<std::pair<std::string, std::string>> opcodes;
};

bool opcodeChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_'; }

// Whether an opcode `name=` starts at `at`, after a blank.
bool opcodeStarts(const std::string& line, std::size_t at) {
  std::size_t end = at;
  while (end < line.size() && opcodeChar(line[end])) ++end;
  return end > at && end < line.size() && line[end] == '=';
}

std::string trimmed(const std::string& s) {
  const std::size_t first = s.find_first_not_of(" \t");
  if (first == std::string::npos) return "";
  return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

// The headers of an SFZ text with their opcodes, as a player splits them; an opcode that has
// no name before its '=' is "?".
std::vector<SfzHeader> playerHeaders(const std::string& sfz) {
  std::vector<SfzHeader> headers{{"", {}}};
  std::size_t start = 0;
  while (start <= sfz.size()) {
    std::size_t eol = sfz.find('\n', start);
    if (eol == std::string::npos) eol = sfz.size();
    std::string line = sfz.substr(start, eol - start);
    start = eol + 1;
    if (const std::size_t comment = line.find("//"); comment != std::string::npos) line.erase(comment);
    std::size_t at = 0;
    while (at < line.size()) {
      if (line[at] == ' ' || line[at] == '\t' || line[at] == '\r') {
        ++at;
      } else if (line[at] == '<') {
        const std::size_t close = line.find('>', at);
        headers.push_back({line.substr(at + 1, close == std::string::npos ? std::string::npos : close - at - 1), {}});
        at = close == std::string::npos ? line.size() : close + 1;
      } else {
        std::size_t eq = at;
        while (eq < line.size() && opcodeChar(line[eq])) ++eq;
        const std::string name = eq < line.size() && line[eq] == '=' && eq > at ? line.substr(at, eq - at) : "?";
        std::size_t end = eq + 1;
        while (end < line.size() && line[end] != '<' &&
               !((line[end - 1] == ' ' || line[end - 1] == '\t') && opcodeStarts(line, end))) {
          ++end;
        }
        headers.back().opcodes.emplace_back(name, trimmed(line.substr(std::min(eq + 1, line.size()), end - eq - 1)));
        at = end;
      }
    }
  }
  return headers;
}

// Whether `xml` is well-formed, as far as these files go: printable ASCII lines, one root,
// every element closed in order, each attribute once, quoted, with no '<' and '&' only as one
// of the five entities; `paths` gets each `path` attribute as the XML gives it.
bool wellFormed(const std::string& xml, std::vector<std::string>& paths, std::string& why) {
  for (const char c : xml) {
    if (c != '\n' && (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E)) {
      why = "a byte outside printable ASCII";
      return false;
    }
  }
  const auto entity = [&](std::size_t at, std::string& out) {
    for (const auto& [name, c] : {std::pair{"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}}) {
      if (xml.compare(at, std::string(name).size(), name) == 0) {
        out.push_back(c);
        return std::string(name).size();
      }
    }
    return std::size_t{0};
  };
  std::vector<std::string> open;
  int roots = 0;
  std::size_t at = 0;
  const auto name = [&] {
    const std::size_t from = at;
    while (at < xml.size() && (opcodeChar(xml[at]) || xml[at] == '-')) ++at;
    return xml.substr(from, at - from);
  };
  while (at < xml.size()) {
    if (xml[at] != '<') {
      std::string ignored;
      if (xml[at] == '&') {
        const std::size_t n = entity(at, ignored);
        if (n == 0) return why = "a bare '&'", false;
        at += n;
      } else {
        ++at;
      }
      continue;
    }
    if (xml.compare(at, 2, "<?") == 0) {
      at = xml.find("?>", at);
      if (at == std::string::npos) return why = "an unclosed declaration", false;
      at += 2;
      continue;
    }
    if (xml.compare(at, 4, "<!--") == 0) {
      const std::size_t end = xml.find("-->", at + 4);
      if (end == std::string::npos || xml.substr(at + 4, end - at - 4).find("--") != std::string::npos) {
        return why = "a comment holding --", false;
      }
      at = end + 3;
      continue;
    }
    if (xml.compare(at, 2, "</") == 0) {
      at += 2;
      const std::string closed = name();
      if (open.empty() || open.back() != closed || at >= xml.size() || xml[at] != '>') {
        return why = "</" + closed + "> closes no open element", false;
      }
      open.pop_back();
      ++at;
      continue;
    }
    ++at;
    const std::string element = name();
    if (element.empty()) return why = "a '<' that starts no element", false;
    if (open.empty() && ++roots > 1) return why = "a second root", false;
    std::set<std::string> attributes;
    for (;;) {
      while (at < xml.size() && (xml[at] == ' ' || xml[at] == '\n')) ++at;
      if (xml.compare(at, 2, "/>") == 0) {
        at += 2;
        break;
      }
      if (at < xml.size() && xml[at] == '>') {
        open.push_back(element);
        ++at;
        break;
      }
      const std::string attribute = name();
      if (attribute.empty() || !attributes.insert(attribute).second) return why = "a bad attribute in <" + element, false;
      if (xml.compare(at, 2, "=\"") != 0) return why = attribute + " is not quoted", false;
      at += 2;
      std::string value;
      while (at < xml.size() && xml[at] != '"') {
        if (xml[at] == '<') return why = "a '<' in " + attribute, false;
        if (xml[at] == '&') {
          const std::size_t n = entity(at, value);
          if (n == 0) return why = "a bare '&' in " + attribute, false;
          at += n;
        } else {
          value.push_back(xml[at++]);
        }
      }
      if (at >= xml.size()) return why = attribute + " runs to the end", false;
      ++at;
      if (attribute == "path") paths.push_back(value);
    }
  }
  if (!open.empty()) return why = "<" + open.back() + "> left open", false;
  return roots == 1 || (why = "no root", false);
}

bool isSampleInFolder(const std::string& folder, const std::string& file) {
  const std::filesystem::path path(file);
  if (file.empty() || path.is_absolute()) return false;
  for (const auto& part : path) {
    if (part == "..") return false;
  }
  return std::filesystem::is_regular_file(std::filesystem::path(folder) / path);
}

const std::set<std::string> kRegionOpcodes = {
    "lokey", "hikey", "lovel", "hivel", "pitch_keycenter", "transpose", "tune", "pitch_keytrack", "volume", "pan",
    "width", "position", "loop_mode", "loop_start", "loop_end", "ampeg_attack", "ampeg_decay", "ampeg_sustain",
    "ampeg_release", "fil_type", "cutoff", "sample"};

// Bytes written over the image: a name in a directory record, a program or a zone.
struct Patch {
  long at;
  std::string bytes;
};

constexpr long kS900Program = 9 * 1024;  // TWOKEYS9: 38 bytes, then keygroups of 70
constexpr long kS900Keygroup1 = kS900Program + 38;
constexpr long kS900Keygroup2 = kS900Keygroup1 + 70;
constexpr long kS900Soft = 24, kS900Loud = 46;
constexpr long kS1000Program = 12 * 1024;  // TWOKEYS, its name at 3 in Akai codes

TEST(ProgramExtractNames, ProgramsAndSamplesOfAnyNameGiveFilesThatPlayersRead) {
  struct Case {
    const char* what;
    const char* image;
    const char* program;
    std::vector<Patch> patches;
  };
  const Case cases[] = {
      {"an S900 program named in XML's own characters, a control byte and a byte of no character set",
       "s900_floppy_program", "TWOKEYS9", {{kS900Program, "A&\"<x>\x01\xE9'/"}}},
      {"S900 samples whose names hold an opcode and begin with a blank",
       "s900_floppy_program", "TWOKEYS9",
       {{0, "X hikey=0 "}, {kS900Keygroup1 + kS900Soft, "X hikey=0 "}, {kS900Keygroup1 + kS900Loud, "X hikey=0 "},
        {24, " RAMP     "}, {kS900Keygroup2 + kS900Soft, " RAMP     "}}},
      // Akai codes from 41 up stand for the ASCII characters of their value.
      {"an S1000 program whose name reads as an opcode naming a file outside the folder",
       "s1000_floppy_program", "TWOKEYS", {{kS1000Program + 3, "\x22\x0Asample=/\x0F\x0A"}}},
      {"an S1000 program whose name reads as a header", "s1000_floppy_program", "TWOKEYS",
       {{kS1000Program + 3, "\x0B<region>\x0A\x0A\x0A"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    Bytes image = testing::readFile(std::string(TOVIX_TEST_IMAGES) + "/" + c.image + ".img");
    for (const Patch& p : c.patches) std::copy(p.bytes.begin(), p.bytes.end(), image.begin() + p.at);
    testing::writeFile(dir.file("disk.img"), image);
    const std::string out = dir.file("out");
    testing::RunSetting setting;
    setting.folder = dir.path().string();
    const testing::CapturedRun run = testing::runTool({"-i", dir.file("disk.img"), "--extract", out}, setting);
    ASSERT_EQ(run.exit, 0) << run.out << run.err;

    const std::vector<SfzHeader> headers = playerHeaders(text(out + "/" + c.program + ".sfz"));
    std::vector<std::string> names;
    for (const SfzHeader& h : headers) names.push_back(h.name);
    EXPECT_EQ(names, (std::vector<std::string>{"", "group", "region", "region"}));
    for (const SfzHeader& h : headers) {
      for (const auto& [opcode, value] : h.opcodes) {
        if (h.name == "group") {
          EXPECT_EQ(opcode, "group_label") << value;
        } else {
          EXPECT_EQ(kRegionOpcodes.count(opcode), 1u) << "<" << h.name << "> " << opcode << "=" << value;
        }
        if (opcode == "sample") {
          EXPECT_TRUE(isSampleInFolder(out, value)) << value;
        }
      }
    }

    std::vector<std::string> paths;
    std::string why;
    EXPECT_TRUE(wellFormed(text(out + "/" + c.program + ".dspreset"), paths, why)) << why;
    EXPECT_EQ(paths.size(), 2u);
    for (const std::string& path : paths) EXPECT_TRUE(isSampleInFolder(out, path)) << path;
  }
}

}  // namespace
}  // namespace tovix
