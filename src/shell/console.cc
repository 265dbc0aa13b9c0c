/*
 * Sends what a run says to the place its form calls for. Screen text is filtered by form, turned
 * from code page 437 into UTF-8 and written by one routine that first wipes the progress line. Log
 * bytes go unconverted into a file that is put in place only on closing, while JSON members gather
 * until the document is written.
 */
#include "shell/console.h"

#include <algorithm>

#include "base/replaced_file.h"
#include "shell/cp437.h"

namespace tovix {

void appendCp437(std::string& out, std::string_view text, bool allGlyphs) {
  // Printable ASCII goes across in runs.
  std::size_t run = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    // The subtraction is unsigned, so bytes below 0x20 wrap to huge values and one comparison
    // checks both ends: 0x7E gives 0x5E and stays in the run, 0x7F gives 0x5F and becomes a glyph.
    if (byte - 0x20u < 0x5Fu || (!allGlyphs && (byte == '\n' || byte == '\r'))) continue;
    out.append(text.data() + run, i - run);
    const Cp437Glyph& g = kCp437Glyphs[byte];
    out.append(g.bytes, static_cast<std::size_t>(g.length));
    run = i + 1;
  }
  out.append(text.data() + run, text.size() - run);
}

std::string cp437ToUtf8(std::string_view text, bool allGlyphs) {
  std::string out;
  out.reserve(text.size());
  appendCp437(out, text, allGlyphs);
  return out;
}

void ScreenText::screen(std::string_view text) { appendCp437(text_, text); }
void ScreenText::screenChars(std::string_view text) { appendCp437(text_, text, true); }

Console::~Console() { closeLog(); }

void Console::flush() { std::fflush(screen_); }

bool Console::openLog(const std::string& path, std::string& reason) {
  auto file = std::make_unique<ReplacedFile>(path, ".tovix-log-", ReplacedFile::Fallback::None,
                                             ReplacedFile::Links::Replaced);
  if (!file->created()) {
    reason = file->reason();
    return false;
  }
  // Reached only once the file is made, so a failed open leaves log_ as it was.
  log_ = std::move(file);
  return true;
}

bool Console::closeLog(std::string* reason) {
  if (log_ == nullptr) return true;
  const bool done = log_->commit(false);
  if (!done && reason != nullptr) *reason = log_->reason();
  // The reason is copied out before this. With log_ now null, a second call, such as the
  // destructor's, does nothing and returns true.
  log_.reset();
  return done;
}

void Console::clearProgressLine() {
  if (lineWidth_ == 0 || err_ == nullptr) return;
  flush();
  std::fprintf(err_, "\r%*s\r", static_cast<int>(lineWidth_), "");
  std::fflush(err_);
  lineWidth_ = 0;
}

void Console::put(const std::string& shown) {
  clearProgressLine();
  std::fwrite(shown.data(), 1, shown.size(), screen_);
  if (eager_) flush();
}

void Console::screen(std::string_view text) {
  if (form_ == Form::Screen) always(text);
}

void Console::screenChars(std::string_view text) {
  if (form_ == Form::Screen) put(cp437ToUtf8(text, true));
}

// Unlike screen(), this also writes in the log form.
void Console::always(std::string_view text) {
  if (form_ != Form::Json) put(cp437ToUtf8(text));
}

// The value goes into the document unquoted and unescaped, so it must already be JSON text.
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
  flush();
  // A shorter line leaves no characters of the one before behind it.
  std::fprintf(err_, "\r%.*s%*s", static_cast<int>(text.size()), text.data(),
               width > text.size() ? static_cast<int>(width - text.size()) : 0, "");
  std::fflush(err_);
  // After 10 characters, a text of 4 is padded with 6 spaces and the width stays 10.
  lineWidth_ = std::max(width, text.size());
}

void Console::log(std::string_view text) {
  if (form_ != Form::Log || log_ == nullptr) return;
  // A text file of the PC: every line end is CR LF.
  for (const char ch : text) {
    if (ch == '\n') log_->put(std::uint8_t{'\r'});
    log_->put(static_cast<std::uint8_t>(ch));
  }
}

}  // namespace tovix
