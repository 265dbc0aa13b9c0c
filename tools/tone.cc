// Writes a mono 16-bit .WAV of a sine tone, for the demo and the benchmarks:
//   tovix-tone FILE HZ RATE SECONDS
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>

#include "transfer/wav_header.h"

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: tovix-tone FILE HZ RATE SECONDS\n");
    return 2;
  }
  const double hz = std::atof(argv[2]);
  const int rate = std::atoi(argv[3]);
  const double seconds = std::atof(argv[4]);
  // The fraction is dropped: rate 44100 for 0.5 seconds gives 22050 samples, hence 44100 data
  // bytes.
  const long samples = static_cast<long>(rate * seconds);
  std::FILE* out = std::fopen(argv[1], "wb");
  if (out == nullptr || rate <= 0 || samples < 0) {
    std::fprintf(stderr, "tovix-tone: cannot write %s\n", argv[1]);
    return 1;
  }
  const auto header = tovix::wavHeader(rate, static_cast<std::int32_t>(2 * samples));
  std::fwrite(header.data(), 1, header.size(), out);
  for (long i = 0; i < samples; ++i) {
    const double v = 0.5 * std::sin(2 * std::numbers::pi * hz * static_cast<double>(i) / rate);
    // Going through int16_t to uint16_t keeps the two's complement bits, so -2 becomes 0xFFFE and
    // goes out as FE FF, low byte first.
    const auto s = static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(v * 32767)));
    std::fputc(s & 0xFF, out);
    std::fputc(s >> 8, out);
  }
  // fclose writes out what is still buffered, so a disk that fills up at that point gives exit
  // status 1.
  return std::fclose(out) == 0 ? 0 : 1;
}
