// An HFE image file as a disk that decodes only the track sides a job touches. The header and
// the track table are read first, then the track sides in order up to the first that holds any
// sector: that side says what the disk is, an Akai disk (high density when it holds a sector
// past the fifth) or a disk of another sector size (a PC's). An image with no sector on any side
// is a blank disk, of the density its header's bit rate says.
//
// A side is read and decoded when a job first reads or writes it; the few last decoded stay in
// memory, and so do the sides written. The image's next version is a copy of the file under a
// temporary name, with the density's bit rate in its header and the sides written laid down over
// it, each in its own place: every other byte of the file stays as it was. It is made when more
// sides are written than a few, and the oldest of them then go into it (and are read back from
// it); publishing lays down the rest, syncs it and renames it over the image. A version 3 image,
// or a side with no place in the file that holds a turn of its density, cannot be written so:
// the whole disk is then taken (wholeDisk) and written again in the image's format.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "base/replaced_file.h"
#include "floppy/hfe_image.h"
#include "floppy/memory_drive.h"
#include "floppy/mfm_track.h"

namespace tovix {

class HfeDisk {
 public:
  // What made the last call fail, with its errno; None when it did not fail so. NotWhole: the
  // file is not a well-formed HFE image (also a version 3 side found so only when decoded).
  enum class Failure { None, NotWhole, ReadImage, CreateNext, WriteNext };
  enum class Kind { Akai, OtherSize, Blank };

  // `fd` is the image at `path`, open for reading, of `size` bytes; it is the HfeDisk's from now
  // on.
  HfeDisk(std::string path, int fd, std::size_t size);
  ~HfeDisk();
  HfeDisk(const HfeDisk&) = delete;
  HfeDisk& operator=(const HfeDisk&) = delete;

  // Reads the header, the table and the sides up to the first that holds a sector; false when
  // that fails (failure() says why).
  bool load();
  Kind kind() const { return kind_; }
  // Of an Akai or blank disk: its sectors; of another disk, the commonest sector size on the
  // side that said so, and the highest sector number of that size.
  MediumShape shape() const { return shape_; }
  // No sector at all on the disk, and none written since.
  bool blank() const { return kind_ == Kind::Blank && !changed_; }

  // As a MemoryDrive answers, from the sectors found on the tracks: the sector size and the
  // track side must be the disk's.
  Status read(SectorAddress at, int count, const DiskParams& params, std::span<std::uint8_t> data);
  Status write(SectorAddress at, int count, const DiskParams& params, std::span<const std::uint8_t> data);
  // What a read of one sector of the disk answers, from 0 in the order of the sides.
  Status statusOf(std::size_t block);

  bool changed() const { return changed_; }
  Failure failure() const { return failure_; }
  int error() const { return error_; }

  // Whether publish() can lay the changed sides down in place.
  bool writesInPlace() const;
  // Puts the image as written in place of the file; false when that failed, which leaves the
  // file as it was.
  bool publish();
  // Every sector of the disk as it is now, and their statuses (empty when all read); false when
  // a side could not be read.
  bool wholeDisk(std::vector<std::uint8_t>& sectors, std::vector<Status>& statuses);

 private:
  struct Side {
    std::vector<std::uint8_t> sectors;
    std::vector<Status> statuses;
    bool changed = false;
    std::uint64_t used = 0;  // when last asked for, to let the oldest go
  };

  std::size_t perSide() const { return static_cast<std::size_t>(shape_.sectorsPerTrack); }
  // Side `number` (cylinder * 2 + head), decoded now when it is not held; null on a failure.
  Side* side(std::size_t number);
  // Whether side `number` can be laid down in its place in the file.
  bool fitsInPlace(std::size_t number) const;
  // The next version, made now if it is not yet; false on a failure.
  bool makeNext();
  // The changed sides of `cylinder` laid down in the next version; false on a failure.
  bool writeOut(std::size_t cylinder);
  // Writes the oldest changed sides out, past the few kept, where they fit in place.
  bool spill();
  // Decodes side `number` into `slots` places; false on a failure.
  bool decode(std::size_t number, std::size_t slots, Side& into, OtherSizeIds* others);
  // The track's bytes from its offset, as far as the file holds them, into track_: from the
  // next version when `next`.
  bool readTrack(std::size_t cylinder, bool next);
  // Lets the oldest sides that were not written go, past the few kept.
  void trim();
  bool fail(Failure failure, int error);

  std::string path_;
  int fd_;
  std::size_t size_;
  HfeHeader header_;
  std::vector<HfeTrack> tracks_;
  Kind kind_ = Kind::Blank;
  MediumShape shape_{};
  std::vector<std::unique_ptr<Side>> sides_;
  std::uint64_t clock_ = 0;
  std::vector<std::uint8_t> track_;
  std::size_t trackHeld_ = SIZE_MAX;  // the cylinder whose bytes track_ holds
  bool trackFromNext_ = false;
  std::unique_ptr<ReplacedFile> next_;
  int nextFd_ = -1;           // the next version, to read back what it holds
  std::vector<bool> inNext_;  // of each side: laid down in the next version
  bool lost_ = false;         // a publication failed after sides went into the next version
  HfeScratch scratch_;
  bool changed_ = false;
  Failure failure_ = Failure::None;
  int error_ = 0;
};

}  // namespace tovix
