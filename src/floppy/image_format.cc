#include "floppy/image_format.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

#include "floppy/hfe_image.h"
#include "floppy/mfm_track.h"

namespace tovix {
namespace {

// A raw image is the sectors themselves, track side after track side.
bool decodeRaw(std::vector<std::uint8_t>& file, MediumShape& shape, std::vector<std::uint8_t>& sectors,
               std::vector<Status>& statuses) {
  if (file.size() != shape.bytes()) return false;
  sectors = std::move(file);
  statuses.clear();
  return true;
}

// It has no place for a sector that does not read: such a sector goes in with the bytes it has.
bool encodeRaw(const SectorSource& sectors, std::span<const Status>, MediumShape shape, ReplacedFile& file) {
  std::vector<std::uint8_t> side(static_cast<std::size_t>(shape.sectorsPerTrack) * static_cast<std::size_t>(shape.sectorBytes));
  for (std::size_t at = 0; at < shape.bytes(); at += side.size()) {
    if (!sectors(at, side)) return false;
    file.put(side);
  }
  return true;
}

bool decodeHfeFile(std::vector<std::uint8_t>& file, MediumShape& shape, std::vector<std::uint8_t>& sectors,
                   std::vector<Status>& statuses) {
  return decodeHfe(file, shape, sectors, statuses);
}

// Version 3 images are written back as version 1: every reader of the one reads the other.
bool encodeHfeFile(const SectorSource& sectors, std::span<const Status> statuses, MediumShape shape,
                   ReplacedFile& file) {
  return encodeHfe(sectors, shape, statuses, [&file](std::span<const std::uint8_t> piece) { file.put(piece); });
}

// The 512-byte ones are PC disks: no Akai density finds a sector on them.
constexpr std::array<ImageFormat, 6> kFormats{{
    {"raw high density", 1638400, {}, {10, 1024}, false, decodeRaw, encodeRaw},
    {"raw double density", 819200, {}, {5, 1024}, false, decodeRaw, encodeRaw},
    {"raw PC 1.44 MB", 1474560, {}, {18, 512}, false, decodeRaw, encodeRaw},
    {"raw PC 720 KB", 737280, {}, {9, 512}, false, decodeRaw, encodeRaw},
    {"HFE", 0, kHfeSignature, {10, 1024}, true, decodeHfeFile, encodeHfeFile},
    {"HFE version 3", 0, kHfe3Signature, {10, 1024}, true, decodeHfeFile, encodeHfeFile},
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

bool imageFormatHolds(const ImageFormat& format, MediumShape shape) {
  if (format.shapeInFile) return mfmLayoutOf(shape).has_value();
  return format.shape.sectorsPerTrack == shape.sectorsPerTrack && format.shape.sectorBytes == shape.sectorBytes;
}

std::optional<ImageKind> imageKindNamed(std::string_view path) {
  const std::size_t dot = path.rfind('.');
  if (dot == std::string_view::npos || path.find('/', dot) != std::string_view::npos) return std::nullopt;
  std::string ending(path.substr(dot));
  for (char& c : ending) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (ending == ".img") return ImageKind::Raw;
  if (ending == ".hfe") return ImageKind::Hfe;
  return std::nullopt;
}

// New HFE images are version 1, and raw ones are told by their size.
const ImageFormat& imageFormatOf(ImageKind kind, MediumShape shape) {
  for (const ImageFormat& format : kFormats) {
    const bool raw = format.signature.empty() && format.size == shape.bytes();
    if (kind == ImageKind::Hfe ? format.signature == kHfeSignature : raw) return format;
  }
  return kFormats[0];
}

const ImageFormat& newImageFormat(std::string_view path, MediumShape shape) {
  return imageFormatOf(imageKindNamed(path).value_or(ImageKind::Raw), shape);
}

}  // namespace tovix
