// The 44-byte header of the .WAV files the export writes: RIFF, a 16-byte PCM format chunk of
// 16-bit samples, and the data chunk right behind it. Chunks after the data (a `smpl` chunk)
// count in the RIFF size only.
#pragma once

#include <array>
#include <cstdint>

namespace tovix {

constexpr int kWavHeaderBytes = 44;

std::array<std::uint8_t, kWavHeaderBytes> wavHeader(std::int32_t fs, std::int32_t dataSize, int channels = 1,
                                                     std::int32_t trailingBytes = 0);

}  // namespace tovix
