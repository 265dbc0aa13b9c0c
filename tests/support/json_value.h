// A strict JSON reader for the tests, written from the JSON grammar (RFC 8259) and not from the
// tool's writer: one value and nothing but white space after it, strings of valid UTF-8 with
// their escapes undone, numbers kept as written and as a double.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tovix::testing {

struct JsonValue {
  enum class Type { Null, Bool, Number, String, Array, Object };
  Type type = Type::Null;
  bool boolean = false;
  double number = 0;
  std::string numberText;  // as written
  std::string text;        // a string, UTF-8
  std::vector<JsonValue> items;
  std::vector<std::pair<std::string, JsonValue>> members;  // in order, as written

  // The member `key` of an object, or null when there is none.
  const JsonValue* find(const std::string& key) const;
  bool isInteger() const { return type == Type::Number && numberText.find_first_of(".eE") == std::string::npos; }
};

// The value `text` holds, or nullopt with `error` saying where and why it is no JSON. An object
// that names one member twice is refused too.
std::optional<JsonValue> parseJson(const std::string& text, std::string& error);

}  // namespace tovix::testing
