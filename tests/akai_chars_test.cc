// The 41 characters of S1000 and S3000 names: both directions, the values outside the set,
// and what a name typed on the PC becomes on the disk.
#include <gtest/gtest.h>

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

}  // namespace
}  // namespace tovix
