#include <gtest/gtest.h>

#include <array>

#include "volume/directory_codec.h"
#include "volume/file_kind.h"

namespace tovix {
namespace {

// The kind of file each type byte marks on each kind of volume, and the same kind for the
// record a load decodes.
TEST(FileKind, TypeBytesOnEveryVolumeKind) {
  struct Case {
    VolumeKind volume;
    std::uint8_t typeByte;
    FileKind kind;
  };
  const Case cases[] = {
      {VolumeKind::S900, 0x53, FileKind::Sample},   // 'S'
      {VolumeKind::S900, 0x50, FileKind::Program},  // 'P'
      {VolumeKind::S900, 0x44, FileKind::Other},    // 'D', drum settings
      {VolumeKind::S900, 0x73, FileKind::Other},    // 's' is no S900 sample
      {VolumeKind::S900, 0x00, FileKind::None},
      {VolumeKind::S1000, 0x73, FileKind::Sample},
      {VolumeKind::S1000, 0x70, FileKind::Program},
      {VolumeKind::S1000, 0x64, FileKind::Other},  // drum settings
      {VolumeKind::S1000, 0x63, FileKind::Other},  // an operating system
      {VolumeKind::S1000, 0xF3, FileKind::Other},  // an S3000 sample is not one on an S1000
      {VolumeKind::S1000, 0x20, FileKind::None},   // what other tools leave in an empty record
      {VolumeKind::S1000, 0x00, FileKind::None},
      {VolumeKind::S3000, 0xF3, FileKind::Sample},
      {VolumeKind::S3000, 0xF0, FileKind::Program},
      {VolumeKind::S3000, 0x73, FileKind::Sample},   // S1000 files on an S3000 volume
      {VolumeKind::S3000, 0x70, FileKind::Program},
      {VolumeKind::S3000, 0xED, FileKind::Other},    // a multi
      {VolumeKind::S3000, 0xE3, FileKind::Other},    // an operating system
      {VolumeKind::S3000, 0x00, FileKind::None},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << kindName(c.volume) << ", type byte " << int{c.typeByte});
    EXPECT_EQ(fileKind(c.typeByte, c.volume), c.kind);
    std::array<std::uint8_t, kRecordBytes> record{};
    record[kRecType] = c.typeByte;
    const FileEntry entry = decodeRecord(record, c.volume);
    EXPECT_EQ(entry.fileKind(), c.kind);
    EXPECT_EQ(entry.isSample(), c.kind == FileKind::Sample);
    EXPECT_EQ(entry.holdsFile(), c.kind != FileKind::None);
  }
}

}  // namespace
}  // namespace tovix
