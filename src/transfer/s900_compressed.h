// The S900's compressed sample data: one bit string, most significant bit of each byte first,
// of groups that code 10 samples each. A group is a 4-bit code c; for c = 0 the 10 samples go
// on with the slope they have, otherwise 10 sign bits (1 = negative) follow, then 10 changes
// of the slope of 16 - c bits each. Slope and value start at 0 and are kept modulo 4096: each
// sample adds its change to the slope, then the slope to the value, whose 12 bits are the
// sample. An encoder codes every group whole and pads the last byte with zero bits.
#pragma once

#include <cstdint>
#include <functional>
#include <utility>

#include "transfer/byte_out.h"
#include "volume/volume.h"

namespace tovix {

// The next byte of the stream into `byte`; false once the stream has ended.
using ByteSource = std::function<bool(std::uint8_t& byte)>;

class S900Expander {
 public:
  explicit S900Expander(ByteSource source) : source_(std::move(source)) {}

  // The next sample, its 12 bits in bits 4-15. Past the end of the stream its bits read as
  // zeros, as other tools read a stream that ends early.
  std::int16_t next();
  // A bit past the end of the stream was needed: the last sample and all after it are not
  // the stream's own.
  bool ranOut() const { return ranOut_; }

 private:
  unsigned bits(int count);

  ByteSource source_;
  std::uint8_t byte_ = 0;
  int bitsInByte_ = 0;
  bool ranOut_ = false;
  int inGroup_ = kGroup;  // samples of the current group given out
  int width_ = 0;
  unsigned signs_ = 0;
  unsigned slope_ = 0;
  unsigned value_ = 0;

  static constexpr int kGroup = 10;
};

// A stream of `bytes` bytes codes at most this many samples: 10 for each 4-bit group of code 0.
constexpr long s900CompressedMostWords(long bytes) { return bytes > 0 ? 20 * bytes : 0; }

// The stream of the file `entry` from byte `from` to its end, decoded into up to `words`
// samples. A stream that ends before the last of them has lost bits that coded samples: the
// samples it completes are given out, and no more.
WordsRead expandS900(const Volume& volume, const FileEntry& entry, long from, long words, ByteOut& out);

}  // namespace tovix
