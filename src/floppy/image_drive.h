// A disk image file as a drive. A raw image is read as the jobs touch it (floppy/raw_image.h),
// an HFE image decoded a track side at a time as the jobs touch it (floppy/hfe_disk.h); a new
// image made is held whole in a memory drive, and so is an HFE image that cannot be written in
// place. Writes change the disk as the drive holds it (later reads see them), and a flush
// publishes all of them at once through a file replaced whole. A run that stops before the flush leaves
// the image exactly as it was.
//
// One run at a time changes an image: a run that only reads holds a shared lock on the file, one
// that writes an exclusive lock, from the load until the drive goes away (a writer that makes a
// new image locks its name until the image is there, base/name_lock.h). A flush moves the lock over to the file
// it put in place. A run that finds the image locked says so once and waits.
//
// Formatting makes a missing image of the density asked, in the format its name asks for (HFE
// for a name ending in .hfe, raw otherwise), or formats an Akai image again at its own density
// and in its own format (an HFE image with no sector at all at the density asked); any other
// file, an HFE image of a PC disk too, is refused, so that no file of the PC's is lost to a
// mistyped name.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/name_lock.h"
#include "floppy/hfe_disk.h"
#include "floppy/image_format.h"
#include "floppy/memory_drive.h"
#include "floppy/raw_image.h"

namespace tovix {

class ImageDrive : public Drive {
 public:
  // `waiting` is called once, with the image's name, when another run holds the image.
  ImageDrive(std::string path, DriveAccess access, std::function<void(const std::string&)> waiting = {});
  ~ImageDrive() override;
  ImageDrive(const ImageDrive&) = delete;
  ImageDrive& operator=(const ImageDrive&) = delete;

  Status reset(const DiskParams& params) override;
  Status read(SectorAddress at, int count, const DiskParams& params,
              std::span<std::uint8_t> data) override;
  Status write(SectorAddress at, int count, const DiskParams& params,
               std::span<const std::uint8_t> data) override;
  Status formatTrack(int cylinder, int head, const DiskParams& params) override;
  Status flush() override;

  // Makes the image a copy of a whole disk of `shape`: its sectors, and their statuses as a
  // MemoryDrive takes them, published in `format` at once. A file that is there is replaced only
  // when it is an Akai image, as a format replaces only such a file; a missing one is made.
  Status replaceWith(const ImageFormat& format, MediumShape shape, std::vector<std::uint8_t> sectors,
                     std::vector<Status> statuses);
  // The same, with the sectors taken from `sectors` a piece at a time as the file is written,
  // never whole in memory. The drive holds no disk after it: it is the run's last use of it.
  Status replaceWith(const ImageFormat& format, MediumShape shape, const SectorSource& sectors,
                     std::span<const Status> statuses);

  // Lets other runs at the image once this run has read all it needs of it and writes nothing
  // more: a --convert then waits for its OUT without holding its source.
  void letGo();

  // Why the drive first refused a transfer, naming the image ("disk.img: No such file or
  // directory"); empty while it has refused none.
  const std::string& problem() const { return problem_; }
  // The other hard links of an image that a flush replaced: they still name the old image.
  long partedLinks() const { return partedLinks_; }

  // A sector of the disk that does not read (HFE images hold such sectors): its block, from 0
  // at the density of the disk, and what its read answered.
  struct UnreadBlock {
    long block;
    Status status;
  };
  // The first such sector of the last read, when that read stopped at one.
  const std::optional<UnreadBlock>& lastUnread() const { return lastUnread_; }

 private:
  enum class State { Unread, Missing, Unreadable, NoGeometry, Ready };

  void open();
  // Opens the image and takes its lock; false (state set) when it cannot be opened.
  bool openLocked(int& fd);
  // Takes the lock of `fd`, waiting while another run holds it (said once); false when the file
  // system gives no lock.
  bool lock(int fd, bool& told);
  // For a writer of an image that is not there: takes the lock of its name. False when the
  // image was made meanwhile.
  bool lockMissing(bool& told);
  void load(int fd);
  Status readyStatus();
  // Keeps the sector that stopped a read of the disk in memory, or none when it read whole.
  void noteUnread(SectorAddress at, int count, const DiskParams& params, Status read);
  // Writes the disk in `format` under a temporary name and renames it over the image.
  Status publish(const ImageFormat& format);
  // The refusal of a replace of the image, if any: it cannot be read, it is no Akai image, or it
  // cannot be written.
  std::optional<Status> refusedReplace();
  // Writes the image whole in `format` from `sectors`, through a file replaced whole.
  Status writeWhole(const ImageFormat& format, const SectorSource& sectors, std::span<const Status> statuses,
                    MediumShape shape);
  // What follows a publication in `format`: the drive's own state and lock.
  Status published(const ImageFormat& format);
  // After a publication: the lock of the file now in place instead of the old file's, or the
  // name's of a new image.
  void lockPublished();
  // Notes `why` as the problem, unless there is one already, and answers `status`.
  Status refuse(Status status, const std::string& why);
  // The raw image's failure as the drive's status and problem.
  Status refuseRaw();
  // The HFE image's failure so.
  Status refuseHfe();
  // Loads an HFE image from `fd`, the drive's own now.
  void loadHfe(int fd);
  // Of the disk the drive holds, raw, HFE or in memory.
  MediumShape shape() const {
    return raw_ != nullptr ? raw_->shape() : hfe_ != nullptr ? hfe_->shape() : disk_->shape();
  }
  bool changed() const {
    return raw_ != nullptr ? raw_->changed() : hfe_ != nullptr ? hfe_->changed() : disk_ != nullptr && disk_->changed();
  }
  // What a read of that block answers, of an HFE image or a disk in memory.
  Status statusOf(std::size_t block);
  std::string whyFor(int error) const;
  std::string notAnAkaiImage() const;
  static std::string folderProblem(int error);

  std::string path_;
  DriveAccess access_;
  std::function<void(const std::string&)> waiting_;
  State state_ = State::Unread;
  bool writable_ = false;
  int lockFd_ = -1;
  NameLock newName_;  // of an image not there yet, until it is
  std::size_t size_ = 0;
  long links_ = 0;
  long partedLinks_ = 0;
  std::string why_;             // of a state other than Ready
  std::string whyNotWritable_;  // when not writable_
  std::string problem_;
  const ImageFormat* format_ = nullptr;
  bool pcDisk_ = false;  // an image whose first sector is a PC boot sector
  std::unique_ptr<RawImage> raw_;      // a raw image, or
  std::unique_ptr<HfeDisk> hfe_;       // an HFE image, or
  std::unique_ptr<MemoryDrive> disk_;  // the disk made whole
  std::optional<MediumShape> otherShape_;  // of tracks that hold no Akai disk
  std::optional<UnreadBlock> lastUnread_;
};

}  // namespace tovix
