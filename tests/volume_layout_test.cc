// The layouts of the floppy volumes: where each kind at each density keeps its system area, its
// directory and its first file, and which blocks are its own.
#include "volume/layout.h"

#include <gtest/gtest.h>

namespace tovix {
namespace {

TEST(VolumeLayout, FloppyVolumesOfEachKindAndDensity) {
  struct Case {
    VolumeKind kind;
    Density density;
    int blocks, systemBlocks, labelOffset, slots;
    DirectoryPlace directory;
    int directoryBlock, directoryBlocks, marked, firstData;
    std::uint16_t endMark;
  };
  const Case cases[] = {
      {VolumeKind::S900, Density::High, 1600, 5, 4736, 64, DirectoryPlace::SystemArea, 0, 0, 0, 5, 0x8000},
      {VolumeKind::S900, Density::Double, 800, 4, 3136, 64, DirectoryPlace::SystemArea, 0, 0, 0, 4, 0x8000},
      {VolumeKind::S1000, Density::High, 1600, 5, 4736, 64, DirectoryPlace::SystemArea, 0, 0, 5, 5, 0xC000},
      {VolumeKind::S1000, Density::Double, 800, 4, 3136, 64, DirectoryPlace::SystemArea, 0, 0, 4, 4, 0xC000},
      {VolumeKind::S3000, Density::High, 1600, 5, 4736, 510, DirectoryPlace::BehindSystemArea, 5, 12, 17, 17, 0xC000},
      {VolumeKind::S3000, Density::Double, 800, 4, 3136, 510, DirectoryPlace::BehindSystemArea, 4, 12, 16, 16, 0xC000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << kindName(c.kind) << (c.density == Density::High ? " hd" : " dd"));
    const VolumeLayout layout = floppyLayout(c.kind, c.density);
    EXPECT_EQ(layout.kind, c.kind);
    EXPECT_EQ(layout.density, c.density);
    EXPECT_EQ(layout.blockBytes, 1024);
    EXPECT_EQ(layout.blocks, c.blocks);
    EXPECT_EQ(layout.systemBlocks, c.systemBlocks);
    EXPECT_EQ(layout.mapOffset, 0x600);
    EXPECT_EQ(layout.labelOffset, c.labelOffset);
    EXPECT_EQ(layout.slots, c.slots);
    EXPECT_EQ(layout.directory, c.directory);
    EXPECT_EQ(layout.directoryBlock, c.directoryBlock);
    EXPECT_EQ(layout.directoryBlocks, c.directoryBlocks);
    EXPECT_EQ(layout.markedSystemBlocks, c.marked);
    EXPECT_EQ(layout.firstDataBlock, c.firstData);
    EXPECT_EQ(layout.endMark, c.endMark);
    // The volume's own blocks end where files may begin; behind them only a system mark makes
    // a block its own.
    EXPECT_EQ(layout.ownBlocks(), c.firstData);
    EXPECT_TRUE(isSystemBlock(layout, c.firstData - 1, kMapFree));
    EXPECT_FALSE(isSystemBlock(layout, c.firstData, kMapFree));
    EXPECT_TRUE(isSystemBlock(layout, c.firstData, kMapSystem));
  }
}

}  // namespace
}  // namespace tovix
