#include "shell/pc_floppy.h"

namespace tovix {
namespace {

// A build without a floppy driver: the drive is never ready, as one without a controller.
class NoFloppyDrive : public Drive {
 public:
  Status reset(const DiskParams&) override { return status::kNotReady; }
  Status read(SectorAddress, int, const DiskParams&, std::span<std::uint8_t>) override { return status::kNotReady; }
  Status write(SectorAddress, int, const DiskParams&, std::span<const std::uint8_t>) override {
    return status::kNotReady;
  }
  Status formatTrack(int, int, const DiskParams&) override { return status::kNotReady; }
  Status flush() override { return status::kOk; }
};

}  // namespace

std::unique_ptr<Drive> pcFloppyDrive(int, FloppyDevice*, std::FILE*, std::function<void(const std::string&)>) {
  return std::make_unique<NoFloppyDrive>();
}

}  // namespace tovix
