/*
 * Recognises an S900 hard disk by its header bytes and decodes them into volume entries, size and
 * block map.
 */
#include "volume/s900_hard_disk.h"

#include <algorithm>

#include "base/little_endian.h"
#include "volume/partition_header.h"

namespace tovix {

bool holdsS900Signature(std::span<const std::uint8_t> header, std::uint64_t diskBytes) {
  // At least 8200 bytes, which also covers the mark read at 0x0602 below.
  if (header.size() < kS900Map + 2 * kS900HeaderBlocks) return false;
  for (int b = 0; b < kS900HeaderBlocks; ++b) {
    if (getLe16(header, kS900Map + 2 * static_cast<std::size_t>(b)) != kS900MapSystem) return false;
  }
  return header[kS900SizeValid] == kS900SizeValidMark || diskBytes > kLargestFloppyBytes;
}

S900HardDiskHeader decodeS900Header(std::span<const std::uint8_t> header) {
  S900HardDiskHeader h;
  // The mark lies behind the size, so a header reaching it holds both size bytes.
  h.sizeValid = header.size() > kS900SizeValid && header[kS900SizeValid] == kS900SizeValidMark;
  h.blocks = h.sizeValid ? getLe16(header, kS900Size) : kS900DefaultBlocks;
  for (int v = 0; v < kS900VolumeEntries; ++v) {
    S900VolumeEntry& entry = h.volumes[static_cast<std::size_t>(v)];
    entry.number = v + 1;
    const std::size_t at = kS900VolumeTable + static_cast<std::size_t>(v) * kS900VolumeEntryBytes;
    // A cut-off entry keeps its number and directory block 0, so inUse() is false.
    if (header.size() < at + kS900VolumeEntryBytes) continue;
    std::copy_n(header.begin() + static_cast<std::ptrdiff_t>(at + kS900VolName), entry.name.size(), entry.name.begin());
    entry.directoryBlock = getLe16(header, at + kS900VolDirectory);
  }
  // A size of 9000 asks for 8191 entries, fewer than `blocks`.
  h.map = decodeMapEntries(header, kS900Map, std::min<std::size_t>(h.blocks, kS900MapEntries));
  return h;
}

}  // namespace tovix
