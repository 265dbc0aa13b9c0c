#include "base/text_format.h"

#include <array>
#include <bit>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <utility>

namespace tovix {
namespace {

// The most characters %ld gives: 19 digits and the sign.
constexpr std::size_t kLongChars = 20;

// The decimal digits of `value`, with its sign, written backwards to end at `end`; their start.
char* digitsBefore(char* end, long value) {
  auto left = value < 0 ? 0 - static_cast<unsigned long>(value) : static_cast<unsigned long>(value);
  do {
    *--end = static_cast<char>('0' + left % 10);
    left /= 10;
  } while (left != 0);
  if (value < 0) *--end = '-';
  return end;
}

// The decimal text of every number below 1000, in four bytes with its length, to be copied as
// one word.
struct SmallNumber {
  char digits[3];
  char length;
};

constexpr std::array<SmallNumber, 1000> kSmallNumbers = [] {
  std::array<SmallNumber, 1000> all{};
  for (int v = 0; v < 1000; ++v) {
    SmallNumber& n = all[static_cast<std::size_t>(v)];
    int k = 0;
    if (v >= 100) n.digits[k++] = static_cast<char>('0' + v / 100);
    if (v >= 10) n.digits[k++] = static_cast<char>('0' + v / 10 % 10);
    n.digits[k++] = static_cast<char>('0' + v % 10);
    n.length = static_cast<char>(k);
  }
  return all;
}();
static_assert(sizeof(SmallNumber) == 4);

// The decimal digits of a number below 10^8 as the bytes of a word, the first digit lowest, and
// how many: worked out in registers, with no pointer to move and check a step.
struct DigitWord {
  std::uint64_t word;
  std::size_t length;
};
constexpr unsigned long kWordNumbers = 100000000;
static_assert(std::endian::native == std::endian::little, "the lowest byte of a word comes first in memory");

DigitWord digitWord(unsigned long value) {
  DigitWord d{0, 0};
  do {
    d.word = d.word << 8 | ('0' + value % 10);
    value /= 10;
    ++d.length;
  } while (value != 0);
  return d;
}

}  // namespace

std::string format(const char* fmt, ...) {
  // Nearly every text fits the buffer: one pass of vsnprintf, not one to measure and one to write.
  char buffer[256];
  std::va_list args;
  va_start(args, fmt);
  std::va_list again;
  va_copy(again, args);
  const int size = std::vsnprintf(buffer, sizeof buffer, fmt, args);
  va_end(args);
  std::string text;
  if (size > 0 && static_cast<std::size_t>(size) < sizeof buffer) {
    text.assign(buffer, static_cast<std::size_t>(size));
  } else if (size > 0) {
    text.resize(static_cast<std::size_t>(size));
    std::vsnprintf(text.data(), text.size() + 1, fmt, again);
  }
  va_end(again);
  return text;
}

void TextBuilder::flush() {
  text_.append(buffer_, static_cast<std::size_t>(end_ - buffer_));
  end_ = buffer_;
}

void TextBuilder::putLong(std::string_view text) {
  if (text.empty()) return;
  flush();
  if (text.size() > kBuffer) {
    text_.append(text);
  } else {
    std::memcpy(end_, text.data(), text.size());
    end_ += text.size();
  }
}

void TextBuilder::putWord(std::uint64_t word, std::size_t n) {
  if (room() < sizeof word) flush();
  std::memcpy(end_, &word, sizeof word);
  end_ += n;
}

void TextBuilder::number(long value) {
  // Most are small (and a negative one is no small one here).
  if (static_cast<unsigned long>(value) < kSmallNumbers.size()) {
    const SmallNumber& n = kSmallNumbers[static_cast<std::size_t>(value)];
    putShort(n.digits, static_cast<std::size_t>(n.length));
    return;
  }
  if (static_cast<unsigned long>(value) < kWordNumbers) {
    const DigitWord d = digitWord(static_cast<unsigned long>(value));
    putWord(d.word, d.length);
    return;
  }
  char digits[kLongChars];
  const char* start = digitsBefore(digits + kLongChars, value);
  put(std::string_view(start, static_cast<std::size_t>(digits + kLongChars - start)));
}

void TextBuilder::padded(long value, int width) {
  const auto spaces = [this](int n) {
    constexpr std::string_view kSpaces = "                ";
    for (; n > 0; n -= static_cast<int>(kSpaces.size())) put(kSpaces.substr(0, static_cast<std::size_t>(n)));
  };
  if (value > 0 && static_cast<unsigned long>(value) < kWordNumbers) {
    const DigitWord d = digitWord(static_cast<unsigned long>(value));
    spaces(width - static_cast<int>(d.length));
    putWord(d.word, d.length);
    return;
  }
  char digits[kLongChars];
  const char* start = value == 0 ? digits + kLongChars : digitsBefore(digits + kLongChars, value);
  const auto length = static_cast<std::size_t>(digits + kLongChars - start);
  spaces(width - static_cast<int>(length));
  put(std::string_view(start, length));
}

void TextBuilder::hex(unsigned value, int digits) {
  char text[2 * sizeof value];
  char* start = text + sizeof text;
  do {
    *--start = "0123456789ABCDEF"[value % 16];
    value /= 16;
  } while (value != 0);
  constexpr std::string_view kZeros = "0000000000000000";
  for (int pad = digits - static_cast<int>(text + sizeof text - start); pad > 0; pad -= static_cast<int>(kZeros.size())) {
    put(kZeros.substr(0, static_cast<std::size_t>(pad)));
  }
  put(std::string_view(start, static_cast<std::size_t>(text + sizeof text - start)));
}

std::string_view TextBuilder::view() {
  // A short text is all in the buffer.
  if (text_.empty()) return {buffer_, static_cast<std::size_t>(end_ - buffer_)};
  flush();
  return text_;
}

std::string TextBuilder::take() {
  flush();
  std::string text = std::move(text_);
  text_.clear();
  return text;
}

}  // namespace tovix
