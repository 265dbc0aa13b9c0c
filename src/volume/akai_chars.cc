#include "volume/akai_chars.h"

#include <algorithm>

namespace tovix {
namespace {

constexpr char32_t kFirstFolded = 0xC0;  // À
constexpr char32_t kLastFolded = 0x17F;  // ſ

// The ASCII letters of U+00C0 to U+017F, "" for the two signs among them (× and ÷).
constexpr std::array<std::string_view, kLastFolded - kFirstFolded + 1> kFolded{{
    // U+00C0 Latin-1 Supplement: À Á Â Ã Ä Å Æ Ç È É Ê Ë Ì Í Î Ï, Ð Ñ Ò Ó Ô Õ Ö × Ø Ù Ú Û Ü Ý Þ ß
    "A", "A", "A", "A", "A", "A", "AE", "C", "E", "E", "E", "E", "I", "I", "I", "I",
    "D", "N", "O", "O", "O", "O", "O", "", "O", "U", "U", "U", "U", "Y", "TH", "ss",
    "a", "a", "a", "a", "a", "a", "ae", "c", "e", "e", "e", "e", "i", "i", "i", "i",
    "d", "n", "o", "o", "o", "o", "o", "", "o", "u", "u", "u", "u", "y", "th", "y",
    // U+0100 Latin Extended-A: Ā ā Ă ă Ą ą Ć ć Ĉ ĉ Ċ ċ Č č Ď ď ...
    "A", "a", "A", "a", "A", "a", "C", "c", "C", "c", "C", "c", "C", "c", "D", "d",
    "D", "d", "E", "e", "E", "e", "E", "e", "E", "e", "E", "e", "G", "g", "G", "g",
    "G", "g", "G", "g", "H", "h", "H", "h", "I", "i", "I", "i", "I", "i", "I", "i",
    // U+0130: İ ı Ĳ ĳ Ĵ ĵ Ķ ķ ĸ Ĺ ĺ Ļ ļ Ľ ľ Ŀ
    "I", "i", "IJ", "ij", "J", "j", "K", "k", "k", "L", "l", "L", "l", "L", "l", "L",
    // U+0140: ŀ Ł ł Ń ń Ņ ņ Ň ň ŉ Ŋ ŋ Ō ō Ŏ ŏ
    "l", "L", "l", "N", "n", "N", "n", "N", "n", "n", "N", "n", "O", "o", "O", "o",
    // U+0150: Ő ő Œ œ Ŕ ŕ Ŗ ŗ Ř ř Ś ś Ŝ ŝ Ş ş
    "O", "o", "OE", "oe", "R", "r", "R", "r", "R", "r", "S", "s", "S", "s", "S", "s",
    "S", "s", "T", "t", "T", "t", "T", "t", "U", "u", "U", "u", "U", "u", "U", "u",
    // U+0170: Ű ű Ų ų Ŵ ŵ Ŷ ŷ Ÿ Ź ź Ż ż Ž ž ſ
    "U", "u", "U", "u", "W", "w", "Y", "y", "Y", "Z", "z", "Z", "z", "Z", "z", "s",
}};

bool continuation(std::string_view text, std::size_t at) {
  return at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80;
}

// The length of the UTF-8 sequence of more than one byte at `at`, or 0 when there is none.
std::size_t sequenceLength(std::string_view text, std::size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  const std::size_t length = lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3 : lead >= 0xF0 && lead <= 0xF4 ? 4 : 0;
  for (std::size_t k = 1; k < length; ++k) {
    if (!continuation(text, at + k)) return 0;
  }
  return length;
}

std::string_view foldedLetter(char32_t code) {
  return code >= kFirstFolded && code <= kLastFolded ? kFolded[code - kFirstFolded] : std::string_view();
}

}  // namespace

std::string foldedLetters(std::string_view text) {
  std::string folded;
  folded.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const auto byte = static_cast<unsigned char>(text[i]);
    const std::size_t length = byte < 0x80 ? 1 : sequenceLength(text, i);
    std::string_view letters;
    if (length == 0) {
      letters = foldedLetter(byte);  // a Latin-1 byte
    } else if (length == 2) {
      letters = foldedLetter(static_cast<char32_t>((byte & 0x1F) << 6 | (static_cast<unsigned char>(text[i + 1]) & 0x3F)));
    }
    const std::size_t taken = std::max<std::size_t>(length, 1);
    if (letters.empty()) {
      folded.append(text.substr(i, taken));
    } else {
      folded.append(letters);
    }
    i += taken;
  }
  return folded;
}

int asciiToAkai(int code) {
  if (code >= '0' && code <= '9') return code - 0x30;
  if (code >= 'A' && code <= 'Z') return code - 0x36;
  if (code >= 'a' && code <= 'z') return code - 0x56;
  switch (code) {
    case '#': return 37;
    case '+': return 38;
    case '-': return 39;
    case '.': return 40;
    default: return 10;
  }
}

}  // namespace tovix
