// An HFE image of a disk's first cylinders alone: the same bytes as the image of the whole disk
// cut after them, with the header's count of cylinders telling so.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "floppy/hfe_image.h"

namespace tovix {
namespace {

TEST(HfeCut, FirstCylindersAreTheWholeImageCutThere) {
  for (const MediumShape shape : {MediumShape{10, 1024}, MediumShape{5, 1024}}) {
    std::vector<std::uint8_t> sectors(shape.bytes());
    for (std::size_t i = 0; i < sectors.size(); ++i) sectors[i] = static_cast<std::uint8_t>(i * 31 + i / 1024);
    std::vector<Status> statuses(shape.bytes() / 1024, status::kOk);
    statuses[3] = status::kUncorrectableRead;  // a data field whose CRC fails
    statuses[27] = status::kSectorNotFound;    // a sector left out
    const std::vector<std::uint8_t> whole = encodeHfe(sectors, shape, statuses);
    ASSERT_FALSE(whole.empty());
    for (const int cylinders : {1, 2, 7, kCylinders}) {
      std::vector<std::uint8_t> cut = encodeHfe(sectors, shape, statuses, cylinders);
      ASSERT_LT(cut.size(), whole.size() + 1);
      EXPECT_EQ(cut[9], cylinders);
      std::vector<std::uint8_t> expected(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut.size()));
      expected[9] = static_cast<std::uint8_t>(cylinders);
      // The table's entries past the cylinders written say nothing of them.
      const std::size_t tableEnd = 512 + 4 * static_cast<std::size_t>(cylinders);
      std::fill(expected.begin() + static_cast<std::ptrdiff_t>(tableEnd), expected.begin() + 1024, 0xFF);
      EXPECT_EQ(cut, expected) << cylinders << " cylinders of " << shape.sectorsPerTrack;
    }
  }
}

}  // namespace
}  // namespace tovix
