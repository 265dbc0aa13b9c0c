// The kinds of image file a drive can be: told by their size or by a signature at their start.
// Each says how its bytes become the sectors of a disk and back; a new kind is one entry. A disk
// may have sectors that do not read: their statuses travel beside the sectors, one a sector, or
// none at all when every sector reads.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "base/replaced_file.h"
#include "floppy/memory_drive.h"
#include "floppy/status.h"

namespace tovix {

struct ImageFormat {
  std::string_view name;
  std::size_t size;             // the file's size, for a format told by its size (0 otherwise)
  std::string_view signature;   // the file's first bytes, for a format told by them
  MediumShape shape;
  bool shapeInFile;  // the file says its shape, which is then one that mfmLayoutOf knows
  // The sectors of the disk, in order, made from the file's bytes (which it may take over), and
  // their statuses; `shape` comes in as the format's and a shape in the file replaces it. False
  // when the file is not well formed.
  bool (*decode)(std::vector<std::uint8_t>& file, MediumShape& shape, std::vector<std::uint8_t>& sectors,
                 std::vector<Status>& statuses);
  // Writes the file of these sectors, of a shape the format holds.
  void (*encode)(std::span<const std::uint8_t> sectors, std::span<const Status> statuses, MediumShape shape,
                 ReplacedFile& file);
};

// Whether a disk of that shape can be written in the format.
bool imageFormatHolds(const ImageFormat& format, MediumShape shape);

// The format of a file that begins with `start` and has `size` bytes, if any.
const ImageFormat* imageFormatOf(std::span<const std::uint8_t> start, std::size_t size);

// The format a new image is written in: raw high density.
const ImageFormat& newImageFormat();

// The most bytes of a file's start that `imageFormatOf` looks at.
constexpr std::size_t kSignatureBytes = 16;

}  // namespace tovix
