// One slot of the directory as the tool works with it: the name as text, the type, the length
// and the first block of the chain.
#pragma once

#include <array>
#include <cstdint>

#include "volume/file_kind.h"
#include "volume/layout.h"

namespace tovix {

struct FileEntry {
  std::array<std::uint8_t, kNameChars + 1> name{};  // 12 characters and a NUL
  std::uint8_t typeLetter = 0;  // 'S' for a sample on every kind, 0 for a slot with no file
  std::uint8_t typeByte = 0;    // as stored
  std::int32_t length = 0;      // bytes
  std::uint16_t start = 0;
  // S900 record bytes 22-23: 0 for a plain sample; for a compressed one, the blocks its plain
  // packed data would take. A compressed sample laid out anew or copied as stored keeps it; a
  // sample the tool encodes is plain and holds 0.
  std::uint16_t s900Compressed = 0;

  bool holdsFile() const { return typeLetter != 0; }
  FileKind fileKind() const { return fileKindOfLetter(typeLetter); }
  bool isSample() const { return fileKind() == FileKind::Sample; }
  bool compressed() const { return s900Compressed != 0; }
  const char* text() const { return reinterpret_cast<const char*>(name.data()); }
};

}  // namespace tovix
