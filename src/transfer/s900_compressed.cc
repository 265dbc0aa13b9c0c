/*
 * Unpacks a compressed sample file into 16-bit words, low byte first. The expander pulls file
 * bytes through a callback as it needs bits, so its fields must be read in stream order.
 */
#include "transfer/s900_compressed.h"

#include <array>
#include <vector>

namespace tovix {
namespace {

constexpr unsigned kTwelveBits = 0xFFF;

}  // namespace

unsigned S900Expander::bits(int count) {
  unsigned field = 0;
  for (int i = 0; i < count; ++i) {
    if (bitsInByte_ == 0) {
      if (ranOut_ || !source_(byte_)) {
        ranOut_ = true;
        byte_ = 0;
      }
      bitsInByte_ = 8;
    }
    --bitsInByte_;
    field = field << 1 | (byte_ >> bitsInByte_ & 1u);
  }
  return field;
}

std::int16_t S900Expander::next() {
  if (inGroup_ == kGroup) {
    const unsigned code = bits(4);
    // Code 15 gives changes of 1 bit, code 4 of 12 bits.
    width_ = code == 0 ? 0 : 16 - static_cast<int>(code);
    signs_ = width_ == 0 ? 0 : bits(kGroup);
    inGroup_ = 0;
  }
  const unsigned change = width_ == 0 ? 0 : bits(width_);
  const bool negative = (signs_ >> (kGroup - 1 - inGroup_) & 1u) != 0;
  ++inGroup_;
  // The mask keeps a falling slope modulo 4096: 2 - 5 becomes 4093, which then adds like -3.
  slope_ = (negative ? slope_ - change : slope_ + change) & kTwelveBits;
  value_ = (value_ + slope_) & kTwelveBits;
  // Bit 11 lands in the sign bit: 0x800 comes out as -32768.
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(value_ << 4));
}

WordsRead expandS900(const Volume& volume, const FileEntry& entry, long from, long words, ByteOut& out) {
  std::vector<std::uint8_t> block = volume.blockBuffer();
  FileReader reader = volume.reader(block);
  WordsRead read;
  if (reader.open(entry.start, from)) {
    long left = entry.length - from;
    // The count stops the stream at the file's stated length, even if the reader could give more.
    S900Expander expander([&](std::uint8_t& byte) { return left-- > 0 && reader.next(byte); });
    for (; read.words < words; ++read.words) {
      const auto sample = static_cast<std::uint16_t>(expander.next());
      // Asked before the write, so a sample filled up with zero bits is not given out.
      if (expander.ranOut()) break;
      out.word(static_cast<std::uint8_t>(sample & 0xFF), static_cast<std::uint8_t>(sample >> 8));
    }
    out.flush();
  }
  read.fault = reader.fault();
  read.status = reader.readStatus();
  return read;
}

}  // namespace tovix
