// The 44-byte header of the .WAV files the export writes: RIFF, a 16-byte PCM format chunk of
// 16-bit samples, and the data chunk right behind it. Chunks after the data (a `smpl` chunk)
// count in the RIFF size only.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace tovix {

constexpr int kWavHeaderBytes = 44;

std::array<std::uint8_t, kWavHeaderBytes> wavHeader(std::int32_t fs, std::int32_t dataSize, int channels = 1,
                                                     std::int32_t trailingBytes = 0);

// A copy of a sample header as a chunk after the data, as other tools' exports carry it: id
// "S9H " for a 60-byte S900 header, "S1H " for a 150-byte S1000 one, "S3H " for a 192-byte S3000
// one; empty for any other length.
std::vector<std::uint8_t> sampleHeaderChunk(std::span<const std::uint8_t> header);

}  // namespace tovix
