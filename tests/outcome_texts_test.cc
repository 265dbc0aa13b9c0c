// Every outcome code has its say in each form of a run: a log line, a screen text, and a JSON
// code and message, with the success or failure docs/json.md gives it. A code added without its
// row in the tables does not build; one whose row says nothing, or says another code's words,
// fails here.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "shell/json_output.h"
#include "shell/texts.h"
#include "support/captured_report.h"
#include "support/json_value.h"

namespace tovix {
namespace {

using testing::CapturedReport;
using testing::JsonValue;

// The JSON form: the members of the document, by key.
class JsonReport : public Output {
 public:
  bool logForm() const override { return false; }
  bool jsonForm() const override { return true; }
  void screen(std::string_view text) override { leaked += text; }
  void always(std::string_view text) override { leaked += text; }
  void log(std::string_view text) override { leaked += text; }
  void json(std::string_view key, std::string_view value) override { members[std::string(key)] = value; }

  std::map<std::string, std::string> members;
  std::string leaked;  // text outside the document, which the JSON form never has
};

// The codes that say nothing of their own: a job with nothing to say, and a check whose lines
// are the problems it found.
bool saysNothingItself(OutcomeCode code) { return code == OutcomeCode::Done || code == OutcomeCode::Inconsistent; }

// An outcome of the code with every field set, so that whatever a text takes is there.
Outcome outcomeOf(OutcomeCode code) {
  Outcome outcome{code, status::kSectorNotFound, "kick.wav", 4242};
  outcome.other = 3;
  return outcome;
}

// What each form of a run shows of one outcome.
struct Shown {
  std::string screen;     // standard output of the screen form
  std::string logLine;    // the log of the log form
  std::string logOutput;  // standard output of the log form
  JsonValue json;         // the outcome member of the JSON form
};

Shown show(OutcomeCode code) {
  Shown shown;
  CapturedReport screen(false);
  showOutcome(outcomeOf(code), screen);
  shown.screen = screen.out;
  EXPECT_EQ(screen.logText, "");

  CapturedReport log(true);
  showOutcome(outcomeOf(code), log);
  shown.logLine = log.logText;
  shown.logOutput = log.out;

  JsonReport json;
  showOutcome(outcomeOf(code), json);
  EXPECT_EQ(json.leaked, "");
  EXPECT_EQ(json.members.size(), 1u);
  std::string error;
  const auto value = testing::parseJson(json.members["outcome"], error);
  EXPECT_TRUE(value.has_value()) << error;
  if (value) shown.json = *value;
  return shown;
}

std::string codeText(const Shown& shown, const char* key) {
  const JsonValue* member = shown.json.find(key);
  return member != nullptr && member->type == JsonValue::Type::String ? member->text : std::string();
}

// The table of codes in docs/json.md: each code and whether it is a success.
std::map<std::string, bool> documentedCodes() {
  std::ifstream doc(std::string(TOVIX_TEST_DATA) + "/../../docs/json.md");
  EXPECT_TRUE(doc.good()) << "docs/json.md";
  std::map<std::string, bool> codes;
  std::string line;
  bool inTable = false;
  while (std::getline(doc, line)) {
    if (line.starts_with("| code | success |")) {
      inTable = true;
      continue;
    }
    if (!inTable) continue;
    if (!line.starts_with("|")) break;
    // | `name` | yes | ...
    const std::size_t open = line.find('`');
    const std::size_t close = line.find('`', open + 1);
    if (open == std::string::npos || close == std::string::npos) continue;
    const std::string name = line.substr(open + 1, close - open - 1);
    const std::size_t bar = line.find('|', close);
    std::istringstream rest(line.substr(bar + 1));
    std::string success;
    rest >> success;
    const bool yes = success == "yes";
    EXPECT_TRUE(yes || success == "no") << line;
    if (codes.contains(name)) {
      EXPECT_EQ(codes[name], yes) << "docs/json.md gives " << name << " twice, apart";
    }
    codes[name] = yes;
  }
  EXPECT_FALSE(codes.empty()) << "no table of codes in docs/json.md";
  return codes;
}

TEST(OutcomeTexts, EveryCodeSaysItselfInEachFormWithItsSuccess) {
  const std::map<std::string, bool> documented = documentedCodes();
  std::set<std::string> names;
  for (std::size_t i = 0; i < kOutcomeCodes; ++i) {
    const auto code = static_cast<OutcomeCode>(i);
    const std::string name = outcomeCodeName(code);
    SCOPED_TRACE(name);
    const Shown shown = show(code);

    EXPECT_FALSE(name.empty());
    EXPECT_TRUE(std::all_of(name.begin(), name.end(), [](char c) { return std::islower(c) != 0 || c == '_'; }));
    EXPECT_TRUE(names.insert(name).second) << "two codes have one name";
    EXPECT_EQ(codeText(shown, "code"), name);
    EXPECT_EQ(codeText(shown, "message"), outcomeMessage(outcomeOf(code)));
    const JsonValue* success = shown.json.find("success");
    ASSERT_NE(success, nullptr);
    EXPECT_EQ(success->boolean, succeeded(outcomeOf(code)));
    const auto doc = documented.find(name);
    if (doc == documented.end()) {
      ADD_FAILURE() << "docs/json.md does not list the code";
    } else {
      EXPECT_EQ(succeeded(outcomeOf(code)), doc->second) << "docs/json.md gives another success";
    }

    // Every placeholder filled.
    for (const std::string* text : {&shown.screen, &shown.logLine, &shown.logOutput}) {
      EXPECT_EQ(text->find('%'), std::string::npos) << *text;
    }
    if (saysNothingItself(code)) {
      EXPECT_EQ(shown.screen, "");
      EXPECT_EQ(shown.logLine, "");
      continue;
    }
    EXPECT_TRUE(shown.logLine.starts_with("** ") && shown.logLine.ends_with(" **\n")) << shown.logLine;
    EXPECT_NE(shown.screen.find_first_not_of('\n'), std::string::npos) << "a blank screen text";
    EXPECT_TRUE(shown.screen.ends_with('\n')) << shown.screen;
    EXPECT_FALSE(codeText(shown, "message").empty());
  }
  EXPECT_EQ(names.size(), kOutcomeCodes);
}

// A failure never wears the words of a success: its log line is none that a success writes
// (a front end tells them by it), and its screen text says no "Finished!". (A screen text may be
// a success's, as the counts of an --extract that failed in part are.)
TEST(OutcomeTexts, NoFailureSaysWhatASuccessSays) {
  std::set<std::string> successLines;
  for (std::size_t i = 0; i < kOutcomeCodes; ++i) {
    const auto code = static_cast<OutcomeCode>(i);
    if (succeeded(outcomeOf(code)) && !saysNothingItself(code)) successLines.insert(show(code).logLine);
  }
  EXPECT_TRUE(successLines.contains("** File Copied **\n"));
  for (std::size_t i = 0; i < kOutcomeCodes; ++i) {
    const auto code = static_cast<OutcomeCode>(i);
    if (succeeded(outcomeOf(code)) || saysNothingItself(code)) continue;
    SCOPED_TRACE(outcomeCodeName(code));
    const Shown shown = show(code);
    EXPECT_FALSE(successLines.contains(shown.logLine)) << shown.logLine;
    EXPECT_EQ(shown.screen.find("Finished"), std::string::npos) << shown.screen;
    EXPECT_EQ(shown.logOutput.find("Finished"), std::string::npos) << shown.logOutput;
  }
}

}  // namespace
}  // namespace tovix
