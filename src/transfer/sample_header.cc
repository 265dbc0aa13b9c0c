#include "transfer/sample_header.h"

#include <algorithm>

#include "base/little_endian.h"
#include "volume/akai_chars.h"

namespace tovix {
namespace {

void encodeS900(std::span<const std::uint8_t> name, std::int32_t words, std::int32_t rate, std::span<std::uint8_t> h) {
  std::fill_n(h.begin(), kS900HeaderBytes, 0);
  std::copy_n(name.begin(), kS900NameChars, h.begin() + s900::kName);  // ASCII, as typed
  putLe(h, s900::kWords, words, 4);
  putLe(h, s900::kRate, rate, 2);
  h[s900::kTuning] = 0xC0;
  h[s900::kTuning + 1] = 0x03;
  h[s900::kLoudness] = 0x41;
  putLe(h, s900::kEnd, words - 1, 4);  // -1 of an empty sample comes out FF 00 00 00
  h[s900::kPlayMode] = 2;
  constexpr std::uint8_t kFixed40[] = {0x8C, 0xB9, 0x00, 0x4E};
  std::copy(std::begin(kFixed40), std::end(kFixed40), h.begin() + s900::kFixed40);
  constexpr std::uint8_t kFixed54[] = {0xE0, 0x2B, 0x26};
  std::copy(std::begin(kFixed54), std::end(kFixed54), h.begin() + s900::kFixed54);
}

void encodeAkai(VolumeKind kind, std::span<const std::uint8_t> name, std::int32_t words, std::int32_t rate,
                std::span<std::uint8_t> h) {
  std::fill_n(h.begin(), headerBytes(kind), 0);
  h[akai::kHeaderId] = 3;
  h[akai::kBandwidth] = 1;
  h[akai::kRootNote] = 60;
  for (int i = 0; i < kNameChars; ++i) h[akai::kName + i] = static_cast<std::uint8_t>(asciiToAkai(name[i]));
  h[akai::kRateValid] = 0x80;
  h[akai::kRamAddress + 1] = 8;
  h[akai::kRamAddress + 2] = 2;
  putLe(h, akai::kWords, words, 4);
  putLe(h, akai::kPlayEnd, words > 0 ? words - 1 : 0, 4);
  constexpr std::uint8_t kLoop5[] = {0xEA, 0xFF, 0x97, 0x7A};
  std::copy(std::begin(kLoop5), std::end(kLoop5), h.begin() + akai::kLoop5Point);
  h[akai::kPartner] = 0xFF;
  h[akai::kPartner + 1] = 0xFF;
  putLe(h, akai::kRate, rate, 2);
  if (kind == VolumeKind::S1000) {
    constexpr std::uint8_t kTail[] = {0x8E, 0xC3, 0x8E, 0xDB, 0xE8, 0x29};
    std::copy(std::begin(kTail), std::end(kTail), h.begin() + akai::kS1000Tail);
  }
}

}  // namespace

int headerBytes(VolumeKind kind) {
  switch (kind) {
    case VolumeKind::S900: return kS900HeaderBytes;
    case VolumeKind::S1000: return kS1000HeaderBytes;
    default: return kS3000HeaderBytes;
  }
}

std::uint8_t sampleTypeByte(VolumeKind kind) {
  switch (kind) {
    case VolumeKind::S900: return kS900SampleType;
    case VolumeKind::S1000: return kS1000SampleType;
    default: return kS3000SampleType;
  }
}

int encodeSampleHeader(VolumeKind kind, std::span<const std::uint8_t> name, std::int32_t words, std::int32_t rate,
                       std::span<std::uint8_t> file) {
  const int length = headerBytes(kind);
  if (name.size() < kNameChars || file.size() < static_cast<std::size_t>(length)) return 0;
  if (kind == VolumeKind::S900) {
    encodeS900(name, words, rate, file);
  } else {
    encodeAkai(kind, name, words, rate, file);
  }
  return length;
}

long decodeSampleRate(std::span<const std::uint8_t> file, VolumeKind kind) {
  return getLe16(file, kind == VolumeKind::S900 ? s900::kRate : akai::kRate);
}

long decodeSampleWords(std::span<const std::uint8_t> file, VolumeKind kind) {
  return static_cast<long>(getLe(file, kind == VolumeKind::S900 ? s900::kWords : akai::kWords, 4));
}

int sampleDataOffset(std::uint8_t typeByte, VolumeKind kind) {
  if (typeByte == kS1000SampleType) return kS1000HeaderBytes;
  if (typeByte == kS3000SampleType) return kS3000HeaderBytes;
  return headerBytes(kind);
}

}  // namespace tovix
