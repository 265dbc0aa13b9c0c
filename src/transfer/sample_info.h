// What a sample file on a volume holds, as its record and its header tell it: how its data are
// coded and where they begin, the words its header counts and its bytes hold, its rate, how it
// plays, and the header's bytes. The export, the volume check, the pairing of an extract and
// the JSON listing all go by this one answer.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "floppy/status.h"
#include "transfer/instrument.h"
#include "transfer/sample_layout.h"
#include "volume/file_entry.h"
#include "volume/file_reader.h"
#include "volume/volume.h"

namespace tovix {

struct SampleInfo {
  SampleLayout layout;
  long counted = 0;  // the words (frames) the header counts
  long rate = 0;     // Hz
  Instrument instrument;
  std::vector<std::uint8_t> header;  // the file's first layout.header bytes; empty when not read
  long dataBytes = 0;  // the bytes of the 16-bit words read out of the data

  // The header counts more words than the file holds: reading it would make up the rest.
  bool promisesMore() const { return promisesMoreThanHeld(counted, layout.held, layout.coding); }
};

// The sample file `entry` on a volume of this kind and of `volumeBlocks` blocks, whose first
// block is `first`. A file shorter than its header gives its layout alone.
SampleInfo sampleInfo(const FileEntry& entry, VolumeKind kind, long volumeBlocks, std::span<const std::uint8_t> first);

// The same with the first block read along the chain: a fault when it cannot be read (and the
// layout alone, as for a file shorter than its header).
struct SampleInfoRead {
  SampleInfo info;
  ChainFault fault = ChainFault::None;
  Status status = status::kOk;
};
SampleInfoRead readSampleInfo(const Volume& volume, const FileEntry& entry);

// The coding of the samples this tool writes on a volume of this kind.
constexpr SampleCoding writtenCoding(VolumeKind kind) {
  return kind == VolumeKind::S900 ? SampleCoding::S900Packed : SampleCoding::Words16;
}

// A sample this tool writes on a volume of this kind, of `words` words at `rate` named `name`
// (12 characters): the coding the volume takes, and the header encoded for it, a plain
// import's or, with an instrument, one that plays as it says (see encodeSampleHeader).
SampleInfo newSampleInfo(VolumeKind kind, std::span<const std::uint8_t> name, long words, long rate,
                         const Instrument* instrument);

// Whether two headers read are alike in all but the name they carry: halves of a stereo pair
// that one two-channel file holds whole.
bool alikeButName(const SampleInfo& a, const SampleInfo& b);

}  // namespace tovix
