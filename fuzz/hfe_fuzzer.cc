// Any bytes as an HFE image. Besides not crashing, an image that decodes must come back whole
// through the tool's own encoding: written again from its sectors and their statuses, it
// decodes to the same shape, the same sectors and the same statuses. The cylinders that the
// input lacks have no sector found, and neither have the empty tracks written for them: the
// image written again is cut to the input's cylinders, which decodes the same, only sooner.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "floppy/hfe_image.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tovix;
  MediumShape shape{};
  std::vector<std::uint8_t> sectors;
  std::vector<Status> statuses;
  if (!decodeHfe(std::span(data, size), shape, sectors, statuses)) return 0;
  const std::size_t count = shape.bytes() / static_cast<std::size_t>(shape.sectorBytes);
  if (sectors.size() != shape.bytes()) fuzz::fail("the sectors decoded do not fill the disk");
  if (!statuses.empty() && statuses.size() != count) fuzz::fail("the statuses decoded are not one a sector");

  std::vector<std::uint8_t> again = encodeHfe(sectors, shape, statuses);
  const std::size_t cylinders = std::min<std::size_t>(data[9], kCylinders);
  const std::size_t trackBlocks = (again.at(514) + 256u * again.at(515) + 511) / 512;
  again.resize((2 + cylinders * trackBlocks) * 512);
  again[9] = static_cast<std::uint8_t>(cylinders);
  MediumShape shapeAgain{};
  std::vector<std::uint8_t> sectorsAgain;
  std::vector<Status> statusesAgain;
  if (!decodeHfe(again, shapeAgain, sectorsAgain, statusesAgain)) fuzz::fail("the image written again does not decode");
  if (shapeAgain.sectorsPerTrack != shape.sectorsPerTrack || shapeAgain.sectorBytes != shape.sectorBytes) {
    fuzz::fail("the image written again has another shape");
  }
  if (sectorsAgain != sectors) fuzz::fail("the image written again holds other sectors");
  if (statusesAgain != statuses) fuzz::fail("the image written again has other sectors that do not read");
  return 0;
}
