// The 44-byte header of the .WAV files the export writes: RIFF, a 16-byte PCM format chunk of
// one 16-bit channel, and the data chunk right behind it.
#pragma once

#include <array>
#include <cstdint>

namespace tovix {

constexpr int kWavHeaderBytes = 44;

std::array<std::uint8_t, kWavHeaderBytes> wavHeader(std::int32_t fs, std::int32_t dataSize);

}  // namespace tovix
