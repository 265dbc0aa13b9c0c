// Any bytes as an HFE image. Besides not crashing, an image that decodes must come back whole
// through the tool's own encoding: written again from its sectors and their statuses, it
// decodes to the same shape, the same sectors and the same statuses (an image of a PC disk
// gives none, and is not written). The cylinders that the input lacks have no sector found:
// the image is written again with the input's cylinders alone, which decodes the same as the
// whole disk written and cut there, only sooner. The buffers the images decode into are reused
// from one input to the next.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "floppy/hfe_image.h"
#include "floppy/mfm_track.h"
#include "fuzz_support.h"

namespace {

struct Decoded {
  tovix::MediumShape shape{};
  std::vector<std::uint8_t> sectors;
  std::vector<tovix::Status> statuses;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tovix;
  static Decoded first;
  static Decoded again;
  if (!decodeHfe(std::span(data, size), first.shape, first.sectors, first.statuses)) return 0;
  const MediumShape shape = first.shape;
  // Tracks of another shape (a PC disk's) give no sectors, and are never written again.
  if (!mfmLayoutOf(shape)) {
    if (shape.sectorBytes == kBlockSize) fuzz::fail("a disk of 1024-byte sectors of no Akai density");
    if (!first.sectors.empty() || !first.statuses.empty()) fuzz::fail("a disk of another shape gives sectors");
    return 0;
  }
  const std::size_t count = shape.bytes() / static_cast<std::size_t>(shape.sectorBytes);
  if (first.sectors.size() != shape.bytes()) fuzz::fail("the sectors decoded do not fill the disk");
  if (!first.statuses.empty() && first.statuses.size() != count) fuzz::fail("the statuses decoded are not one a sector");

  const int cylinders = std::clamp<int>(data[9], 1, kCylinders);
  const std::vector<std::uint8_t> image = encodeHfe(first.sectors, shape, first.statuses, cylinders);
  if (!decodeHfe(image, again.shape, again.sectors, again.statuses)) fuzz::fail("the image written again does not decode");
  if (again.shape.sectorsPerTrack != shape.sectorsPerTrack || again.shape.sectorBytes != shape.sectorBytes) {
    fuzz::fail("the image written again has another shape");
  }
  if (again.sectors != first.sectors) fuzz::fail("the image written again holds other sectors");
  if (again.statuses != first.statuses) fuzz::fail("the image written again has other sectors that do not read");
  return 0;
}
