/*
 * Turns a volume in memory into its disk blocks and writes them in order. The encoders clear their
 * output and fill it record by record, so bytes they do not set are zero. saveVolume encodes the
 * system area into the work buffer, writes it in two transfers, then reuses the same buffer for
 * the S3000 directory where the kind has one. Each encoding therefore has to be written out before
 * the next one replaces it.
 */
#include "volume/save_volume.h"

#include <algorithm>

#include "base/little_endian.h"
#include "floppy/block_transfer.h"
#include "volume/akai_chars.h"
#include "volume/layout.h"

namespace tovix {
namespace {

void putAkaiName(const DirTable& slot, std::uint8_t* record) {
  for (int c = 0; c < kNameChars; ++c) record[kRecName + c] = static_cast<std::uint8_t>(asci2akai(slot.name[c]));
}

void putFileFields(const DirTable& slot, std::span<std::uint8_t> record) {
  record[kRecType] = slot.orig;
  // Three bytes, low byte first: a length of 0x012345 is stored as 45 23 01.
  putLe(record, kRecLength, slot.length, 3);
  putLe(record, kRecStart, slot.start, 3);
}

void encodeRecord(const Volume& volume, int i, std::span<std::uint8_t> record) {
  const DirTable& slot = volume.entry[i];
  switch (volume.type) {
    case kS900:
      // An S900 name goes in as it is, without asci2akai, and is cut to 10 characters.
      std::copy_n(slot.name.begin(), kS900NameChars, record.begin());
      putFileFields(slot, record);
      break;
    case kS1000:
      putAkaiName(slot, record.data());
      std::fill_n(record.begin() + kRecSpare, 4, 0x20);
      putFileFields(slot, record);
      record[kRecKind] = kS1000;
      break;
    default:  // the marker directory of an S3000 volume
      std::fill_n(record.begin() + kRecName, kNameChars, 0x20);
      record[15] = 1;
      // Only the first record carries the marker; Volume::load tests that one type byte to tell an
      // S3000 volume.
      record[kRecType] = i == 0 ? kS3000Marker : 0;
      record[kRecKind] = kS3000;
      break;
  }
}

}  // namespace

void encodeSystemArea(const Volume& volume, std::span<std::uint8_t, kWorkBufferBytes> area) {
  std::fill(area.begin(), area.end(), 0);
  for (int i = 0; i < kSlots; ++i) encodeRecord(volume, i, std::span(area).subspan(i * kRecordBytes, kRecordBytes));
  const int n = volume.blocks();
  for (int b = 0; b < n; ++b) putLe(area, kMapOffset + 2 * b, volume.map[b], 2);
  // The label's place depends on the number of blocks, as does the length of the map written
  // above.
  const int at = labelOffset(n);
  for (int i = 0; i < kLabelChars; ++i) area[at + i] = static_cast<std::uint8_t>(asci2akai(volume.label[i]));
  const auto tail = labelTail(volume.type);
  std::copy(tail.begin(), tail.end(), area.begin() + at + kLabelChars);
}

void encodeS3000Directory(const Volume& volume, std::span<std::uint8_t, 2048> blocks) {
  std::fill(blocks.begin(), blocks.end(), 0);
  for (int i = 0; i < kSlots; ++i) {
    const std::span<std::uint8_t> record = std::span(blocks).subspan(i * kRecordBytes, kRecordBytes);
    putAkaiName(volume.entry[i], record.data());
    record[15] = 2;
    putFileFields(volume.entry[i], record);
    record[kRecKind] = kS3000;
  }
  std::copy(volume.s3000Beyond.begin(), volume.s3000Beyond.end(), blocks.begin() + kDirectoryBytes);
}

// A floppy takes every write as it comes: once one has failed nothing more is written, so that
// no directory goes to the disk over a block map that did not.
int saveVolume(BiosPort& port, int drv, const Volume& volume,
               std::span<std::uint8_t, kWorkBufferBytes> buffer) {
  std::uint8_t* buf = buffer.data();
  encodeSystemArea(volume, buffer);
  if (const int er = diskwrite(port, drv, volume.dens, 0, 3, buf); er != 0) return er;
  // Blocks 3 and 4 of a high-density volume, block 3 alone of a double-density one.
  std::copy_n(buf + 3 * kBlockSize, 2 * kBlockSize, buf);
  // Integer division gives the count: dens 10 writes 2 blocks, dens 5 writes 1.
  if (const int er = diskwrite(port, drv, volume.dens, 3, volume.dens / 5, buf); er != 0) return er;
  if (volume.type != kS3000) return 0;
  encodeS3000Directory(volume, std::span<std::uint8_t, 2048>(buf, 2048));
  const int first = s3000DirectoryBlock(volume.dens);
  if (volume.dens == 10) return diskwrite(port, drv, volume.dens, first, 2, buf);
  // At other densities the two blocks go out apart, to keep each transfer on one track side.
  if (const int er = diskwrite(port, drv, volume.dens, first, 1, buf); er != 0) return er;
  return diskwrite(port, drv, volume.dens, first + 1, 1, buf + kBlockSize);
}

}  // namespace tovix
