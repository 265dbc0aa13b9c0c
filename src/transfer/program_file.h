// A program file read from its volume along its chain and decoded, as the JSON listing and the
// screen ask for it.
#pragma once

#include "transfer/program_codec.h"
#include "volume/file_entry.h"
#include "volume/file_reader.h"
#include "volume/volume.h"

namespace tovix {

// The longest program: 255 keygroups of the S3000's 192 bytes and its common block. A file
// that says it is longer is read that far: its count cannot ask for more.
constexpr long kLongestProgram = static_cast<long>(kS3000ProgramBlock) * 256;

struct ProgramRead {
  ProgramDecoded decoded;  // of the bytes read: a fault of the chain leaves it empty
  ChainFault fault = ChainFault::None;
  Status status = status::kOk;
};

// The program file `entry` of `volume`: its bytes, as many as its record states and the volume
// holds, decoded in the kind its type byte and the volume give.
ProgramRead readProgram(const Volume& volume, const FileEntry& entry);

}  // namespace tovix
