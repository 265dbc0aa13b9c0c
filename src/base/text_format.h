// Texts into strings: printf-style formatting, since the messages of the tool are printf formats
// with their exact widths and precisions, and a builder for the texts made of many short pieces
// (listings, JSON, problem lines), whose numbers come out as the printf conversions named.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace tovix {

[[gnu::format(printf, 1, 2)]] std::string format(const char* fmt, ...);

// A text built from many short pieces. They gather in a buffer of its own and go into the text a
// bufferful at a time: an append to a string is a call with its own checks, and in an instrumented
// build a handful of coverage hooks.
class TextBuilder {
 public:
  TextBuilder() = default;
  TextBuilder(const TextBuilder&) = delete;
  TextBuilder& operator=(const TextBuilder&) = delete;

  void reserve(std::size_t size) { text_.reserve(size); }
  void put(std::string_view text) {
    // Empty (its data may be null) or too long for the buffer: the slow way.
    if (text.size() - 1 >= room()) {
      putLong(text);
      return;
    }
    std::memcpy(end_, text.data(), text.size());
    end_ += text.size();
  }
  void put(char c) {
    if (room() == 0) flush();
    *end_++ = c;
  }
  // The first `n` of the four characters at `four` (n at most 4), copied as one word.
  void putShort(const char* four, std::size_t n) {
    if (room() < 4) flush();
    std::memcpy(end_, four, 4);
    end_ += n;
  }
  // As %ld, %<width>.0ld (0 as no digits at all) and %0<digits>X.
  void number(long value);
  void padded(long value, int width);
  void hex(unsigned value, int digits);

  bool empty() const { return end_ == buffer_ && text_.empty(); }
  void clear() {
    text_.clear();
    end_ = buffer_;
  }
  // The text so far, valid until the next change.
  std::string_view view();
  std::string take();

 private:
  static constexpr std::size_t kBuffer = 1024;
  std::size_t room() const { return static_cast<std::size_t>(buffer_ + kBuffer - end_); }
  // The first `n` bytes of `word` (n at most 8) as they lie in memory, copied as one word.
  void putWord(std::uint64_t word, std::size_t n);
  void putLong(std::string_view text);
  void flush();

  std::string text_;
  char buffer_[kBuffer];
  char* end_ = buffer_;
};

}  // namespace tovix
