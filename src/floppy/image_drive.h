// A disk image file as a drive. The image is loaded whole at first use into a memory drive,
// writes change that copy (later reads see them), and a flush publishes all of them at once
// through a file replaced whole. A run that stops before the flush leaves the image exactly as
// it was.
//
// One run at a time changes an image: a run that only reads holds a shared lock on the file, one
// that writes an exclusive lock, from the load until the drive goes away (a writer that makes a
// new image locks its folder). A run that finds the image locked says so once and waits.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "floppy/image_format.h"
#include "floppy/memory_drive.h"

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

 private:
  enum class State { Unread, Missing, Unreadable, NoGeometry, Ready };

  void open();
  // Opens the image and takes its lock; false (state set) when it cannot be opened.
  bool openLocked(int& fd);
  // Takes the lock of `fd`, waiting while another run holds it (said once); false when the file
  // system gives no lock.
  bool lock(int fd, bool& told);
  // For a writer of an image that is not there: takes the lock of its folder. False when the
  // image was made meanwhile.
  bool lockMissing(bool& told);
  void load(int fd, std::size_t size);
  Status readyStatus() const;

  std::string path_;
  DriveAccess access_;
  std::function<void(const std::string&)> waiting_;
  State state_ = State::Unread;
  bool writable_ = false;
  int lockFd_ = -1;
  const ImageFormat* format_ = nullptr;
  std::unique_ptr<MemoryDrive> disk_;
};

}  // namespace tovix
