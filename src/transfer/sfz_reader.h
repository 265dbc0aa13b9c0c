// SFZ files read into regions: comments, #define and #include (through the caller's reader),
// headers in any order (<control>, <global>, <master>, <group>, <region>, the others passed
// over), opcodes inherited from global to master to group to region, <control>'s default_path,
// note names with c4 as key 60, Windows line ends and paths. An opcode with no place in a
// program is listed once as ignored; a value that would give a wrong program is an error that
// names the file and line.
#pragma once

#include <string>

#include "transfer/instrument_regions.h"

namespace tovix {

// The SFZ file `name` (as it is named in errors) whose text is `text`.
InstrumentText readSfz(const std::string& name, const std::string& text, const IncludeReader& include);

// An SFZ key: a MIDI number 0-127 or a note name (c4 is 60, c-1 is 0; '#' or 'b').
std::optional<int> sfzKey(const std::string& text);

}  // namespace tovix
