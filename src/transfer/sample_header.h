// The sample header at the start of an Akai sample file, as the samplers lay it out: 60 bytes
// on the S900, 150 on the S1000 and 192 on the S3000, the sample data right behind it. The
// encoder writes the header of a new sample; the decoder beside it reads what the export needs.
#pragma once

#include <cstdint>
#include <span>

#include "volume/volume_kind.h"

namespace tovix {

constexpr int kS900HeaderBytes = 60;
constexpr int kS1000HeaderBytes = 150;
constexpr int kS3000HeaderBytes = 192;

constexpr std::uint8_t kS900SampleType = 0x53;
constexpr std::uint8_t kS1000SampleType = 0x73;
constexpr std::uint8_t kS3000SampleType = 0xF3;

// S900 header fields.
namespace s900 {
constexpr int kName = 0;        // 10 ASCII characters
constexpr int kWords = 16;      // 4 bytes: sample words
constexpr int kRate = 20;       // 2 bytes: Hz
constexpr int kTuning = 22;     // 2 bytes
constexpr int kLoudness = 26;
constexpr int kEnd = 28;        // 4 bytes: the last word
constexpr int kPlayMode = 37;
constexpr int kFixed40 = 40;    // 40-43 and 54-56: what the sampler leaves there
constexpr int kFixed54 = 54;
}  // namespace s900

// S1000 and S3000 header fields.
namespace akai {
constexpr int kHeaderId = 0;
constexpr int kBandwidth = 1;
constexpr int kRootNote = 2;
constexpr int kName = 3;        // 12 Akai character codes
constexpr int kRateValid = 15;
constexpr int kRamAddress = 22; // 4 bytes; the sampler rewrites it
constexpr int kWords = 26;      // 4 bytes: sample words
constexpr int kPlayEnd = 34;    // 4 bytes: the last word
constexpr int kLoop5Point = 86; // 4 bytes of the fifth loop entry, which is not in use
constexpr int kPartner = 136;   // 2 bytes: the stereo partner, FFFF for none
constexpr int kRate = 138;      // 2 bytes: Hz
constexpr int kS1000Tail = 143; // 6 bytes the S1000 leaves there
}  // namespace akai

// Where the sample rate is kept.
constexpr int kS900RateOffset = s900::kRate;
constexpr int kAkaiRateOffset = akai::kRate;

// Clears the header bytes of `file` (the start of the sample file), fills in the fields for
// the volume kind and returns the header length, where the first data byte goes. `name` holds
// 12 characters; `words` is the number of 16-bit sample words.
int encodeSampleHeader(VolumeKind kind, std::span<const std::uint8_t> name, std::int32_t words, std::int32_t rate,
                       std::span<std::uint8_t> file);

// The sample rate of the header that starts `file`, on a volume of this kind.
long decodeSampleRate(std::span<const std::uint8_t> file, VolumeKind kind);
// The sample words the header counts (other tools round an S900 count up to even).
long decodeSampleWords(std::span<const std::uint8_t> file, VolumeKind kind);

// Where the sample data of a file of this type byte begin, on a volume of this kind.
int sampleDataOffset(std::uint8_t typeByte, VolumeKind kind);

// The header length and type byte of the samples this tool writes on a volume of this kind.
int headerBytes(VolumeKind kind);
std::uint8_t sampleTypeByte(VolumeKind kind);

}  // namespace tovix
