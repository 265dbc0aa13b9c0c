// The one place that writes what a run says: standard output in the screen form (code page
// 437 texts turned into UTF-8 for the terminal), the log file "tovixlog.log" in the log form
// (bytes as they are, line ends as CR LF, the form front ends read).
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "shell/output.h"

namespace tovix {

class Console : public Output {
 public:
  Console(std::FILE* screen, bool logForm) : screen_(screen), logForm_(logForm) {}
  ~Console() override;
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  // Creates or empties the log file. On failure `reason` says why.
  bool openLog(const std::string& path, std::string& reason);
  void closeLog();

  bool logForm() const override { return logForm_; }
  void screen(std::string_view text) override;
  void screenChars(std::string_view text) override;
  void always(std::string_view text) override;
  void log(std::string_view text) override;

 private:
  std::FILE* screen_;
  std::FILE* log_ = nullptr;
  bool logForm_;
};

// Code page 437 text as UTF-8. Line ends and carriage returns stay, unless `allGlyphs`; the
// other control bytes show as the glyphs a DOS screen gives them, so no byte read from a disk
// reaches the terminal as a control sequence.
std::string cp437ToUtf8(std::string_view text, bool allGlyphs = false);

}  // namespace tovix
