// The one place that writes what a run says: standard output in the screen form (code page
// 437 texts turned into UTF-8 for the terminal), the log file "tovixlog.log" in the log form
// (bytes as they are, line ends as CR LF, the form front ends read), one JSON document on
// standard output in the JSON form, and the progress line on standard error.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/replaced_file.h"
#include "shell/output.h"

namespace tovix {

class Console : public Output {
 public:
  enum class Form { Screen, Log, Json };

  // Standard output that is a terminal gets each text as it is given; a file or a pipe gets them
  // in the stream's buffer, written when it fills, at a flush(), before anything goes to
  // standard error from here, and when the stream is: a listing is one write, not one for each
  // piece. The stream stays the caller's, who flushes it last.
  Console(std::FILE* screen, bool logForm) : screen_(screen), form_(logForm ? Form::Log : Form::Screen) {}
  // `err` gets the progress line.
  Console(std::FILE* screen, Form form, std::FILE* err, bool eager = false)
      : screen_(screen), err_(err), form_(form), eager_(eager) {}
  ~Console() override;
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  // Makes the log's temporary file beside `path`: whether the log can be made is known before
  // the job begins. On failure `reason` says why (a path that names a pipe or a device, say).
  bool openLog(const std::string& path, std::string& reason);
  // Puts the log in place of `path` as a whole file (a link there is replaced, not followed);
  // false, with the reason, when that failed.
  bool closeLog(std::string* reason = nullptr);

  bool logForm() const override { return form_ == Form::Log; }
  bool jsonForm() const override { return form_ == Form::Json; }
  void screen(std::string_view text) override;
  void screenChars(std::string_view text) override;
  void always(std::string_view text) override;
  void log(std::string_view text) override;
  void json(std::string_view key, std::string_view value) override;
  void progressLine(std::string_view text) override;
  void flush() override;

  // The JSON form: writes the document of the members given so far on standard output.
  void writeJson();

 private:
  // Takes the progress line away before anything else reaches the terminal.
  void clearProgressLine();
  void put(const std::string& shown);

  std::FILE* screen_;
  std::FILE* err_ = nullptr;
  std::unique_ptr<ReplacedFile> log_;
  Form form_;
  std::vector<std::pair<std::string, std::string>> members_;
  std::size_t lineWidth_ = 0;  // of the progress line shown, 0 for none
  bool eager_ = false;  // every text flushed as it is given
};

// The screen form kept as text, as the console shows it on the terminal (the listing an
// extract puts beside the files).
class ScreenText : public Output {
 public:
  bool logForm() const override { return false; }
  void screen(std::string_view text) override;
  void screenChars(std::string_view text) override;
  void always(std::string_view text) override { screen(text); }
  void log(std::string_view) override {}

  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

// Code page 437 text as UTF-8. Line ends and carriage returns stay, unless `allGlyphs`; the
// other control bytes show as the glyphs a DOS screen gives them, so no byte read from a disk
// reaches the terminal as a control sequence.
std::string cp437ToUtf8(std::string_view text, bool allGlyphs = false);
// The same, at the end of `out`.
void appendCp437(std::string& out, std::string_view text, bool allGlyphs = false);

}  // namespace tovix
