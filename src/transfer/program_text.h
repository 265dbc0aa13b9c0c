// The text of an SFZ file and of a Decent Sampler preset holding groups of regions: a group
// for each program of the instrument, every value of a region written on that region.
#pragma once

#include <span>
#include <string>

#include "transfer/program_modern.h"

namespace tovix {

std::string sfzText(std::span<const RegionGroup> groups);

// Decent Sampler filters a group, not a sample: the regions of a program that filter go into a
// group of their own for each cutoff, named as the program, with a low-pass effect.
std::string decentSamplerText(std::span<const RegionGroup> groups);

}  // namespace tovix
