#include "floppy/image_format.h"

#include <algorithm>
#include <array>

namespace tovix {
namespace {

// A raw image is the sectors themselves, track side after track side.
bool decodeRaw(std::vector<std::uint8_t>& file, MediumShape shape, std::vector<std::uint8_t>& sectors) {
  if (file.size() != shape.bytes()) return false;
  sectors = std::move(file);
  return true;
}

void encodeRaw(std::span<const std::uint8_t> sectors, MediumShape, ReplacedFile& file) { file.put(sectors); }

// The 512-byte ones are PC disks: no Akai density finds a sector on them.
constexpr std::array<ImageFormat, 4> kFormats{{
    {"raw high density", 1638400, {}, {10, 1024}, decodeRaw, encodeRaw},
    {"raw double density", 819200, {}, {5, 1024}, decodeRaw, encodeRaw},
    {"raw PC 1.44 MB", 1474560, {}, {18, 512}, decodeRaw, encodeRaw},
    {"raw PC 720 KB", 737280, {}, {9, 512}, decodeRaw, encodeRaw},
}};

bool hasSignature(const ImageFormat& format, std::span<const std::uint8_t> start) {
  return !format.signature.empty() && start.size() >= format.signature.size() &&
         std::equal(format.signature.begin(), format.signature.end(), start.begin(),
                    [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
}

}  // namespace

const ImageFormat* imageFormatOf(std::span<const std::uint8_t> start, std::size_t size) {
  for (const ImageFormat& format : kFormats) {
    if (hasSignature(format, start)) return &format;
  }
  for (const ImageFormat& format : kFormats) {
    if (format.signature.empty() && format.size == size) return &format;
  }
  return nullptr;
}

const ImageFormat& newImageFormat() { return kFormats[0]; }

}  // namespace tovix
