/*
 * Builds the name of either half of a stereo pair from a base name, and turns a half's name or a
 * plain one back into the base.
 */
#include "transfer/stereo_pair.h"

#include <cctype>

namespace tovix {
namespace {

std::string withoutTrailingBlanks(std::string text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.pop_back();
  return text;
}

}  // namespace

std::string pairHalfName(const std::string& base, char side, VolumeKind kind) {
  const std::size_t chars = (kind == VolumeKind::S900 ? kS900NameChars : kNameChars) - 2;
  std::string name = base.substr(0, chars);
  name.resize(chars, ' ');
  return name + '-' + side;
}

std::string pairBaseName(const std::string& name) {
  std::string base = withoutTrailingBlanks(name);
  const std::size_t n = base.size();
  // Trailing blanks are already off, so a suffix is in the last two characters; a bare "-L" gives
  // an empty base.
  if (n >= 2 && base[n - 2] == '-') {
    const char side = static_cast<char>(std::toupper(static_cast<unsigned char>(base[n - 1])));
    if (side == 'L' || side == 'R') base = withoutTrailingBlanks(base.substr(0, n - 2));
  }
  return base;
}

}  // namespace tovix
