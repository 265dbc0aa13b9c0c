// What a directory record holds, told by its type byte: a sample, a program or another file.
// The type byte is a letter in the coding of the volume kind (`typeLetter`): 'S' and 'P' on an
// S900, 's' and 'p' (0x73, 0x70) on an S1000, and the same with the high bit set (0xF3, 0xF0) on
// an S3000, whose volumes take S1000 files as well. Every job that treats samples apart asks
// this table, not the letter.
#pragma once

#include <cstdint>

#include "volume/volume_kind.h"

namespace tovix {

enum class FileKind { None, Sample, Program, Other };  // None: the slot holds no file

constexpr std::uint8_t kSampleLetter = 'S';
constexpr std::uint8_t kProgramLetter = 'P';

// The kind of file a type letter marks; 0 is the letter of a slot with no file.
constexpr FileKind fileKindOfLetter(std::uint8_t letter) {
  switch (letter) {
    case 0: return FileKind::None;
    case kSampleLetter: return FileKind::Sample;
    case kProgramLetter: return FileKind::Program;
    default: return FileKind::Other;
  }
}

// The kind of file a record of type byte `typeByte` holds on a volume of this kind.
FileKind fileKind(std::uint8_t typeByte, VolumeKind kind);

}  // namespace tovix
