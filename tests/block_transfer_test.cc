/*
 * Checks a table of block numbers against the cylinder, head and sector blockAddress gives when
 * the density is passed as a plain number, 10 or 5 sectors a track side.
 */
#include "floppy/block_transfer.h"

#include <gtest/gtest.h>

namespace tovix {
namespace {

TEST(BlockAddress, MapsBlocksThroughBothHeadsOfEachCylinder) {
  struct Case {
    int blk, dens, cylinder, head, sector;
  };
  // At 5, block 9 is the last of cylinder 0: 5 + 4, so head 1, sector 5.
  const Case cases[] = {
      {0, 10, 0, 0, 1},  {9, 10, 0, 0, 10}, {10, 10, 0, 1, 1},  {20, 10, 1, 0, 1},
      {1599, 10, 79, 1, 10}, {4, 5, 0, 0, 5}, {5, 5, 0, 1, 1}, {9, 5, 0, 1, 5},
      {799, 5, 79, 1, 5},
  };
  for (const Case& c : cases) {
    const SectorAddress at = blockAddress(c.blk, c.dens);
    EXPECT_EQ(at.cylinder, c.cylinder) << "block " << c.blk << " dens " << c.dens;
    EXPECT_EQ(at.head, c.head) << "block " << c.blk << " dens " << c.dens;
    EXPECT_EQ(at.sector, c.sector) << "block " << c.blk << " dens " << c.dens;
  }
}

}  // namespace
}  // namespace tovix
