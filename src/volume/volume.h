// A volume as loading leaves it in memory: the 64 directory slots, the block map, the label
// and what was learnt about the disk on the way.
#pragma once

#include <array>
#include <cstdint>

#include "volume/layout.h"

namespace tovix {

struct DirTable {
  std::array<std::uint8_t, kNameChars + 1> name{};  // 12 characters and a NUL
  std::uint8_t type = 0;   // type letter, 0 for a slot that holds no file
  std::uint8_t orig = 0;   // type byte as stored
  std::int32_t length = 0;
  std::uint16_t start = 0;
};

struct Volume {
  std::array<DirTable, kSlots> entry{};
  std::array<std::uint16_t, kMaxBlocks> map{};
  std::array<std::uint8_t, kLabelChars + 1> label{};
  std::int32_t free = 0;     // bytes: 1024 for each free map entry of the volume
  std::uint16_t numtot = 0;  // slots whose type byte is not 0
  std::uint16_t type = kS900;  // volume kind
  std::uint16_t dens = 10;     // sectors per track side
  // The block map and, on an S3000 volume, its directory were read without failure. A volume
  // that was not read whole is never written back.
  bool readWhole = false;
  // The second half of the S3000 directory's second block, behind record 63: the samplers keep
  // further records there, which go back to the disk as they came.
  std::array<std::uint8_t, 512> s3000Beyond{};

  int blocks() const { return 160 * dens; }
  bool holdsBlock(long b) const { return b >= 0 && b < blocks(); }
};

}  // namespace tovix
