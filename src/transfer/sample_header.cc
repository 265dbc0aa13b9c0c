#include "transfer/sample_header.h"

#include <algorithm>

#include "base/little_endian.h"
#include "volume/akai_chars.h"
#include "volume/layout.h"

namespace tovix {
namespace {

void s900Header(std::span<const std::uint8_t> name, std::int32_t words, std::int32_t fs,
                std::span<std::uint8_t> h) {
  std::fill_n(h.begin(), kS900HeaderBytes, 0);
  std::copy_n(name.begin(), kS900NameChars, h.begin());  // ASCII, as typed
  putLe(h, 16, words, 4);
  putLe(h, kS900RateOffset, fs, 2);
  h[22] = 0xC0;
  h[23] = 0x03;
  h[26] = 0x41;
  putLe(h, 28, words - 1, 4);  // -1 of an empty sample comes out FF 00 00 00
  h[37] = 2;
  h[40] = 0x8C;
  h[41] = 0xB9;
  h[43] = 0x4E;
  h[54] = 0xE0;
  h[55] = 0x2B;
  h[56] = 0x26;
}

int akaiHeader(int kind, std::span<const std::uint8_t> name, std::int32_t words, std::int32_t fs,
               std::span<std::uint8_t> h) {
  const int length = headerBytes(kind);
  std::fill_n(h.begin(), length, 0);
  h[0] = 3;
  h[1] = 1;
  h[2] = 60;
  for (int i = 0; i < kNameChars; ++i) h[3 + i] = static_cast<std::uint8_t>(asci2akai(name[i]));
  h[15] = 0x80;
  h[23] = 8;
  h[24] = 2;
  putLe(h, 26, words, 4);                         // number of sample words
  putLe(h, 34, words > 0 ? words - 1 : 0, 4);     // the last word
  constexpr std::uint8_t kFixed86[] = {0xEA, 0xFF, 0x97, 0x7A};
  std::copy(std::begin(kFixed86), std::end(kFixed86), h.begin() + 86);
  h[136] = 0xFF;
  h[137] = 0xFF;
  putLe(h, kAkaiRateOffset, fs, 2);
  if (kind == kS1000) {
    constexpr std::uint8_t kS1000Extra[] = {0x8E, 0xC3, 0x8E, 0xDB, 0xE8, 0x29};
    std::copy(std::begin(kS1000Extra), std::end(kS1000Extra), h.begin() + 143);
  }
  return length;
}

}  // namespace

int headerBytes(int kind) {
  switch (kind) {
    case kS900: return kS900HeaderBytes;
    case kS1000: return kS1000HeaderBytes;
    default: return kS3000HeaderBytes;
  }
}

std::uint8_t sampleTypeByte(int kind) {
  switch (kind) {
    case kS900: return kS900SampleType;
    case kS1000: return kS1000SampleType;
    default: return kS3000SampleType;
  }
}

int akaihead(int kind, std::span<const std::uint8_t> name, std::int32_t words, std::int32_t fs,
             std::span<std::uint8_t, 1024> block) {
  if (name.size() < kNameChars) return 0;
  if (kind == kS900) {
    s900Header(name, words, fs, block);
    return kS900HeaderBytes;
  }
  return akaiHeader(kind, name, words, fs, block);
}

int sampleDataOffset(std::uint8_t typeByte, int kind) {
  if (typeByte == kS1000SampleType) return kS1000HeaderBytes;
  if (typeByte == kS3000SampleType) return kS3000HeaderBytes;
  return headerBytes(kind);
}

}  // namespace tovix
