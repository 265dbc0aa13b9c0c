/*
 * Goes by way of the type letter, so one table serves differently coded bytes.
 */
#include "volume/file_kind.h"

#include "volume/layout.h"

namespace tovix {

FileKind fileKind(std::uint8_t typeByte, VolumeKind kind) { return fileKindOfLetter(typeLetter(typeByte, kind)); }

}  // namespace tovix
