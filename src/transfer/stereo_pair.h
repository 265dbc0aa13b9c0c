// A stereo sample is two mono samples whose names say which half they are: the base name cut to
// 10 characters (8 on the S900) and padded with blanks, then "-L" or "-R" in the last two
// characters of the name. The samplers and other tools pair halves by these names alone.
#pragma once

#include <string>

#include "volume/volume_kind.h"

namespace tovix {

// The name of the left ('L') or right ('R') half of the pair `base` on a volume of this kind.
std::string pairHalfName(const std::string& base, char side, VolumeKind kind);

// The base name that `name` names a pair by: itself, or without the "-L" or "-R" of a half,
// without the blanks behind it either way.
std::string pairBaseName(const std::string& name);

}  // namespace tovix
