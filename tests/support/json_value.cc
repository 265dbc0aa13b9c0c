/*
 * Reads JSON by recursive descent: one cursor moves forward over the text, and the next character
 * alone decides which function reads the value there. A function that succeeds leaves the cursor
 * just behind what it took; one that fails returns false, and its callers pass that up without
 * trying anything else. The first reason recorded is the one kept, and the outermost step adds the
 * byte where the cursor stopped.
 */
#include "support/json_value.h"

#include <cstdlib>
#include <set>

namespace tovix::testing {
namespace {

class Reader {
 public:
  explicit Reader(const std::string& text) : text_(text) {}

  // The reading functions record a reason when they fail and space() never fails, so an empty
  // reason can only mean leftover text: "1 2" gives "text after the value at byte 2". On success
  // `error` is left as it was.
  std::optional<JsonValue> document(std::string& error) {
    JsonValue value;
    if (!space() || !valueAt(value, 0) || !space() || at_ != text_.size()) {
      if (error_.empty()) error_ = "text after the value";
      error = error_ + " at byte " + std::to_string(at_);
      return std::nullopt;
    }
    return value;
  }

 private:
  // Keeps the innermost reason: object() calls this again after string() has failed, and the
  // later, vaguer message must not replace the first.
  bool fail(const char* why) {
    if (error_.empty()) error_ = why;
    return false;
  }
  bool more() const { return at_ < text_.size(); }
  // The '\0' at the end of the text equals no character the grammar looks for, so callers can
  // compare without a bounds check.
  char peek() const { return more() ? text_[at_] : '\0'; }
  bool space() {
    while (more() && (peek() == ' ' || peek() == '\t' || peek() == '\n' || peek() == '\r')) ++at_;
    return true;
  }
  // What follows the word is left to the caller: "truex" passes here and is then refused as text
  // after the value.
  bool literal(const char* word) {
    for (const char* c = word; *c != '\0'; ++c, ++at_) {
      if (peek() != *c) return fail("a misspelt literal");
    }
    return true;
  }

  // `value` must be fresh, as string() appends to its text and "false" relies on the default. The
  // outermost value has depth 0, so a value at depth 65 is refused, which bounds the recursion and
  // the stack it takes.
  bool valueAt(JsonValue& value, int depth) {
    if (depth > 64) return fail("nesting too deep");
    switch (peek()) {
      case '{': return object(value, depth);
      case '[': return array(value, depth);
      case '"': value.type = JsonValue::Type::String; return string(value.text);
      case 't': value.type = JsonValue::Type::Bool; value.boolean = true; return literal("true");
      case 'f': value.type = JsonValue::Type::Bool; return literal("false");
      case 'n': value.type = JsonValue::Type::Null; return literal("null");
      default: return number(value);
    }
  }

  bool object(JsonValue& value, int depth) {
    value.type = JsonValue::Type::Object;
    ++at_;
    space();
    // The empty object ends here and not in the loop, where a key must follow each comma; that is
    // how a trailing comma is refused.
    if (peek() == '}') return ++at_, true;
    std::set<std::string> keys;
    for (;;) {
      std::string key;
      if (peek() != '"' || !string(key)) return fail("a member without a string key");
      if (!keys.insert(key).second) return fail("a member named twice");
      space();
      if (peek() != ':') return fail("no ':' after a key");
      ++at_;
      space();
      JsonValue member;
      if (!valueAt(member, depth + 1)) return false;
      value.members.emplace_back(key, std::move(member));
      space();
      if (peek() == '}') return ++at_, true;
      if (peek() != ',') return fail("no ',' or '}' after a member");
      ++at_;
      space();
    }
  }

  bool array(JsonValue& value, int depth) {
    value.type = JsonValue::Type::Array;
    ++at_;
    space();
    if (peek() == ']') return ++at_, true;
    for (;;) {
      JsonValue item;
      if (!valueAt(item, depth + 1)) return false;
      value.items.push_back(std::move(item));
      space();
      if (peek() == ']') return ++at_, true;
      if (peek() != ',') return fail("no ',' or ']' after an item");
      ++at_;
      space();
    }
  }

  // Appends one code point in one to four bytes: 0x20AC has 0x2, 0x02 and 0x2C as its parts and
  // becomes E2 82 AC. Callers pass no surrogate.
  static void utf8(std::string& out, unsigned long c) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }

  bool hex4(unsigned long& code) {
    code = 0;
    for (int k = 0; k < 4; ++k, ++at_) {
      const char c = peek();
      const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
      if (digit < 0) return fail("a \\u escape without four hex digits");
      code = code * 16 + static_cast<unsigned long>(digit);
    }
    return true;
  }

  // One UTF-8 sequence, checked: no overlong form, no surrogate, nothing past U+10FFFF.
  bool rawChar(std::string& out) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text_[at_ + k]); };
    const unsigned char lead = byte(0);
    // The high bits of the lead byte give the length; a continuation byte in this place gives 0.
    // The length is checked against the text before any further byte is read.
    std::size_t n = lead < 0x80 ? 1 : (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : (lead & 0xF8) == 0xF0 ? 4 : 0;
    if (n == 0 || at_ + n > text_.size()) return fail("a byte that is no UTF-8");
    unsigned long code = n == 1 ? lead : n == 2 ? lead & 0x1F : n == 3 ? lead & 0x0F : lead & 0x07;
    for (std::size_t k = 1; k < n; ++k) {
      if ((byte(k) & 0xC0) != 0x80) return fail("a byte that is no UTF-8");
      code = code << 6 | (byte(k) & 0x3F);
    }
    // The smallest code point that needs each length, indexed by `n`. C0 80 decodes to 0, which is
    // below 0x80, and so is refused as overlong.
    const unsigned long least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < least[n] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return fail("a byte that is no UTF-8");
    out.append(text_, at_, n);
    at_ += n;
    return true;
  }

  // Starts on the opening quote and ends behind the closing one, appending the decoded text to
  // `out`.
  bool string(std::string& out) {
    ++at_;
    for (;;) {
      if (!more()) return fail("a string without its end");
      // Unsigned, because bytes from 0x80 up could be negative as plain char and would then pass
      // for control bytes.
      const auto c = static_cast<unsigned char>(peek());
      if (c == '"') return ++at_, true;
      if (c < 0x20) return fail("a control byte inside a string");
      if (c != '\\') {
        if (!rawChar(out)) return false;
        continue;
      }
      ++at_;
      const char e = peek();
      ++at_;
      switch (e) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
          unsigned long code = 0;
          if (!hex4(code)) return false;
          if (code >= 0xD800 && code <= 0xDBFF) {
            unsigned long low = 0;
            // Each comma expression steps the cursor before the next test, so the order matters.
            // D83D followed by DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
            if (peek() != '\\' || (++at_, peek()) != 'u' || (++at_, !hex4(low)) || low < 0xDC00 || low > 0xDFFF) {
              return fail("a lone surrogate");
            }
            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
          } else if (code >= 0xDC00 && code <= 0xDFFF) {
            return fail("a lone surrogate");
          }
          utf8(out, code);
          break;
        }
        default: return fail("an unknown escape");
      }
    }
  }

  bool digits() {
    const std::size_t from = at_;
    while (peek() >= '0' && peek() <= '9') ++at_;
    return at_ > from;
  }

  bool number(JsonValue& value) {
    const std::size_t from = at_;
    if (peek() == '-') ++at_;
    // A leading zero stands alone: in "012" the number ends after the 0, and the caller finds "12"
    // where it expects none.
    if (peek() == '0') {
      ++at_;
    } else if (!digits()) {
      return fail("no value");
    }
    if (peek() == '.') {
      ++at_;
      if (!digits()) return fail("a fraction without digits");
    }
    if (peek() == 'e' || peek() == 'E') {
      ++at_;
      if (peek() == '+' || peek() == '-') ++at_;
      if (!digits()) return fail("an exponent without digits");
    }
    value.type = JsonValue::Type::Number;
    value.numberText = text_.substr(from, at_ - from);
    // The text has passed the grammar, so strtod finds a number. 1e999 is accepted and becomes
    // infinity, while numberText keeps every digit.
    value.number = std::strtod(value.numberText.c_str(), nullptr);
    return true;
  }

  // Not a copy: the text must outlive the reader, which parseJson() ensures by using it within one
  // expression.
  const std::string& text_;
  std::size_t at_ = 0;
  std::string error_;
};

}  // namespace

// A value that is no object has no members and gives null as well. The pointer leads into this
// value and is good only while its members stay unchanged.
const JsonValue* JsonValue::find(const std::string& key) const {
  for (const auto& [name, value] : members) {
    if (name == key) return &value;
  }
  return nullptr;
}

std::optional<JsonValue> parseJson(const std::string& text, std::string& error) {
  return Reader(text).document(error);
}

}  // namespace tovix::testing
