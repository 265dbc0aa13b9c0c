// What a sample file on a volume holds, as its record and its header tell it: how its data are
// coded and where they begin, the words its header counts and its bytes hold, its rate, how it
// plays, and the header's bytes. The export, the volume check, the pairing of an extract, the
// JSON listing and the import all go by this one answer. Each coding's data have a unit of their
// own (words16.*, s900_packing.*, s900_compressed.*, picked in sample_data.*); the header of
// each is coded in sample_header.*.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "transfer/instrument.h"
#include "volume/file_entry.h"
#include "volume/file_reader.h"
#include "volume/volume.h"

namespace tovix {

// The codings of sample data: the S1000's and S3000's 16-bit words, the S900's 12-bit packed
// cells, and its compressed stream, which the tool reads and never writes.
enum class SampleCoding { Words16, S900Packed, S900Compressed };

// How the data of a sample file are coded, where they begin and how many words its bytes can
// hold: what its header's count is measured against.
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

// The layout of the sample file `entry` on a volume of this kind that holds `volumeBytes`.
// Its bytes are taken as at most the volume holds, whatever length the entry states: a chain
// cannot be longer. A compressed S900 sample holds no more words than its plain packed form
// fits in the blocks its mark counts.
SampleLayout sampleLayout(const FileEntry& entry, VolumeKind kind, long volumeBytes);

// The most words whose S900 packed form fits in `blocks` blocks: 3 bytes for every two.
constexpr long s900WordsInBlocks(long blocks) { return 2 * (blocks * kBlockSize / 3); }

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

// The sample file `entry` on a volume of this kind that holds `volumeBytes`, whose first block
// is `first`. A file shorter than its header gives its layout alone.
SampleInfo sampleInfo(const FileEntry& entry, VolumeKind kind, long volumeBytes, std::span<const std::uint8_t> first);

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
