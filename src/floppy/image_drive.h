// A raw disk image as a drive. The image is read whole at first use, writes change the copy in
// memory (later reads see them), and a flush publishes all of them at once: a temporary file
// beside the image, written whole, synced and renamed over it. A run that stops before the
// flush leaves the image exactly as it was.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "floppy/drive.h"

namespace tovix {

class ImageDrive : public Drive {
 public:
  explicit ImageDrive(std::string path);

  Status reset(const MediaParams& media) override;
  Status read(SectorAddress at, int count, const MediaParams& media,
              std::span<std::uint8_t> data) override;
  Status write(SectorAddress at, int count, const MediaParams& media,
               std::span<const std::uint8_t> data) override;
  Status formatTrack(int cylinder, int head, std::span<const FormatTable> fields,
                     const MediaParams& media) override;
  Status flush() override;

 private:
  enum class State { Unread, Missing, Unreadable, NoGeometry, Ready };

  void open();
  // The byte offset of a transfer, or a status when the medium has no such sectors.
  Status locate(SectorAddress at, int count, const MediaParams& media, std::size_t& offset) const;
  Status readyStatus() const;
  void makeHighDensity(std::uint8_t fill);

  std::string path_;
  State state_ = State::Unread;
  bool writable_ = false;
  bool dirty_ = false;
  mode_t mode_ = 0;
  int sectorsPerTrack_ = 0;
  int sectorBytes_ = 0;
  std::vector<std::uint8_t> bytes_;
};

}  // namespace tovix
