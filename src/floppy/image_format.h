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
  bool shapeInFile;  // the file says its shape: the sectors on its tracks (an Akai one, or a PC's)
  // The sectors of the disk, in order, made from the file's bytes (which it may take over), and
  // their statuses; `shape` comes in as the format's and a shape in the file replaces it (of
  // another shape than an Akai disk's, with no sectors). False when the file is not well formed.
  bool (*decode)(std::vector<std::uint8_t>& file, MediumShape& shape, std::vector<std::uint8_t>& sectors,
                 std::vector<Status>& statuses);
  // Writes the file of these sectors, of a shape the format holds, taking them a track side or a
  // cylinder at a time. False when the source fails.
  bool (*encode)(const SectorSource& sectors, std::span<const Status> statuses, MediumShape shape,
                 ReplacedFile& file);
};

// Whether a disk of that shape can be written in the format.
bool imageFormatHolds(const ImageFormat& format, MediumShape shape);

// The format of a file that begins with `start` and has `size` bytes, if any.
const ImageFormat* imageFormatOf(std::span<const std::uint8_t> start, std::size_t size);

// The kinds of image file the end of a name can ask for: a new image, or the copy of a disk.
enum class ImageKind { Raw, Hfe };

// What the end of a file's name (".img" or ".hfe", in either case) says the file is; none for
// another name. Only a file that is not there yet is made by its name: one that is there is
// told by its bytes.
std::optional<ImageKind> imageKindNamed(std::string_view path);

// The format of that kind for a disk of `shape`, an Akai one.
const ImageFormat& imageFormatOf(ImageKind kind, MediumShape shape);

// The format a new image named `path` is written in: HFE for a name that says so, raw otherwise.
const ImageFormat& newImageFormat(std::string_view path, MediumShape shape);

// The largest file of a format told by its signature: an HFE track table addresses 65535
// blocks of 512 bytes, each track at most 64 KB long.
constexpr std::size_t kLargestSignedImage = 65536u * 512u + 65536u;

// The most bytes of a file's start that `imageFormatOf` looks at.
constexpr std::size_t kSignatureBytes = 16;

}  // namespace tovix
