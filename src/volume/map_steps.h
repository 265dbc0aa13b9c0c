// The block map is worked 16 entries a step, each step's entries copied into a small array
// first, with equality worked out as arithmetic: in the fuzzing build every index into the map
// and every comparison would otherwise be checked or traced one by one, at many times the cost
// of the work. These loops run over all 1600 entries at every load, listing and check.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tovix {

constexpr std::size_t kMapStep = 16;

// 1 when a equals b, else 0.
constexpr unsigned same(std::uint32_t a, std::uint32_t b) { return static_cast<unsigned>((static_cast<std::uint64_t>(a ^ b) - 1u) >> 63); }

}  // namespace tovix
