// The sample header at the start of an Akai sample file, as the samplers lay it out: 60 bytes
// on the S900, 150 on the S1000 and 192 on the S3000, the sample data right behind it.
#pragma once

#include <cstdint>
#include <span>

namespace tovix {

constexpr int kS900HeaderBytes = 60;
constexpr int kS1000HeaderBytes = 150;
constexpr int kS3000HeaderBytes = 192;

constexpr std::uint8_t kS900SampleType = 0x53;
constexpr std::uint8_t kS1000SampleType = 0x73;
constexpr std::uint8_t kS3000SampleType = 0xF3;

// Where the sample rate is kept.
constexpr int kS900RateOffset = 20;
constexpr int kAkaiRateOffset = 138;  // S1000 and S3000

// Clears the header bytes of `block` (the file's first block), fills in the fields for the
// volume kind and returns the header length, where the first data byte goes. `name` holds 12
// characters; `words` is the number of 16-bit sample words.
int akaihead(int kind, std::span<const std::uint8_t> name, std::int32_t words, std::int32_t fs,
             std::span<std::uint8_t, 1024> block);

// Where the sample data of a file of this type byte begin, on a volume of this kind.
int sampleDataOffset(std::uint8_t typeByte, int kind);

// The header length and type byte of the samples this tool writes on a volume of this kind.
int headerBytes(int kind);
std::uint8_t sampleTypeByte(int kind);

}  // namespace tovix
