// An Output that keeps what a job says: the screen (standard output) and the log apart.
#pragma once

#include <string>

#include "shell/output.h"

namespace tovix::testing {

class CapturedReport : public Output {
 public:
  explicit CapturedReport(bool logForm = false) : logForm_(logForm) {}
  bool logForm() const override { return logForm_; }
  void screen(std::string_view text) override {
    if (!logForm_) out += text;
  }
  void always(std::string_view text) override { out += text; }
  void log(std::string_view text) override {
    if (logForm_) logText += text;
  }

  std::string out;      // standard output, as code page 437 bytes
  std::string logText;  // the log, with plain line ends

 private:
  bool logForm_;
};

}  // namespace tovix::testing
