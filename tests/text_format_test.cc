// The text builder of the listings and the JSON: its numbers are what printf gives for the same
// conversions, and pieces of every length, empty ones too, come out whole and in order across its
// buffer.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <string>
#include <string_view>

#include "base/text_format.h"

namespace tovix {
namespace {

TEST(TextBuilder, WritesNumbersAsPrintf) {
  const long values[] = {0,  7,  9,   10,   99,    100,      999,     1000,     1001,    65535, 1638400, 16777215,
                         -1, -9, -10, -999, -1000, LONG_MAX, LONG_MIN};
  for (const long v : values) {
    for (const int width : {0, 1, 3, 7, 8, 25}) {
      TextBuilder text;
      text.number(v);
      text.put('|');
      text.padded(v, width);
      text.put('|');
      text.hex(static_cast<unsigned>(v), width % 9);
      char expected[128];
      std::snprintf(expected, sizeof expected, "%ld|%*.0ld|%0*X", v, width, v, width % 9, static_cast<unsigned>(v));
      EXPECT_EQ(text.take(), expected) << v << " in " << width;
    }
  }
}

TEST(TextBuilder, KeepsPiecesOfEveryLengthInOrder) {
  TextBuilder text;
  std::string expected;
  for (int i = 0; i < 2000; ++i) {
    const std::string piece(i % 300 == 0 ? 3000 : static_cast<std::size_t>(i * 7 % 40), static_cast<char>('a' + i % 26));
    text.put(piece);
    text.put(std::string_view());
    text.number(i);
    text.put(',');
    expected += piece + std::to_string(i) + ',';
    if (i == 3) {
      EXPECT_EQ(text.view(), expected);
    }
  }
  EXPECT_EQ(text.view(), expected);
  EXPECT_EQ(text.take(), expected);
  EXPECT_TRUE(text.empty());
}

}  // namespace
}  // namespace tovix
