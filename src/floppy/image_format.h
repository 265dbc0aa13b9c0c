// The kinds of image file a drive can be: told by their size or by a signature at their start.
// Each says how its bytes become the sectors of a disk and back; a new kind is one entry.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "base/replaced_file.h"
#include "floppy/memory_drive.h"

namespace tovix {

struct ImageFormat {
  std::string_view name;
  std::size_t size;             // the file's size, for a format told by its size (0 otherwise)
  std::string_view signature;   // the file's first bytes, for a format told by them
  MediumShape shape;
  // The sectors of the disk, in order, made from the file's bytes (which it may take over);
  // false when the file is not well formed.
  bool (*decode)(std::vector<std::uint8_t>& file, MediumShape shape, std::vector<std::uint8_t>& sectors);
  // Writes the file of these sectors.
  void (*encode)(std::span<const std::uint8_t> sectors, MediumShape shape, ReplacedFile& file);
};

// The format of a file that begins with `start` and has `size` bytes, if any.
const ImageFormat* imageFormatOf(std::span<const std::uint8_t> start, std::size_t size);

// The format a new image is written in: raw high density.
const ImageFormat& newImageFormat();

// The most bytes of a file's start that `imageFormatOf` looks at.
constexpr std::size_t kSignatureBytes = 16;

}  // namespace tovix
