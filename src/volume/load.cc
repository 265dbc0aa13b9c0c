#include "volume/load.h"

#include <algorithm>

#include "base/little_endian.h"
#include "base/text_format.h"
#include "floppy/block_transfer.h"
#include "floppy/status.h"
#include "volume/akai_chars.h"

namespace tovix {
namespace {

// A drive reports a disk change once; a drive that never stops reporting it has no disk that
// can be read.
constexpr int kMostDiskChanges = 3;

// Finds the density of the disk by reading the last sector of cylinder 0 head 0: a
// double-density disk has no sector 10. A high-density disk taken for a double-density one
// would have its blocks written in the wrong places, so sector 10 must be missing twice.
bool probeDensity(BiosPort& port, int drv, Report& report, Volume& volume, std::uint8_t* buffer) {
  int changes = 0;
  bool missingOnce = false;
  for (;;) {
    const int st = diskread(port, drv, volume.dens, volume.dens - 1, 1, buffer);
    if (st == status::kOk) return true;
    if (st == status::kAddressMarkNotFound || st == status::kSectorNotFound) {
      if (volume.dens == kHighDensity && !missingOnce) {
        missingOnce = true;
        continue;
      }
      if (volume.dens == kHighDensity) {
        volume.dens = kDoubleDensity;
        continue;
      }
      report.outcome("** Not An Akai Disk **\n",
                     format("Disk in drive %c: is not Akai format!", 'A' + drv));
      return false;
    }
    if (st == status::kDiskChanged && changes < kMostDiskChanges) {
      ++changes;
      continue;
    }
    report.outcome("** Couldn't Read Disk **\n", statusMessage(st));
    return false;
  }
}

void decodeMap(std::span<const std::uint8_t> area, Volume& volume) {
  const int n = volume.blocks();
  for (int b = 0; b < n; ++b) {
    volume.map[b] = getLe16(area, kMapOffset + 2 * b);
    if (volume.map[b] == kMapFree) volume.free += kBlockSize;
  }
  std::fill(volume.map.begin() + n, volume.map.end(), kMapBeyondVolume);
}

void decodeLabel(std::span<const std::uint8_t> area, Volume& volume) {
  const int at = labelOffset(volume.blocks());
  for (int i = 0; i < kLabelChars; ++i) {
    volume.label[i] = static_cast<std::uint8_t>(akai2asci(area[at + i]));
  }
  volume.label[kLabelChars] = 0;
}

// The S3000 directory: 64 records in the first 1536 bytes of its two blocks, each transfer on
// one track side.
int readS3000Directory(BiosPort& port, int drv, Volume& volume, std::uint8_t* buffer) {
  const int first = s3000DirectoryBlock(volume.dens);
  if (volume.dens == kHighDensity) {
    return diskread(port, drv, volume.dens, first, 5, buffer);
  }
  const int st = diskread(port, drv, volume.dens, first, 1, buffer);
  const int next = diskread(port, drv, volume.dens, first + 1, 1, buffer + kBlockSize);
  return st != status::kOk ? st : next;
}

}  // namespace

void decodeDirectory(std::span<const std::uint8_t> records, Volume& volume) {
  for (int i = 0; i < kSlots; ++i) {
    const std::span<const std::uint8_t> r = records.subspan(i * kRecordBytes, kRecordBytes);
    DirTable& slot = volume.entry[i];
    for (int c = 0; c < kNameChars; ++c) {
      slot.name[c] = volume.type == kS900 ? r[kRecName + c]
                                          : static_cast<std::uint8_t>(akai2asci(r[kRecName + c]));
    }
    slot.name[kNameChars] = 0;
    slot.orig = r[kRecType];
    slot.type = typeLetter(r[kRecType], volume.type);
    if (r[kRecType] != 0) ++volume.numtot;
    slot.length = static_cast<std::int32_t>(getLe(r, kRecLength, 3));
    slot.start = getLe16(r, kRecStart);
  }
}

bool loadVolume(BiosPort& port, int drv, Report& report, Volume& volume,
                std::span<std::uint8_t, kWorkBufferBytes> buffer) {
  volume = Volume{};
  std::uint8_t* const buf = buffer.data();
  if (!probeDensity(port, drv, report, volume, buf)) return false;

  // Blocks 3 and 4 first, then 0 to 2 in front of them: each transfer stays on one track side.
  const int mapStatus = diskread(port, drv, volume.dens, 3, 2, buf);
  if (mapStatus != status::kOk && !report.logForm()) {
    report.screen("\nMap: ");
    help(report, mapStatus);
  }
  std::copy_n(buf, 2 * kBlockSize, buf + 3 * kBlockSize);
  const int headStatus = diskread(port, drv, volume.dens, 0, 3, buf);
  if (headStatus != status::kOk) {
    report.outcome("** Couldn't Read Disk **\n", statusMessage(headStatus));
    return false;
  }

  decodeMap(buffer, volume);
  decodeLabel(buffer, volume);

  volume.type = buffer[kRecKind] == 0 ? kS900 : kS1000;
  int directoryStatus = status::kOk;
  if (buffer[kRecType] == kS3000Marker) {
    directoryStatus = readS3000Directory(port, drv, volume, buf);
    if (directoryStatus != status::kOk) {
      report.always("\nS3000: ");
      help(report, directoryStatus);
    }
    volume.type = kS3000;
    std::copy_n(buf + kDirectoryBytes, volume.s3000Beyond.size(), volume.s3000Beyond.begin());
  }
  decodeDirectory(std::span<const std::uint8_t>(buffer).first(kDirectoryBytes), volume);
  volume.readWhole = mapStatus == status::kOk && directoryStatus == status::kOk;
  return true;
}

}  // namespace tovix
