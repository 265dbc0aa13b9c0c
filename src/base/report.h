// Where the layers below the shell send what they have to say. The shell's console is the one
// implementation: it alone knows the screen form from the log form, so a job only says which
// kind of text it has.
#pragma once

#include <string_view>

namespace tovix {

class Report {
 public:
  virtual ~Report() = default;

  // True in the log form (/L).
  virtual bool logForm() const = 0;
  // A message of the screen form: standard output, left out in the log form.
  virtual void screen(std::string_view text) = 0;
  // Standard output in both forms (progress rows, rates, slot numbers).
  virtual void always(std::string_view text) = 0;
  // A text of the log form: the log file, left out in the screen form.
  virtual void log(std::string_view text) = 0;

  // The one outcome of a job, in the form of the run.
  void outcome(std::string_view logLine, std::string_view screenText) {
    if (logForm()) {
      log(logLine);
    } else {
      screen(screenText);
    }
  }
};

}  // namespace tovix
