// Every option the command line's parser knows, found in its own source as the literals it
// compares arguments with, is told of in --help, in the manual page and in the bash completion
// (the DOS form's slashes aside, which the completion offers as words of their own).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "shell/usage.h"

namespace tovix {
namespace {

std::string source(const std::string& path) {
  std::ifstream in(std::string(TOVIX_SOURCE_DIR) + "/" + path, std::ios::binary);
  EXPECT_TRUE(in.good()) << path;
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// "--name" and "-x" as whole string literals of the parser's code.
std::set<std::string> parsedOptions() {
  std::set<std::string> options;
  const std::regex literal("\"(--?[a-z][a-z-]*)=?\"");
  for (const char* file : {"src/shell/command_line.cc", "src/shell/sample_options.cc"}) {
    // The code alone: a comment may quote an option's form ("--name=VALUE").
    std::string text;
    std::istringstream lines(source(file));
    for (std::string line; std::getline(lines, line);) text += line.substr(0, line.find("//")) + "\n";
    for (auto it = std::sregex_iterator(text.begin(), text.end(), literal); it != std::sregex_iterator(); ++it) {
      options.insert((*it)[1].str());
    }
  }
  return options;
}

// Whether `text` names `option` as a word of its own (not the front of a longer option).
bool names(const std::string& text, const std::string& option) {
  for (std::size_t at = text.find(option); at != std::string::npos; at = text.find(option, at + 1)) {
    const std::size_t end = at + option.size();
    const bool before = at == 0 || !(std::isalnum(static_cast<unsigned char>(text[at - 1])) || text[at - 1] == '-');
    const bool after = end == text.size() || !(std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '-');
    if (before && after) return true;
  }
  return false;
}

// The manual page writes a dash as \- before an option's letters.
std::string unescaped(std::string text) {
  for (std::size_t at = text.find("\\-"); at != std::string::npos; at = text.find("\\-", at)) text.erase(at, 1);
  return text;
}

TEST(Help, EveryOptionOfTheParserIsInTheHelpTheManualPageAndTheCompletion) {
  const std::set<std::string> options = parsedOptions();
  // The parser's options are found at all: the test reads what it should.
  for (const char* known : {"--copy-to", "--to-volume", "--loop", "-i"}) EXPECT_EQ(options.count(known), 1u) << known;
  const std::string help = helpScreen();
  const std::string manual = unescaped(source("docs/tovix.1"));
  const std::string completion = source("completion/tovix.bash");
  for (const std::string& option : options) {
    SCOPED_TRACE(option);
    EXPECT_TRUE(names(help, option)) << "--help";
    EXPECT_TRUE(names(manual, option)) << "docs/tovix.1";
    EXPECT_TRUE(names(completion, option)) << "completion/tovix.bash";
  }
  for (const char* dos : {"/L", "/W", "/R", "/F", "/?"}) {
    EXPECT_NE(help.find(dos), std::string::npos) << dos;
    EXPECT_NE(manual.find(dos), std::string::npos) << dos;
  }
}

// The list goes below the usage screen, which it leaves as /? shows it; one line an option.
TEST(Help, TheListFollowsTheUsageScreenOneLineEach) {
  const std::string help = helpScreen();
  ASSERT_EQ(help.rfind(usageScreen(), 0), 0u);
  const std::string list = help.substr(usageScreen().size());
  for (const std::string& option : parsedOptions()) {
    if (option == "--") continue;
    std::size_t lines = 0;
    for (std::size_t at = 0; at < list.size();) {
      const std::size_t end = list.find('\n', at);
      const std::string line = list.substr(at, end - at);
      const std::size_t first = line.find_first_not_of(' ');
      if (first != std::string::npos && (line.compare(first, option.size() + 1, option + " ") == 0 ||
                                         line.compare(first, option.size() + 1, option + ",") == 0 ||
                                         line.find(", " + option + " ") == first + 2)) {
        ++lines;
      }
      at = end == std::string::npos ? list.size() : end + 1;
    }
    EXPECT_EQ(lines, 1u) << option;
  }
}

// What a shell command writes on its standard output, its standard error with it.
std::string outputOf(const std::string& command) {
  std::string out;
  std::FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return "cannot start: " + command;
  char buffer[4096];
  for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, got);
  ::pclose(pipe);
  return out;
}

// The manual page sets without a warning of groff's, and the completion loads into bash and
// offers each option's words.
TEST(Help, TheManualPageSetsCleanAndTheCompletionLoads) {
  const std::string dir = TOVIX_SOURCE_DIR;
  EXPECT_EQ(outputOf("groff -man -Tutf8 -ww -z '" + dir + "/docs/tovix.1'"), "");
  struct Completed {
    const char* words;  // the command line, the word being completed last
    const char* offered;
  };
  const Completed cases[] = {
      {"tovix --co", "--convert --copy-to"},
      {"tovix --to", "--to-volume"},
      {"tovix --density ''", "dd hd"},
      {"tovix --format s", "s900 s1000 s3000"},
      {"tovix --channel ''", "left right mix"},
      {"tovix /F", "/F /F9 /F1"},
  };
  for (const Completed& c : cases) {
    SCOPED_TRACE(c.words);
    const std::string script = "source '" + dir + "/completion/tovix.bash' && COMP_WORDS=(" + c.words +
                               ") && COMP_CWORD=$((${#COMP_WORDS[@]} - 1)) && _tovix; echo \"${COMPREPLY[*]}\"";
    ::setenv("TOVIX_COMPLETION_TRY", script.c_str(), 1);
    EXPECT_EQ(outputOf("bash --norc --noprofile -c \"$TOVIX_COMPLETION_TRY\""), std::string(c.offered) + "\n");
  }
}

}  // namespace
}  // namespace tovix
