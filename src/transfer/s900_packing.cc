/*
 * Packs 16-bit samples by pairing sample k of the first half with sample cells + k of the second.
 */
#include "transfer/s900_packing.h"

namespace tovix {

std::vector<std::uint8_t> packS900(std::span<const std::int16_t> samples) {
  const long n = static_cast<long>(samples.size());
  const long cells = s900Cells(n);
  // Three samples make 2 cells: sample 2 pairs with 0, and index 3 reads as 0 beside sample 1.
  auto sample = [&](long i) -> std::uint16_t {
    return i < n ? static_cast<std::uint16_t>(samples[static_cast<std::size_t>(i)]) : 0;
  };
  std::vector<std::uint8_t> packed(static_cast<std::size_t>(3 * cells));
  for (long k = 0; k < cells; ++k) {
    const std::uint16_t low = sample(k);
    const std::uint16_t high = sample(cells + k);
    // For low 0x1234 and high 0xABCD this byte is 0x3C.
    packed[static_cast<std::size_t>(2 * k)] = static_cast<std::uint8_t>((low & 0xF0) | (high >> 4 & 0x0F));
    packed[static_cast<std::size_t>(2 * k + 1)] = static_cast<std::uint8_t>(low >> 8);
    packed[static_cast<std::size_t>(2 * cells + k)] = static_cast<std::uint8_t>(high >> 8);
  }
  return packed;
}

}  // namespace tovix
