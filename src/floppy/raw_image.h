// A raw image file (the sectors themselves, track side after track side) as a disk that reads
// only what a job touches. A read goes straight to the file, but for a chain read block after
// block, which reads a window of a few track sides in one go; the sectors written stay in the
// window until it moves on, and then go to the image's next version, a file beside the image
// that is made at the first such move. Publishing puts in the next version what was never
// written, copied from the image as it is, syncs it and renames it over the image: old image or
// new, never a torn one, and a sector that is written whole is never read.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "base/replaced_file.h"
#include "floppy/memory_drive.h"

namespace tovix {

class RawImage {
 public:
  // What made the last call fail, with its errno; None when it did not fail so.
  enum class Failure { None, ReadImage, CreateNext, WriteNext };

  // `fd` is the image at `path`, open for reading, with sectors of `shape`; it is the
  // RawImage's from now on.
  RawImage(std::string path, int fd, MediumShape shape);
  ~RawImage();
  RawImage(const RawImage&) = delete;
  RawImage& operator=(const RawImage&) = delete;

  // As a MemoryDrive answers: the sector size and the track side must be the image's.
  Status read(SectorAddress at, int count, const DiskParams& params, std::span<std::uint8_t> data);
  Status write(SectorAddress at, int count, const DiskParams& params, std::span<const std::uint8_t> data);

  MediumShape shape() const { return shape_; }
  bool changed() const { return changed_; }
  Failure failure() const { return failure_; }
  int error() const { return error_; }

  // Puts the image as written in place of the file; false when that failed (failure() says
  // why), which leaves the file as it was.
  bool publish();

 private:
  std::size_t sectors() const { return written_.size(); }
  std::size_t sectorBytes() const { return static_cast<std::size_t>(shape_.sectorBytes); }
  // The first sector of a transfer, or false when the image has no such sectors.
  bool locate(SectorAddress at, int count, const DiskParams& params, std::size_t& first) const;
  // The window over the sector `s`, the one before it written out; false on a failure.
  bool moveTo(std::size_t s);
  // The sectors of the window that are not in it yet, from the next version or the image.
  bool fill();
  // Whether a read of `count` sectors from `first` goes straight to the image, not through the
  // window: one that does not carry on a chain read in order, of sectors not written.
  bool readsStraight(std::size_t first, int count) const;
  bool readImage(std::uint8_t* into, std::size_t bytes, std::size_t at, int fd);
  // The window's changed sectors into the next version, made now if it is not yet.
  bool writeOut();
  bool fail(Failure failure, int error);

  std::string path_;
  int fd_;
  MediumShape shape_;
  std::unique_ptr<ReplacedFile> next_;
  int nextFd_ = -1;            // the next version, to read back what it holds
  std::vector<bool> written_;  // the sectors the next version holds
  bool lost_ = false;          // a publication failed after the next version was written
  std::size_t windowFirst_ = 0;
  std::size_t windowSectors_ = 0;
  std::unique_ptr<std::uint8_t[]> window_;  // left as it comes: only the sectors held are read
  enum class Held : std::uint8_t { No, Read, Changed };
  std::vector<Held> held_;  // of each sector of the window
  bool windowSet_ = false;
  std::size_t readEnd_ = 0;  // the sector after the last one read
  bool readAny_ = false;
  bool changed_ = false;
  Failure failure_ = Failure::None;
  int error_ = 0;
};

}  // namespace tovix
