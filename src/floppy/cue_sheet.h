// The cue sheet of a CD image: the text that names the image's bin file and its track. Only the
// sheet of one data track in one binary file beside it is read; any other (audio, several
// files or tracks, a track that does not start where its file does, a name with a folder in it)
// is refused with its reason. The text is hostile: every line and the whole are bounded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tovix {

// The sheet's one track: raw sectors of mode 1 or of mode 2, or the 2048-byte data parts alone.
enum class CueTrackMode { Mode1Raw, Mode2Raw, Mode1Plain };

struct CueSheet {
  std::string file;  // the bin file's name, in the sheet's folder
  CueTrackMode mode = CueTrackMode::Mode1Raw;
};

struct CueReading {
  std::optional<CueSheet> sheet;
  std::string why;  // when there is no sheet: the reason, with the line it is on
};

// Beyond these a file is no cue sheet of a CD.
constexpr std::size_t kCueSheetBytes = 64 * 1024;
constexpr std::size_t kCueLineBytes = 1024;

// Whether the first bytes of a file are the start of a cue sheet: text (no control bytes but
// tabs and line ends) that begins with a command of one, as `FILE`, `REM` or `TITLE`.
bool looksLikeCueSheet(std::span<const std::uint8_t> head);

CueReading readCueSheet(std::string_view text);

}  // namespace tovix
