// How the data of a sample file are coded, where they begin and how many sample words its
// bytes can hold: what the export and the volume check measure a file's header against.
#pragma once

#include <cstdint>

#include "volume/volume_kind.h"

namespace tovix {

enum class SampleCoding { Words16, S900Packed, S900Compressed };

struct SampleLayout {
  SampleCoding coding = SampleCoding::Words16;
  int header = 0;          // the first data byte
  bool wholeHeader = false;  // the file is at least as long as its header
  // The words the data bytes hold: whole 16-bit words, two for each whole S900 cell, or the
  // most a compressed stream of that many bytes can code (only decoding it tells how many).
  long held = 0;
};

// Whether a header that counts `counted` words promises more than the file holds. The count of
// a 16-bit sample is taken as a hint that may be one too many (writers differ on whether it
// counts the end frame); the data the file holds are what is read either way.
bool promisesMoreThanHeld(long counted, long held, SampleCoding coding);

// The layout of a sample file of `length` bytes with this type byte, on a volume of this kind;
// `compressed` is the S900 directory's mark.
SampleLayout sampleLayout(long length, VolumeKind kind, std::uint8_t typeByte, bool compressed);

}  // namespace tovix
