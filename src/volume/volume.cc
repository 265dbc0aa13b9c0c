#include "volume/volume.h"

#include <algorithm>

#include "base/little_endian.h"
#include "volume/directory_codec.h"

namespace tovix {
namespace {

// A drive reports a disk change once; a drive that never stops reporting it has no disk that
// can be read.
constexpr int kMostDiskChanges = 3;

template <std::size_t N>
std::span<std::uint8_t, kBlockSize> blockOf(std::array<std::uint8_t, N>& bytes, int b) {
  return std::span<std::uint8_t, kBlockSize>(bytes.data() + static_cast<std::size_t>(b) * kBlockSize, kBlockSize);
}

template <typename Bytes>
auto recordOf(Bytes& bytes, int slot) {
  return std::span(bytes).subspan(static_cast<std::size_t>(slot) * kRecordBytes).template first<kRecordBytes>();
}

}  // namespace

// Finds the density of the disk by reading the last sector of cylinder 0 head 0: a
// double-density disk has no sector 10. A high-density disk taken for a double-density one
// would have its blocks written in the wrong places, so sector 10 must be missing twice.
bool Volume::probeDensity(LoadResult& result) {
  std::array<std::uint8_t, kBlockSize> probe{};
  int changes = 0;
  bool missingOnce = false;
  device_.setDensity(Density::High);
  for (;;) {
    const Status st = device_.read(sectorsPerTrack(density()) - 1, 1, probe);
    if (st == status::kOk) return true;
    if (st == status::kAddressMarkNotFound || st == status::kSectorNotFound) {
      if (density() == Density::High && !missingOnce) {
        missingOnce = true;
        continue;
      }
      if (density() == Density::High) {
        device_.setDensity(Density::Double);
        continue;
      }
      result.outcome = LoadResult::Outcome::NotAkai;
      return false;
    }
    if (st == status::kDiskChanged && changes < kMostDiskChanges) {
      ++changes;
      continue;
    }
    result.outcome = LoadResult::Outcome::Unreadable;
    result.status = st;
    return false;
  }
}

void Volume::decodeMap() {
  const int n = blocks();
  free_ = 0;
  for (int b = 0; b < n; ++b) {
    map_[b] = getLe16(systemArea_, kMapOffset + 2 * b);
    if (map_[b] == kMapFree) free_ += kBlockSize;
  }
  std::fill(map_.begin() + n, map_.end(), kMapBeyondVolume);
  loadedMap_ = map_;
}

// The S3000 directory: 64 records in the first 1536 bytes of its two blocks, each transfer on
// one track side. A high-density disk gives the rest of the track side with it.
Status Volume::readS3000Directory() {
  const int first = s3000DirectoryBlock(density());
  if (density() == Density::High) {
    std::array<std::uint8_t, 5 * kBlockSize> side{};
    const Status st = device_.read(first, 5, side);
    std::copy_n(side.begin(), s3000Directory_.size(), s3000Directory_.begin());
    return st;
  }
  const Status st = device_.read(first, 1, blockOf(s3000Directory_, 0));
  const Status next = device_.read(first + 1, 1, blockOf(s3000Directory_, 1));
  return st != status::kOk ? st : next;
}

LoadResult Volume::load() {
  LoadResult result;
  systemArea_.fill(0);
  s3000Directory_.fill(0);
  changedSlots_.reset();
  readWhole_ = false;
  if (!probeDensity(result)) return result;

  // Blocks 3 and 4 first, then 0 to 2 in front of them: each transfer stays on one track side.
  result.mapStatus = device_.read(3, 2, std::span(systemArea_).subspan(3 * kBlockSize));
  const Status headStatus = device_.read(0, 3, std::span(systemArea_).first(3 * kBlockSize));
  if (headStatus != status::kOk) {
    result.outcome = LoadResult::Outcome::Unreadable;
    result.status = headStatus;
    return result;
  }
  decodeMap();
  label_ = decodeLabel(std::span(systemArea_).subspan(labelOffset(blocks()), kLabelChars));

  kind_ = systemArea_[kRecKind] == 0 ? VolumeKind::S900 : VolumeKind::S1000;
  if (systemArea_[kRecType] == kS3000Marker) {
    result.directoryStatus = readS3000Directory();
    kind_ = VolumeKind::S3000;
  }
  const std::span<const std::uint8_t> records =
      kind_ == VolumeKind::S3000 ? std::span<const std::uint8_t>(s3000Directory_) : std::span<const std::uint8_t>(systemArea_);
  usedSlots_ = 0;
  for (int i = 0; i < kSlots; ++i) {
    entries_[i] = decodeRecord(recordOf(records, i), kind_);
    if (entries_[i].typeByte != 0) ++usedSlots_;
  }
  readWhole_ = result.mapStatus == status::kOk && result.directoryStatus == status::kOk;
  return result;
}

std::optional<int> Volume::firstFreeSlot() const {
  for (int i = 0; i < kSlots; ++i) {
    if (!entries_[i].holdsFile()) return i;
  }
  return std::nullopt;
}

int Volume::freeBlocksFrom(int first) const {
  if (first >= blocks()) return 0;
  return static_cast<int>(std::count(map_.begin() + std::max(first, 0), map_.begin() + blocks(), kMapFree));
}

int Volume::nextFreeBlock(int from) const {
  for (int b = std::max(from, 0); b < blocks(); ++b) {
    if (map_[b] == kMapFree) return b;
  }
  return -1;
}

void Volume::releaseChain(int slot) {
  for (int b = entries_[slot].start; holdsBlock(b) && b >= systemAreaBlocks(density()) && map_[b] != kMapFree &&
                                     map_[b] != kMapSystem;) {
    const int next = map_[b];
    map_[b] = kMapFree;
    b = next;
  }
}

void Volume::remove(int slot) {
  releaseChain(slot);
  if (entries_[slot].typeByte != 0) --usedSlots_;
  entries_[slot] = FileEntry{};
  changedSlots_.set(static_cast<std::size_t>(slot));
}

FileWriter Volume::writeFile(int slot, FileEntry entry) {
  const int first = nextFreeBlock(firstDataBlock(kind_));
  entry.start = static_cast<std::uint16_t>(std::max(first, 0));
  if (entries_[slot].typeByte == 0 && entry.typeByte != 0) ++usedSlots_;
  entries_[slot] = entry;
  changedSlots_.set(static_cast<std::size_t>(slot));
  return FileWriter(*this, first);
}

bool Volume::changed() const { return changedSlots_.any() || map_ != loadedMap_; }

std::array<std::uint8_t, kSystemAreaBytes> Volume::encodedSystemArea() const {
  std::array<std::uint8_t, kSystemAreaBytes> area = systemArea_;
  if (kind_ != VolumeKind::S3000) {
    for (int i = 0; i < kSlots; ++i) {
      if (changedSlots_.test(static_cast<std::size_t>(i))) encodeRecord(entries_[i], kind_, recordOf(area, i));
    }
  }
  for (int b = 0; b < blocks(); ++b) {
    if (map_[b] != loadedMap_[b]) putLe(area, kMapOffset + 2 * b, map_[b], 2);
  }
  return area;
}

std::array<std::uint8_t, kS3000DirectoryBytes> Volume::encodedS3000Directory() const {
  std::array<std::uint8_t, kS3000DirectoryBytes> directory = s3000Directory_;
  for (int i = 0; i < kSlots; ++i) {
    if (changedSlots_.test(static_cast<std::size_t>(i))) encodeRecord(entries_[i], kind_, recordOf(directory, i));
  }
  return directory;
}

// A floppy takes every write as it comes: once one has failed nothing more is written, so that
// no directory goes to the disk over a block map that did not.
Status Volume::writeBack() {
  std::array<std::uint8_t, kSystemAreaBytes> area = encodedSystemArea();
  if (const Status st = device_.write(0, 3, std::span(area).first(3 * kBlockSize)); st != status::kOk) return st;
  // Blocks 3 and 4 of a high-density volume, block 3 alone of a double-density one.
  const int tail = density() == Density::High ? 2 : 1;
  if (const Status st = device_.write(3, tail, std::span(area).subspan(3 * kBlockSize)); st != status::kOk) return st;
  if (kind_ != VolumeKind::S3000) return status::kOk;
  std::array<std::uint8_t, kS3000DirectoryBytes> directory = encodedS3000Directory();
  const int first = s3000DirectoryBlock(density());
  if (density() == Density::High) return device_.write(first, 2, directory);
  if (const Status st = device_.write(first, 1, blockOf(directory, 0)); st != status::kOk) return st;
  return device_.write(first + 1, 1, blockOf(directory, 1));
}

Status Volume::commit() {
  if (changed()) {
    if (const Status st = writeBack(); st != status::kOk) return st;
  }
  // The image changes all at once, and only when everything reached it.
  const Status st = device_.flush();
  if (st == status::kOk) {
    systemArea_ = encodedSystemArea();
    s3000Directory_ = encodedS3000Directory();
    loadedMap_ = map_;
    changedSlots_.reset();
  }
  return st;
}

}  // namespace tovix
