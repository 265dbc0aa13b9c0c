// Where the shell's texts go. The console is the run's one implementation: it alone knows the
// screen form from the log form and the JSON form; the tests keep the texts instead.
#pragma once

#include <string_view>

namespace tovix {

class Output {
 public:
  virtual ~Output() = default;

  // True in the log form (/L).
  virtual bool logForm() const = 0;
  // True in the JSON form (--json): standard output is one JSON document, made of the members
  // given to json(); screen() and always() are left out.
  virtual bool jsonForm() const { return false; }
  // A message of the screen form: standard output, left out in the log form.
  virtual void screen(std::string_view text) = 0;
  // A message of the screen form whose every byte is a character to show, bytes read from a
  // disk: a line end or carriage return among them is one of the characters, not a line end.
  virtual void screenChars(std::string_view text) { screen(text); }
  // Standard output in both forms (progress rows, rates, slot numbers).
  virtual void always(std::string_view text) = 0;
  // A text of the log form: the log file, left out in the screen form.
  virtual void log(std::string_view text) = 0;
  // One member of the JSON document: `key` and its value, already JSON.
  virtual void json(std::string_view /*key*/, std::string_view /*value*/) {}
  // The progress line of a long job, drawn over itself in place; an empty text takes it away.
  // Never part of the screen text, the log or the JSON.
  virtual void progressLine(std::string_view /*text*/) {}
  // What was given so far on its way out, before the run waits or says something on standard
  // error: a text on standard output is otherwise held until there is more of it.
  virtual void flush() {}
};

}  // namespace tovix
