// The 41 characters of S1000 and S3000 names: both directions, the values outside the set,
// and what a name typed on the PC becomes on the disk.
#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "volume/akai_chars.h"

namespace tovix {
namespace {

TEST(AkaiChars, EveryCodeAndBack) {
  const std::string set = "0123456789 ABCDEFGHIJKLMNOPQRSTUVWXYZ#+-.";
  ASSERT_EQ(set.size(), 41u);
  for (int code = 0; code < 41; ++code) {
    const int ascii = static_cast<unsigned char>(set[static_cast<std::size_t>(code)]);
    EXPECT_EQ(akaiToAscii(code), ascii) << "code " << code;
    EXPECT_EQ(asciiToAkai(ascii), code) << "character " << set[static_cast<std::size_t>(code)];
  }
}

TEST(AkaiChars, CodesOutsideTheSetComeBackUnchanged) {
  struct Case {
    int code;
    int ascii;
  };
  // Bytes that are already ASCII pass unless they fall into 11-36: a space read as a code is
  // 'V', a '#' is 'Y'.
  const Case cases[] = {
      {41, 41}, {'+', '+'}, {'-', '-'}, {'.', '.'}, {'0', '0'}, {'9', '9'}, {'A', 'A'},
      {'Z', 'Z'}, {0x7F, 0x7F}, {255, 255}, {-1, -1}, {-200, -200}, {300, 300},
      {' ', 'V'}, {'#', 'Y'}, {11, 'A'}, {36, 'Z'},
  };
  for (const Case& c : cases) EXPECT_EQ(akaiToAscii(c.code), c.ascii) << "code " << c.code;
}

TEST(AkaiChars, CharactersOutsideTheSetBecomeTheSpace) {
  struct Case {
    int ascii;
    int code;
  };
  const Case cases[] = {
      {0, 10},    {' ', 10},  {'/', 10},  {'_', 10},  {'!', 10},  {'\t', 10}, {'*', 10},
      {'@', 10},  {'[', 10},  {'`', 10},  {'{', 10},  {0x7F, 10}, {0x80, 10}, {0xE9, 10},
      {255, 10},  {-1, 10},   {-23, 10},  {'a', 11},  {'z', 36},  {'Z', 36},  {'m', 23},
  };
  for (const Case& c : cases) EXPECT_EQ(asciiToAkai(c.ascii), c.code) << "character " << c.ascii;
}

// What formatting writes as an S900 label: a character's way there and back.
TEST(AkaiChars, NormalisingATypedName) {
  const std::string typed = "Kick#2 a.b!";
  std::string normal;
  for (const char c : typed) {
    normal += static_cast<char>(akaiToAscii(asciiToAkai(static_cast<unsigned char>(c))));
  }
  EXPECT_EQ(normal, "KICK#2 A.B ");
}

// Names a person types: the letters of Latin-1 and Latin Extended-A, in UTF-8 or as Latin-1
// bytes, become their nearest ASCII letters; what has none stays byte for byte.
TEST(AkaiChars, LettersWithAccentsFoldToAscii) {
  struct Case {
    std::string typed;
    std::string folded;
  };
  const Case cases[] = {
      {"KICK #2.a", "KICK #2.a"},
      {"Ärger", "Arger"},
      {"crème brûlée", "creme brulee"},
      {"ÀÉÎÕÜÇÑÝ", "AEIOUCNY"},
      {"Straße", "Strasse"},
      {"ÆØÅ æøå", "AEOA aeoa"},
      {"ÐÞ ðþ ÿ", "DTH dth y"},
      {"Œuvre œ", "OEuvre oe"},
      {"Łódź", "Lodz"},
      {"ĲĳİıĸŉſŸŽ", "IJijIikns" "YZ"},
      {"ĀāĞğŐőŰűŴŵ", "AaGgOoUuWw"},
      // Latin-1 bytes, where they are not UTF-8.
      {"\xC4rger", "Arger"},
      {"caf\xE9", "cafe"},
      {"\xDF\xC6", "ssAE"},
      {"\xC3", "A"},  // a lead byte with nothing after it
      // No nearest letter: signs, other scripts, characters past Latin Extended-A, stray bytes.
      {"×÷", "×÷"},
      {"\xD7\xF7", "\xD7\xF7"},
      {"€ 日本 ǅ", "€ 日本 ǅ"},
      {"\x80\xBF", "\x80\xBF"},
      {"\xE2\x82", "a\x82"},  // a sequence cut short: its lead is a Latin-1 letter
  };
  for (const Case& c : cases) EXPECT_EQ(foldedLetters(c.typed), c.folded) << c.typed;
}

// Every letter of the two blocks folds to one or two ASCII letters; only × and ÷ have none.
TEST(AkaiChars, EveryLetterOfTheTwoBlocksFolds) {
  for (char32_t code = 0xC0; code <= 0x17F; ++code) {
    std::string utf8{static_cast<char>(0xC0 | code >> 6), static_cast<char>(0x80 | (code & 0x3F))};
    const std::string folded = foldedLetters(utf8);
    if (code == 0xD7 || code == 0xF7) {
      EXPECT_EQ(folded, utf8);
      continue;
    }
    EXPECT_TRUE(folded.size() == 1 || folded.size() == 2) << std::hex << static_cast<int>(code);
    for (const char c : folded) EXPECT_TRUE(std::isalpha(static_cast<unsigned char>(c))) << std::hex << static_cast<int>(code);
  }
}

}  // namespace
}  // namespace tovix
