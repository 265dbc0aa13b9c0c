// Texts as JSON strings: what goes as it is (in runs, whatever stands around it), what is
// escaped, and the bytes that are no UTF-8, each of which becomes U+FFFD.
#include <gtest/gtest.h>

#include <string>

#include "shell/json_output.h"

namespace tovix {
namespace {

struct Case {
  std::string text;
  std::string json;
};

TEST(JsonString, EscapesWhatMustBeAndKeepsTheRest) {
  const std::string fffd = "\xEF\xBF\xBD";
  const Case cases[] = {
      {"", "\"\""},
      {"KICK 01.wav", "\"KICK 01.wav\""},
      {"say \"hi\"", "\"say \\\"hi\\\"\""},
      {"a\\b", "\"a\\\\b\""},
      {"\n\r\t", "\"\\n\\r\\t\""},
      {std::string("\x01x\x1F", 3), "\"\\u0001x\\u001F\""},
      {std::string("\0", 1), "\"\\u0000\""},
      {"del\x7F", "\"del\\u007F\""},
      {"caf\xC3\xA9 \xE2\x96\xA0 \xF0\x9F\x8E\xB5!", "\"caf\xC3\xA9 \xE2\x96\xA0 \xF0\x9F\x8E\xB5!\""},
      // A lead byte without its tail, a tail without its lead, overlong forms, a surrogate and a
      // code point past U+10FFFF: each byte on its own.
      {"x\xC3", "\"x" + fffd + "\""},
      {"\xA9z", "\"" + fffd + "z\""},
      {"\xC0\x80", "\"" + fffd + fffd + "\""},
      {"\xE0\x80\x80", "\"" + fffd + fffd + fffd + "\""},
      {"\xED\xA0\x80", "\"" + fffd + fffd + fffd + "\""},
      {"\xF4\x90\x80\x80", "\"" + fffd + fffd + fffd + fffd + "\""},
      {"\xC3\xA9\xC3", "\"\xC3\xA9" + fffd + "\""},
      {"ab\"\n\xFF" "cd", "\"ab\\\"\\n" + fffd + "cd\""},
  };
  for (const Case& c : cases) EXPECT_EQ(jsonString(c.text), c.json) << c.text;
}

}  // namespace
}  // namespace tovix
