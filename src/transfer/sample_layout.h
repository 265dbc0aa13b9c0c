// How the data of a sample file are coded, where they begin and how many sample words its
// bytes can hold: what the export and the volume check measure a file's header against.
#pragma once

#include <cstdint>

#include "volume/file_entry.h"
#include "volume/volume_kind.h"

namespace tovix {

enum class SampleCoding { Words16, S900Packed, S900Compressed };

struct SampleLayout {
  SampleCoding coding = SampleCoding::Words16;
  int header = 0;          // the first data byte
  bool wholeHeader = false;  // the file is at least as long as its header
  // The words the data bytes hold: whole 16-bit words, two for each whole S900 cell, or the
  // most a compressed stream of that many bytes can code and its mark allows (only decoding it
  // tells how many).
  long held = 0;
};

// Whether a header that counts `counted` words promises more than the file holds. The count of
// a 16-bit sample is taken as a hint that may be one too many (writers differ on whether it
// counts the end frame); the data the file holds are what is read either way.
bool promisesMoreThanHeld(long counted, long held, SampleCoding coding);

// The layout of the sample file `entry` on a volume of this kind and of `volumeBlocks` blocks.
// Its bytes are taken as at most the volume holds, whatever length the entry states: a chain
// cannot be longer. A compressed S900 sample holds no more words than its plain packed form
// fits in the blocks its mark counts.
SampleLayout sampleLayout(const FileEntry& entry, VolumeKind kind, long volumeBlocks);

// The most words whose S900 packed form fits in `blocks` blocks: 3 bytes for every two.
constexpr long s900WordsInBlocks(long blocks) { return 2 * (blocks * kBlockSize / 3); }

}  // namespace tovix
