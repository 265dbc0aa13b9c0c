// The S900's 12-bit packed sample data: for K = N / 2 rounded up, a word area of K two-byte
// cells followed by a byte area of K bytes. Cell k holds bits 4-7 of sample k (high nibble) and
// of sample K + k (low nibble), then bits 8-15 of sample k; byte k of the byte area holds bits
// 8-15 of sample K + k. Bits 0-3 are not kept.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "base/progress.h"
#include "transfer/byte_out.h"
#include "volume/file_writer.h"
#include "volume/volume.h"

namespace tovix {

constexpr long s900Cells(long words) { return (words + 1) / 2; }

// A sample past the last of an odd count is silence.
std::vector<std::uint8_t> packS900(std::span<const std::int16_t> samples);

// The packed form of `samples` behind the header, in two passes, the word area and then the
// byte area, made whole first. Each pass tells the `words` the header counts as it begins, and
// how many samples it has left at every full block. False once a write has failed.
bool writeS900Packed(FileWriter& writer, std::span<const std::int16_t> samples, long words, const Progress& progress);

// The `cells` cells of the packed data from byte `from` of the file `entry` on, unpacked into
// 2 * `cells` words, their 12 bits in bits 4-15: the word area gives samples 0 to K - 1, then
// the byte area with the word area's low nibbles gives samples K on.
WordsRead unpackS900(const Volume& volume, const FileEntry& entry, long from, long cells, ByteOut& out);

}  // namespace tovix
