#include "shell/console.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

namespace tovix {
namespace {

// Unicode of the code page 437 glyphs 00h-1Fh and 7Fh-FFh.
constexpr std::array<char16_t, 32> kLowGlyphs{
    u' ',    u'\u263A', u'\u263B', u'\u2665', u'\u2666', u'\u2663', u'\u2660', u'\u2022',
    u'\u25D8', u'\u25CB', u'\u25D9', u'\u2642', u'\u2640', u'\u266A', u'\u266B', u'\u263C',
    u'\u25BA', u'\u25C4', u'\u2195', u'\u203C', u'\u00B6', u'\u00A7', u'\u25AC', u'\u21A8',
    u'\u2191', u'\u2193', u'\u2192', u'\u2190', u'\u221F', u'\u2194', u'\u25B2', u'\u25BC'};

constexpr std::array<char16_t, 129> kHighGlyphs{
    u'\u2302',
    u'\u00C7', u'\u00FC', u'\u00E9', u'\u00E2', u'\u00E4', u'\u00E0', u'\u00E5', u'\u00E7',
    u'\u00EA', u'\u00EB', u'\u00E8', u'\u00EF', u'\u00EE', u'\u00EC', u'\u00C4', u'\u00C5',
    u'\u00C9', u'\u00E6', u'\u00C6', u'\u00F4', u'\u00F6', u'\u00F2', u'\u00FB', u'\u00F9',
    u'\u00FF', u'\u00D6', u'\u00DC', u'\u00A2', u'\u00A3', u'\u00A5', u'\u20A7', u'\u0192',
    u'\u00E1', u'\u00ED', u'\u00F3', u'\u00FA', u'\u00F1', u'\u00D1', u'\u00AA', u'\u00BA',
    u'\u00BF', u'\u2310', u'\u00AC', u'\u00BD', u'\u00BC', u'\u00A1', u'\u00AB', u'\u00BB',
    u'\u2591', u'\u2592', u'\u2593', u'\u2502', u'\u2524', u'\u2561', u'\u2562', u'\u2556',
    u'\u2555', u'\u2563', u'\u2551', u'\u2557', u'\u255D', u'\u255C', u'\u255B', u'\u2510',
    u'\u2514', u'\u2534', u'\u252C', u'\u251C', u'\u2500', u'\u253C', u'\u255E', u'\u255F',
    u'\u255A', u'\u2554', u'\u2569', u'\u2566', u'\u2560', u'\u2550', u'\u256C', u'\u2567',
    u'\u2568', u'\u2564', u'\u2565', u'\u2559', u'\u2558', u'\u2552', u'\u2553', u'\u256B',
    u'\u256A', u'\u2518', u'\u250C', u'\u2588', u'\u2584', u'\u258C', u'\u2590', u'\u2580',
    u'\u03B1', u'\u00DF', u'\u0393', u'\u03C0', u'\u03A3', u'\u03C3', u'\u00B5', u'\u03C4',
    u'\u03A6', u'\u0398', u'\u03A9', u'\u03B4', u'\u221E', u'\u03C6', u'\u03B5', u'\u2229',
    u'\u2261', u'\u00B1', u'\u2265', u'\u2264', u'\u2320', u'\u2321', u'\u00F7', u'\u2248',
    u'\u00B0', u'\u2219', u'\u00B7', u'\u221A', u'\u207F', u'\u00B2', u'\u25A0', u'\u00A0'};

void appendUtf8(std::string& out, char16_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | c >> 6);
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | c >> 12);
    out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace

std::string cp437ToUtf8(std::string_view text, bool allGlyphs) {
  std::string out;
  out.reserve(text.size());
  for (const char ch : text) {
    const auto byte = static_cast<unsigned char>(ch);
    if ((!allGlyphs && (byte == '\n' || byte == '\r')) || (byte >= 0x20 && byte < 0x7F)) {
      out += ch;
    } else if (byte < 0x20) {
      appendUtf8(out, kLowGlyphs[byte]);
    } else {
      appendUtf8(out, kHighGlyphs[byte - 0x7F]);
    }
  }
  return out;
}

void ScreenText::screen(std::string_view text) { text_ += cp437ToUtf8(text); }
void ScreenText::screenChars(std::string_view text) { text_ += cp437ToUtf8(text, true); }

Console::~Console() { closeLog(); }

bool Console::openLog(const std::string& path, std::string& reason) {
  log_ = std::fopen(path.c_str(), "wb");
  if (log_ == nullptr) {
    reason = std::strerror(errno);
    return false;
  }
  return true;
}

void Console::closeLog() {
  if (log_ != nullptr) {
    std::fclose(log_);
    log_ = nullptr;
  }
}

void Console::clearProgressLine() {
  if (lineWidth_ == 0 || err_ == nullptr) return;
  std::fprintf(err_, "\r%*s\r", static_cast<int>(lineWidth_), "");
  std::fflush(err_);
  lineWidth_ = 0;
}

void Console::put(const std::string& shown) {
  clearProgressLine();
  std::fwrite(shown.data(), 1, shown.size(), screen_);
  std::fflush(screen_);
}

void Console::screen(std::string_view text) {
  if (form_ == Form::Screen) always(text);
}

void Console::screenChars(std::string_view text) {
  if (form_ == Form::Screen) put(cp437ToUtf8(text, true));
}

void Console::always(std::string_view text) {
  if (form_ != Form::Json) put(cp437ToUtf8(text));
}

void Console::json(std::string_view key, std::string_view value) {
  if (form_ == Form::Json) members_.emplace_back(key, value);
}

void Console::writeJson() {
  if (form_ != Form::Json) return;
  std::string document = "{";
  for (std::size_t i = 0; i < members_.size(); ++i) {
    document += i == 0 ? "\n  \"" : ",\n  \"";
    document += members_[i].first + "\": " + members_[i].second;
  }
  document += "\n}\n";
  put(document);
  members_.clear();
}

void Console::progressLine(std::string_view text) {
  if (err_ == nullptr) return;
  const std::size_t width = lineWidth_;
  if (text.empty()) {
    clearProgressLine();
    return;
  }
  // A shorter line leaves no characters of the one before behind it.
  std::fprintf(err_, "\r%.*s%*s", static_cast<int>(text.size()), text.data(),
               width > text.size() ? static_cast<int>(width - text.size()) : 0, "");
  std::fflush(err_);
  lineWidth_ = std::max(width, text.size());
}

void Console::log(std::string_view text) {
  if (form_ != Form::Log || log_ == nullptr) return;
  // A text file of the PC: every line end is CR LF.
  for (const char ch : text) {
    if (ch == '\n') std::fputc('\r', log_);
    std::fputc(ch, log_);
  }
}

}  // namespace tovix
